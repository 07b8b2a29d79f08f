#pragma once
// Subject key -> the queue file entries with that key (several files may share one).
#include <cstdint>
#include <vector>

#include "base/AVLtree.h"

namespace vexlo {

struct QueueEntry;

class TQueuelist : public TUIntKeyAVLtree<std::vector<QueueEntry*>> {
public:
    TQueuelist() : TUIntKeyAVLtree("TQueuelist") {}
    // Adds file under key, creating the key when absent.
    void addEntry(std::uint32_t key, QueueEntry* file);
    // Removes file from key's list; drops the key when its list becomes empty.
    // False when the file was not registered under key.
    bool removeEntry(std::uint32_t key, QueueEntry* file);
    // The files under key in registration order, or nullptr.
    const std::vector<QueueEntry*>* entries(std::uint32_t key) const;
    // The first file registered under key, or nullptr.
    QueueEntry* first(std::uint32_t key) const;
};

}  // namespace vexlo
