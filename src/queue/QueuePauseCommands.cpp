/*
 * Pauses or unpauses selected queue rows through Queue's file and collection calls, and flips a
 * single file row. Every command clears QueueExhausted first. The selection commands act in tree
 * order inside one beginUpdate/endUpdate pair.
 */
#include "queue/QueuePauseCommands.h"

#include "queue/Queue.h"
#include "queue/QueueSelection.h"

namespace vexlo {

void pauseSelection(Queue& queue, const std::vector<QueueEntry*>& selection) {
    queue.QueueExhausted = false;
    queue.beginUpdate();
    for (QueueEntry* e : sortedSelection(queue, selection)) {
        if (e->isFile())
            queue.pauseFile(e);
        else
            queue.pauseCollection(e);
    }
    queue.endUpdate();
}

void unpauseSelection(Queue& queue, const std::vector<QueueEntry*>& selection) {
    queue.QueueExhausted = false;
    queue.beginUpdate();
    for (QueueEntry* e : sortedSelection(queue, selection)) {
        if (e->isFile())
            queue.unpauseFile(e);
        else
            queue.unpauseCollection(e);
    }
    queue.endUpdate();
}

bool toggleFilePause(Queue& queue, QueueEntry* row) {
    if (!row || !row->isFile()) return false;
    queue.QueueExhausted = false;
    // The row's current status picks the direction, and the result is whatever the chosen Queue
    // call reports.
    return row->Status == FilePaused ? queue.unpauseFile(row) : queue.pauseFile(row);
}

}  // namespace vexlo
