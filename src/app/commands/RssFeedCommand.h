#pragma once
// `vexlo --rss URL`: a feed's items as JSON with the verdict of the filter
// rules in misc/rssfilters.vex.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

inline constexpr const char* kRssFeedUsage =
    "  --rss URL [--filters FILE]\n"
    "                      read an RSS feed; prints its items as JSON with the verdict of the\n"
    "                      filter rules (misc/rssfilters.vex unless --filters is given)\n";

int runRssFeedCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);

}  // namespace vexlo
