#pragma once
// The queue half of Cleanup: finished collections (100 %, nothing left to
// download) leave the queue with their files' indexes and temp folders. Main thread.
#include <cstddef>

namespace vexlo {

class Queue;
class PlayWhileDownloading;

// Returns how many collections left. play may be null.
std::size_t cleanupFinishedCollections(Queue& queue, PlayWhileDownloading* play);

}  // namespace vexlo
