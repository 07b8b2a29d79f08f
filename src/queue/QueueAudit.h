#pragma once
// Recounts the queue's bookkeeping from the segments and lists every number
// that disagrees: file and collection byte totals, in-flight and waiting counts,
// percents and texts, QueueRemainingBytes, and the keyed indexes. An empty list
// means the queue is consistent. Main thread only; O(segments).
#include <string>
#include <vector>

namespace vexlo {

class Queue;

std::vector<std::string> auditQueue(const Queue& queue);

}  // namespace vexlo
