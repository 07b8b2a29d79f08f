#pragma once
// Reads an NZB document into detached file entries (segment lists filled,
// nothing linked into the queue yet), so the main thread only has to link them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "queue/QueueEntry.h"

namespace vexlo {

struct ParsedNzbFile {
    std::unique_ptr<QueueEntry> entry;  // Name, Key, PostDate, Poster, Group, segments, SegmentsPresent
    std::int64_t byteSum = 0;           // sum of the "bytes" of its present segments
};

struct ParsedNzb {
    bool isNzb = false;                 // an "nzb" start tag was found
    std::vector<ParsedNzbFile> files;   // in document order
    std::string password;               // <head><meta type="password">, the first one given
    std::string error;                  // why the scan stopped early (empty: it did not)
    int invalidIds = 0;                 // segments dropped for a message-id with CR, LF or NUL
    bool stopped = false;               // the scan was asked to stop before the end
    bool failed() const { return !error.empty(); }
};

class NzbReader {
public:
    // A file entry may announce at most this many segments.
    static constexpr std::int64_t kMaxSegmentsPerFile = 1'000'000;
    // All files of one document together may announce at most this many
    // segments, or one per document byte when that is more.
    static constexpr std::int64_t kMinSegmentBudget = 4'000'000;

    // Scans a UTF-8 document. Conversion failures of a "date" are logged and leave PostDate 0.
    // `stopRequested`, when given, is asked now and then; true ends the scan (stopped set).
    static ParsedNzb parse(std::string_view doc, const std::function<bool()>& stopRequested = {});
    // Reads a file and brings it to UTF-8. False with error set when it cannot be read.
    static bool load(const std::filesystem::path& path, std::string& doc, std::string& error);
};

}  // namespace vexlo
