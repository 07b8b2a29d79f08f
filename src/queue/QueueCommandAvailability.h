#pragma once
// Which queue commands the current selection allows (toolbar buttons and the
// context menu are enabled from this).
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

struct QueueCommandAvailability {
    bool expandCollapse = false;  // Expand all, Collapse all
    bool anySelected = false;     // Unpause, Pause, Move, Export to NZB, Delete
    bool join = false;
    bool split = false;
    bool oneCollection = false;   // Rename, Set password, Play, Delete archives after unraring
    bool collections = false;     // Unrar, Do not unrar, Change download / unrar folder
};

QueueCommandAvailability commandAvailability(const Queue& queue, const std::vector<QueueEntry*>& selection);

}  // namespace vexlo
