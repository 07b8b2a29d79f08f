#pragma once
// `vexlo --search xpat` and `vexlo --search groups`: a search on the configured
// news servers through the engine's workers, as the XPAT and Newsgroups tabs
// run it; the rows as JSON, optionally added to the queue or an NZB file.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

inline constexpr const char* kXpatSearchUsage =
    "  --search xpat --group GROUP [--header subject|from] [--last N | --from NUMBER]\n"
    "                [--wildmat] [--case] [--add ROW,... [--paused] | --nzb FILE --add ROW,...] TEXT\n"
    "                      search a group on the news server (XPAT); prints the rows as JSON.\n"
    "                      ROW is a row's index or its id; --add queues the rows, --nzb\n"
    "                      writes them into an NZB file\n";

inline constexpr const char* kGroupsSearchUsage =
    "  --search groups [--refresh] [FILTER]\n"
    "                      the news server's group list (misc/allgroups.vex, fetched with\n"
    "                      LIST when missing or with --refresh) as JSON, filtered by words\n";

int runXpatSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);
int runGroupsSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);

}  // namespace vexlo
