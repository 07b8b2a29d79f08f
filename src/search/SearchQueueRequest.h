#pragma once
// "Add to queue" from a search list: what the user chose, and the build of one
// collection from file entries made from the chosen rows.
#include <string>

namespace vexlo {

struct ParsedNzb;
struct QueueEntry;
struct TOptions;
class Queue;

struct SearchQueueRequest {
    enum Mode { Normal, Paused, Open } mode = Normal;  // menu tags 0, 1, 2
    std::string name;                                   // cleaned
    std::string downloadFolder;
    std::string unrarFolder;
    bool classify = true;  // false: no file is paused or moved by its name (XPAT "Open")
    bool mergeByOpenMark = false;  // merge only into a collection of the same open mark (NL SS)
};

// Builds the collection as an NZB import would (paused, or merged and first when
// the files open when done). Returns it (after a merge: the one merged into).
QueueEntry* buildSearchCollection(Queue& queue, const TOptions& options, ParsedNzb& nzb, const SearchQueueRequest& request);

}  // namespace vexlo
