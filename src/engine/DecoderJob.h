#pragma once
// What the dispatcher hands to the decoder when all segments of a file are in.
#include <string>

namespace vexlo {

struct DecoderJob {
    std::string partFolder;      // TempFolder + "/" + Id
    std::string downloadFolder;  // the collection's DownloadFolder
    std::string id;
    std::string name;
    int segmentTotal = 0;        // N
};

}  // namespace vexlo
