#pragma once
// Pause and unpause of a selection (files or collections) and the double
// click on a file row, over Queue's pause accounting.
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

void pauseSelection(Queue& queue, const std::vector<QueueEntry*>& selection);
void unpauseSelection(Queue& queue, const std::vector<QueueEntry*>& selection);
// A file row flips between paused and not paused; a collection row is left alone.
// True when the row changed.
bool toggleFilePause(Queue& queue, QueueEntry* row);

}  // namespace vexlo
