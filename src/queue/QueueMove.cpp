/*
 * Reorders rows within their own sibling list through Queue::moveEntry, with each operation inside
 * one update bracket. Selections are first put in tree order, and the direction of the walk
 * decides the final order of the moved rows.
 */
#include "queue/QueueMove.h"

#include <unordered_set>

#include "queue/Queue.h"
#include "queue/QueueSelection.h"

namespace vexlo {

namespace {

const std::vector<std::unique_ptr<QueueEntry>>& siblingsOf(const Queue& queue, const QueueEntry* e) {
    return e->Parent ? e->Parent->Children : queue.collections();
}

}  // namespace

void moveToTop(Queue& queue, const std::vector<QueueEntry*>& selection) {
    const auto rows = sortedSelection(queue, selection);
    queue.beginUpdate();
    // Walking backwards keeps the selection's order: B and then A moved to 0 leaves A above B.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) queue.moveEntry(*it, 0);
    queue.endUpdate();
}

void moveToBottom(Queue& queue, const std::vector<QueueEntry*>& selection) {
    const auto rows = sortedSelection(queue, selection);
    queue.beginUpdate();
    for (QueueEntry* e : rows) queue.moveEntry(e, Queue::npos);
    queue.endUpdate();
}

void moveUp(Queue& queue, const std::vector<QueueEntry*>& selection) {
    const auto rows = sortedSelection(queue, selection);
    const std::unordered_set<const QueueEntry*> chosen(rows.begin(), rows.end());
    queue.beginUpdate();
    for (QueueEntry* e : rows) {
        const std::size_t i = queue.indexOf(e);
        if (i == 0 || i == Queue::npos) continue;
        // A row whose upper neighbour is also selected stays where it is. So a block at the top
        // stays put, and a block lower down moves up as a whole. indexOf gives the current
        // position after the earlier moves.
        if (!chosen.count(siblingsOf(queue, e)[i - 1].get())) queue.moveEntry(e, i - 1);
    }
    queue.endUpdate();
}

void moveDown(Queue& queue, const std::vector<QueueEntry*>& selection) {
    const auto rows = sortedSelection(queue, selection);
    const std::unordered_set<const QueueEntry*> chosen(rows.begin(), rows.end());
    queue.beginUpdate();
    // Walks from the last row, the mirror of moveUp, so a block moves down as a whole.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        QueueEntry* e = *it;
        const std::size_t i = queue.indexOf(e);
        const auto& list = siblingsOf(queue, e);
        if (i == Queue::npos || i + 1 >= list.size()) continue;
        if (!chosen.count(list[i + 1].get())) queue.moveEntry(e, i + 1);
    }
    queue.endUpdate();
}

bool dropAllowed(const Queue& queue, const std::vector<QueueEntry*>& dragged, const QueueEntry* target) {
    if (!target) return false;
    const auto rows = sortedSelection(queue, dragged);
    // Only the first dragged row's parent is compared; dropBefore skips the rows whose parent
    // differs.
    return !rows.empty() && rows.front()->Parent == target->Parent;
}

bool dropBefore(Queue& queue, const std::vector<QueueEntry*>& dragged, QueueEntry* target) {
    if (!dropAllowed(queue, dragged, target)) return false;
    const auto rows = sortedSelection(queue, dragged);
    queue.beginUpdate();
    for (QueueEntry* e : rows) {
        if (e == target || e->Parent != target->Parent) continue;
        const std::size_t from = queue.indexOf(e), to = queue.indexOf(target);
        // A row from above the target lowers the target's index by one once it is taken out. A row
        // at 1 with the target at 4 therefore moves to 3.
        queue.moveEntry(e, from < to ? to - 1 : to);
    }
    queue.endUpdate();
    return true;
}

}  // namespace vexlo
