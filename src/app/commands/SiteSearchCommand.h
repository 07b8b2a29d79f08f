#pragma once
// `vexlo --search SITE` for the six web search sites: the rows of one results
// page as JSON; --add fetches the chosen rows' NZB into the queue.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

inline constexpr const char* kSiteSearchUsage =
    "  --search newzleech|binsearch|bnl|nzbindex|yabse|aeton [--group NAME] [--group-id ID]\n"
    "                [--others] [--max N] [--age DAYS] [--sort CODE] [--min-size N] [--max-size N]\n"
    "                [--collections] [--nfo-only] [--complete] [--crossposts] [--browse]\n"
    "                [--page N] [--add N,... [--paused]] TEXT\n"
    "                      search a web search site; prints the rows of the page as JSON.\n"
    "                      --add fetches the NZB of those rows and imports it into the queue\n";

int runSiteSearchCommand(const std::string& site, const std::vector<std::string>& args, const DataFolder& data, int argc,
                         char** argv);

}  // namespace vexlo
