#pragma once
// `vexlo --search newznab`: the merged rows of the enabled Newznab indexers as
// JSON; --add fetches the chosen rows' NZB files (t=get) into the queue.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

inline constexpr const char* kNewznabSearchUsage =
    "  --search newznab [--indexer NAME] [--cat N[,N...]] [--tv|--movie] [--age DAYS] [--max N]\n"
    "                [--page N] [--add N,... [--paused]] TEXT\n"
    "                      search the Newznab indexers of the settings; prints the merged rows as JSON.\n"
    "                      --add fetches the NZB of those rows and imports each into the queue\n";

int runNewznabSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);

}  // namespace vexlo
