#pragma once
// `vexlo --search nlss`: an NL SS search from the command line; optionally the
// chosen rows go to the queue file or an NZB file.
#include <string>
#include <vector>

#include "app/DataFolder.h"

namespace vexlo {

inline constexpr const char* kNlssSearchUsage =
    "  --search nlss [--category general|erotica] [--days N] [--collections] [--repeat]\n"
    "                [--add N,... [--paused] | --nzb FILE --add N,...] TEXT\n"
    "                      search the NL SS service; prints the rows as JSON. --add fetches\n"
    "                      the rows with these indexes (a collection stands for its members)\n"
    "                      into the queue, or with --nzb into an NZB file\n";

int runNlssSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv);

}  // namespace vexlo
