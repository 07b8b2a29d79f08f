#pragma once
// The queue file "queue.vex": the whole download queue and the transferred-bytes
// counter. Writes version 10; reads versions 0 to 10.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

inline constexpr std::uint8_t kQueueFileVersion = 10;

struct QueueFileLoad {
    // False when the file could not be read; the queue is then empty.
    bool ok = true;
    int version = 0;
    // Files saved while waiting for the decoder; the caller hands them to it again.
    std::vector<QueueEntry*> decoding;
    // Where an unreadable file was moved to (empty when nothing was moved).
    std::filesystem::path keptAs;
};

// Writes the queue to folder/name through name + ".tmp"; on any failure the
// previous file stays and false is returned.
bool downloadtreeSave(Queue& queue, const std::filesystem::path& folder, std::string_view name);

// Reads the queue file into an empty queue. A truncated or corrupt file leaves an
// empty queue, is renamed aside (so the next save cannot overwrite it) and is
// reported with an error log line.
QueueFileLoad downloadtreeLoad(Queue& queue, const std::filesystem::path& path);

}  // namespace vexlo
