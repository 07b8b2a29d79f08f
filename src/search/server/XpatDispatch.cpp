/*
 * Picks the next worker task for the search side. An overview task for waiting hits comes first,
 * then a queued request; when neither exists it returns false. Handing out a task clears the
 * queue's QueueExhausted flag. A finished search stops running once no hits wait.
 */
#include "search/server/XpatDispatch.h"

#include "engine/SearchLists.h"
#include "engine/WorkerTask.h"
#include "queue/Queue.h"

namespace vexlo {

bool XpatDispatch::dispatch(WorkerTask& task) {
    const std::size_t hits = lists_.hitCount();
    const std::size_t requests = lists_.requestCount();
    if (hits > 0) {
        queue_.QueueExhausted = false;
        if (lists_.takeOverviewTask(task)) return true;
    }
    if (lists_.searchFinished && lists_.searchRunning && lists_.hitCount() == 0) lists_.setSearchRunning(false);
    if (requests > 0) {
        queue_.QueueExhausted = false;
        lists_.takeRequest(task, lists_.searchRunning);
        return true;
    }
    return false;
}

}  // namespace vexlo
