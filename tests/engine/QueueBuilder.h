#pragma once
// Builds download queues in memory for engine tests, with the byte accounting
// an import would do.
#include <cstdint>
#include <string>
#include <vector>

#include "queue/Queue.h"

namespace vexlo::test {

QueueEntry* addCollection(Queue& q, const std::string& name, const std::string& downloadFolder = "/tmp/dl");
// A file entry with one segment per id, each of the given size: waiting, or
// not listed in the NZB where the id is empty.
QueueEntry* addFile(Queue& q, QueueEntry* collection, const std::string& name, const std::vector<std::string>& ids,
                    std::uint32_t segmentSize = 1000, const std::string& group = "alt.binaries.test");
// A file of n segments with ids "<prefix>.<i>@test".
QueueEntry* addFile(Queue& q, QueueEntry* collection, const std::string& name, int n, std::uint32_t segmentSize = 1000);

}  // namespace vexlo::test
