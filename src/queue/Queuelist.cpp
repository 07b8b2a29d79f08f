/*
 * Keeps, for each subject key in an AVL tree, the queue file entries registered under it in
 * registration order. A key exists only while its list is non-empty: addEntry creates it on first
 * use and removeEntry drops it with its last entry.
 */
#include "queue/Queuelist.h"

#include <algorithm>

namespace vexlo {

void TQueuelist::addEntry(std::uint32_t key, QueueEntry* file) {
    Node* n = find(key);
    if (!n) n = add(key);
    n->payload.push_back(file);
}

bool TQueuelist::removeEntry(std::uint32_t key, QueueEntry* file) {
    Node* n = find(key);
    if (!n) return false;
    // When the same pointer was added twice, only its first occurrence is removed.
    auto it = std::find(n->payload.begin(), n->payload.end(), file);
    if (it == n->payload.end()) return false;
    n->payload.erase(it);
    if (n->payload.empty()) remove(key);
    return true;
}

const std::vector<QueueEntry*>* TQueuelist::entries(std::uint32_t key) const {
    Node* n = find(key);
    return n ? &n->payload : nullptr;
}

QueueEntry* TQueuelist::first(std::uint32_t key) const {
    Node* n = find(key);
    return (n && !n->payload.empty()) ? n->payload.front() : nullptr;
}

}  // namespace vexlo
