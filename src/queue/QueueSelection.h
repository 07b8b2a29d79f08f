#pragma once
// A selection of queue rows as the queue commands take it: one level only (the
// level of the first row) and in tree order.
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

// The rows of the first row's level, in tree order, without repeats.
std::vector<QueueEntry*> sortedSelection(const Queue& queue, const std::vector<QueueEntry*>& rows);

}  // namespace vexlo
