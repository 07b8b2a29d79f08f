#pragma once
// Writes NZB 1.0 documents: the queue's "Export to NZB" and the search tabs'
// exports share this layout and escaping.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

// Replaces " & ' < > by their XML entities; every other byte is copied.
std::string XmlEscape(std::string_view text);

// A message-id without its enclosing "<" and ">" (unchanged when it has not both).
std::string_view stripIdBrackets(std::string_view id);

struct NzbExportSegment {
    int number = 0;           // 1-based segment number
    std::int64_t bytes = 0;
    std::string messageId;    // brackets, if any, are removed on writing
};

struct NzbExportFile {
    std::string poster;
    std::string group;
    std::string name;         // subject without its part counter
    TDateTime postDate = 0;   // local time
    int segmentTotal = 1;     // N, written as the counter " (1/N)"
    std::vector<NzbExportSegment> segments;  // present segments only
};

class NzbExport {
public:
    // Starts the document (declaration, doctype, comment, nzb start tag, empty line).
    explicit NzbExport(std::string_view versionText);

    void addFile(const NzbExportFile& file);
    // Closes the document and returns its text.
    const std::string& finish();
    // Closes the document and writes it atomically; false leaves an existing file as it was.
    bool save(const std::filesystem::path& path);

private:
    std::string doc_;
    bool finished_ = false;
};

}  // namespace vexlo
