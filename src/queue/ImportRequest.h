#pragma once
// One NZB import request: the six texts that AddtoNZBThread queues.
#include <string>

namespace vexlo {

struct ImportRequest {
    std::string name;            // collection name, already cleaned by CleanFileName
    std::string path;            // full path of the NZB file
    std::string mode;            // "p" paused, "f" first, "fp" both, else neither
    std::string move;            // "1": move the NZB file into the NZB folder afterwards
    std::string downloadFolder;  // download folder of the collection
    std::string unrarFolder;     // extraction folder of the collection
    bool classify = true;        // ClassifyFile may pause files or move them ahead
    bool mergeByOpenMark = false;  // MergeNZB only into a collection whose files open alike

    bool paused() const { return mode == "p" || mode == "fp"; }
    bool first() const { return mode == "f" || mode == "fp"; }
};

}  // namespace vexlo
