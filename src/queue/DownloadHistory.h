#pragma once
// The download history file "dhistory.vex" and the history rules around the
// in-memory index TDownlist: load, save and pruning.
#include <cstdint>
#include <filesystem>

#include "base/DateTime.h"

namespace vexlo {

class TDownlist;

inline constexpr std::uint8_t kDownloadHistoryVersion = 0;

// Reads the file into the history and returns the elapsed milliseconds. A missing
// file loads nothing; a key already present keeps its stamp; a truncated last
// entry ends the load keeping earlier entries (with an error log line); a file
// that is not a history file is renamed aside with an error log line, so the
// next save cannot overwrite it.
std::int64_t loadDownloadHistory(TDownlist& history, const std::filesystem::path& path);

// Writes "Ver", the version and every entry in key order through path + ".tmp";
// false (the old file untouched) on any failure.
bool saveDownloadHistory(const TDownlist& history, const std::filesystem::path& path);

// The prune cutoff for DownloadHistoryDays: entries stamped at or before it go.
// With 0 days the cutoff is now, which clears the whole history.
inline TDateTime downloadHistoryCutoff(int historyDays, TDateTime now) { return now - historyDays; }

// Prunes entries older than historyDays and logs how many went (detail line).
std::size_t pruneDownloadHistory(TDownlist& history, int historyDays, TDateTime now);

}  // namespace vexlo
