#pragma once
// The monitored folder: NZB files and archives of NZB files dropped there are imported.
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace vexlo {

class MonitoredFolder {
public:
    // Asks for the import of an NZB file with an empty mode; the import thread moves it into NZBDir.
    std::function<void(const std::filesystem::path& nzb)> requestImport;

    // One scan: archives (gz, then rar, then zip) have their NZB entries extracted into
    // the folder and are moved into nzbDir; then every NZB file is handed to requestImport.
    void scan(const std::filesystem::path& folder, const std::filesystem::path& nzbDir, bool deleteAfterImport);

    // True while another process still has the file open for writing.
    static bool isBeingWritten(const std::filesystem::path& file);

    // Extracts the NZB entries of a gz, zip or rar archive into folder; returns how many.
    static int extractNzbEntries(const std::filesystem::path& archive, const std::filesystem::path& folder);

private:
    // Files already handed over whose import has not moved them yet.
    std::set<std::filesystem::path> pending_;
};

}  // namespace vexlo
