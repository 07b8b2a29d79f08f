#pragma once
// The API's history of finished jobs in misc/apihistory.json: a JSON array, newest
// first, written through a temporary file and renamed (mode 0600), at most a
// fixed number of jobs.
#include <filesystem>
#include <string>
#include <vector>

#include "app/webapi/WebApiJob.h"

namespace vexlo {

inline constexpr std::size_t kWebApiHistoryCap = 1000;

// The finished jobs of the file; empty when there is none. A file that cannot be
// read as a history is renamed aside (".bad") with a log line, never overwritten.
std::vector<WebApiJob> loadWebApiHistory(const std::filesystem::path& file);
// Writes the first kWebApiHistoryCap finished jobs; false (logged) when it cannot.
bool saveWebApiHistory(const std::filesystem::path& file, const std::vector<WebApiJob>& jobs);

}  // namespace vexlo
