#pragma once
// Joining selected collections into the first one, and splitting selected
// files off into a new collection, with the byte accounting of both.
#include <vector>

#include "base/DateTime.h"

namespace vexlo {

class Queue;
struct QueueEntry;

struct RegroupOutcome {
    // The joined collection or the new one (nullptr: the selection did not allow it).
    QueueEntry* collection = nullptr;
    // A collection marked for play went away: the caller clears its play state.
    bool playCollectionDeleted = false;
};

// Joins every further selected collection, in tree order, into the first one
// (at least two collections).
RegroupOutcome joinSelection(Queue& queue, const std::vector<QueueEntry*>& selection, TDateTime now);

// Moves the selected files, in tree order, into a new collection placed right
// after the first file's collection; emptied collections are deleted.
RegroupOutcome splitSelection(Queue& queue, const std::vector<QueueEntry*>& selection, TDateTime now);

}  // namespace vexlo
