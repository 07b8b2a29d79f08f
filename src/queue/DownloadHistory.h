#pragma once
// The download history: subject keys of finished files with the time each was
// last completed, kept in memory by key and on disk in "dhistory.vex".
#include <cstdint>
#include <filesystem>
#include <map>

#include "base/DateTime.h"

namespace vexlo {

class DownloadHistory {
public:
    // Adds the key stamped with `when` (true), or refreshes the stamp of a known key (false).
    bool addOrRefresh(std::uint32_t key, TDateTime when);
    bool addOrRefresh(std::uint32_t key) { return addOrRefresh(key, nowLocal()); }
    bool contains(std::uint32_t key) const { return entries_.count(key) != 0; }
    // The stamp of a key, or 0 when absent.
    TDateTime stamp(std::uint32_t key) const;
    std::size_t count() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    // The import's check: only consulted while the history is switched on.
    bool wasDownloaded(std::uint32_t key, int historyDays) const { return historyDays > 0 && contains(key); }

    // Reads the file into the history and returns the elapsed milliseconds. A missing
    // file loads nothing; a file that is not a history file is renamed aside with an
    // error log line; a truncated last entry ends the load keeping earlier entries.
    std::int64_t load(const std::filesystem::path& path);
    // Writes every entry in key order through a temporary file; false leaves the old file.
    bool save(const std::filesystem::path& path) const;

    // Removes every entry stamped at or before the cutoff; returns how many went.
    std::size_t prune(TDateTime cutoff);
    // The cutoff for entries older than `days` days (0 days: everything).
    static TDateTime cutoffFor(int days, TDateTime now) { return now - days; }

    const std::map<std::uint32_t, TDateTime>& entries() const { return entries_; }

private:
    std::map<std::uint32_t, TDateTime> entries_;
};

}  // namespace vexlo
