#pragma once
// Reordering queue rows: to top, up, down, to bottom, and the drop of rows
// before a row of the same parent. Rows keep their level and their parent.
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

void moveToTop(Queue& queue, const std::vector<QueueEntry*>& selection);
void moveUp(Queue& queue, const std::vector<QueueEntry*>& selection);
void moveDown(Queue& queue, const std::vector<QueueEntry*>& selection);
void moveToBottom(Queue& queue, const std::vector<QueueEntry*>& selection);

// A drop of the dragged rows onto target is accepted when target exists and the
// first dragged row (tree order) has the same parent.
bool dropAllowed(const Queue& queue, const std::vector<QueueEntry*>& dragged, const QueueEntry* target);
// Moves the dragged rows, one at a time, before target; rows of another parent
// are skipped. False when the drop is refused.
bool dropBefore(Queue& queue, const std::vector<QueueEntry*>& dragged, QueueEntry* target);

}  // namespace vexlo
