#pragma once
// NZB documents packed in ZIP or GZIP files, for the import paths.
#include <filesystem>
#include <string>
#include <vector>

namespace vexlo {

struct NzbDocument {
    std::string name;  // entry path inside a ZIP; for GZIP the stored name, else the archive name less ".gz"
    std::string data;
};

class NzbArchive {
public:
    enum class Kind { Zip, Gzip, Unknown };

    // By the lower-case end of the name: ".zip" or ".gz".
    static Kind kindOf(const std::filesystem::path& archive);

    // Reads every "*.nzb" entry of a ZIP (or the one member of a GZIP) into memory.
    // false with *error set when the archive cannot be read; documents read
    // before the failure stay in out.
    static bool extractToMemory(const std::filesystem::path& archive, std::vector<NzbDocument>& out,
                                std::string* error = nullptr);

    // Writes every "*.nzb" entry of a ZIP (or the GZIP member) into folder,
    // each through a temp file and rename. Logs with the " [NZB] " tag
    // "[ZIP] " / "[GZIP] " + path + " extracted." (detail) per file, or
    // "[ZIP] Error extracting " / "[GZIP] Error extracting " + path (error
    // level; nothing is left behind). Entries with absolute names or ".."
    // are refused with an error line. Returns the paths written.
    static std::vector<std::filesystem::path> extractToFolder(const std::filesystem::path& archive,
                                                              const std::filesystem::path& folder);
};

}  // namespace vexlo
