/*
 * Derives the enabled queue commands from the selection after sortedSelection orders it.
 */
#include "queue/QueueCommandAvailability.h"

#include "queue/Queue.h"
#include "queue/QueueSelection.h"

namespace vexlo {

QueueCommandAvailability commandAvailability(const Queue& queue, const std::vector<QueueEntry*>& selection) {
    QueueCommandAvailability a;
    a.expandCollapse = queue.collectionCount() > 0;
    const auto rows = sortedSelection(queue, selection);
    if (rows.empty()) return a;
    // The first sorted row decides whether the selection counts as collections or files; an empty
    // selection leaves only expandCollapse possibly set.
    const bool ofCollections = rows.front()->isCollection();
    a.anySelected = true;
    a.join = ofCollections && rows.size() >= 2;
    a.split = !ofCollections;
    a.oneCollection = ofCollections && rows.size() == 1;
    a.collections = ofCollections;
    return a;
}

}  // namespace vexlo
