/*
 * Removes finished collections from the queue and frees their temp folders, with
 * PlayWhileDownloading told first.
 */
#include "app/QueueCleanup.h"

#include <filesystem>
#include <vector>

#include "base/TempFolder.h"
#include "postproc/PlayWhileDownloading.h"
#include "queue/Queue.h"

namespace vexlo {

// Collections are gathered first, because deleteCollection changes the list being walked.
std::size_t cleanupFinishedCollections(Queue& queue, PlayWhileDownloading* play) {
    std::vector<QueueEntry*> finished;
    for (const auto& c : queue.collections())
        if (c->Progress >= 100 && c->RemainingBytes <= 0) finished.push_back(c.get());
    if (finished.empty()) return 0;
    queue.beginUpdate();
    for (QueueEntry* c : finished) {
        if (play) play->collectionLeaving(*c);
        const bool active = c->Status != CollectionPaused;
        for (const auto& f : c->Children) {
            if (!f->TempFolder.empty() && !f->Id.empty())
                DeleteTempFolder(std::filesystem::path(f->TempFolder) / f->Id);
            const bool queued = f->Status == FileQueued || f->Status == FileDownloading || f->Status == FileRetryWait;
            // For a collection that is not paused, each file still queued, downloading or in retry
            // wait takes its unfinished bytes off QueueRemainingBytes. For example, a 1000-byte
            // file with 700 done subtracts 300.
            if (active && queued) queue.QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
        }
        queue.deleteCollection(c);
    }
    queue.endUpdate();
    queue.queueSizeChanged();
    return finished.size();
}

}  // namespace vexlo
