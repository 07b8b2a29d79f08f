#pragma once
// The queue as JSON for scripts: collections, their files, status, bytes and segment counts.
#include <string>

namespace vexlo {

class Queue;

std::string queueToJson(const Queue& queue);

}  // namespace vexlo
