#pragma once
// One NZB import request: the six texts that AddtoNZBThread queues, a password and how to build it.
#include <string>
#include <utility>

namespace vexlo {

struct ImportRequest {
    ImportRequest() = default;
    ImportRequest(std::string name_, std::string path_, std::string mode_, std::string move_, std::string downloadFolder_,
                  std::string unrarFolder_, std::string password_ = std::string())
        : name(std::move(name_)), path(std::move(path_)), mode(std::move(mode_)), move(std::move(move_)),
          downloadFolder(std::move(downloadFolder_)), unrarFolder(std::move(unrarFolder_)), password(std::move(password_)) {}

    std::string name;            // collection name, already cleaned by CleanFileName
    std::string path;            // full path of the NZB file
    std::string mode;            // "p" paused, "f" first, "fp" both, else neither
    std::string move;            // "1": move the NZB file into the NZB folder afterwards
    std::string downloadFolder;  // download folder of the collection
    std::string unrarFolder;     // extraction folder of the collection
    std::string password;        // archive password given with the file (empty: the NZB's own, if any)
    bool classify = true;        // ClassifyFile may pause files or move them ahead
    bool mergeByOpenMark = false;  // MergeNZB only into a collection whose files open alike

    bool paused() const { return mode == "p" || mode == "fp"; }
    bool first() const { return mode == "f" || mode == "fp"; }
};

}  // namespace vexlo
