#pragma once
// A worker's row texts on their way to the thread list. The worker leaves its
// latest texts here without waiting; at most one hand-over to the main thread
// is queued at a time, and it applies whatever texts are latest when it runs.
#include <memory>
#include <mutex>

#include "engine/ThreadRow.h"

namespace vexlo {

struct WorkerContext;

class RowMailbox {
public:
    RowMailbox(int slot, WorkerContext& ctx) : slot_(slot), ctx_(ctx) {}

    // Worker side: Action, ServerLabel, Percent, Speed and Description of `texts`
    // become the row's; queues a hand-over unless one is queued already.
    static void send(const std::shared_ptr<RowMailbox>& box, const ThreadRow& texts);
    // The worker is gone: a hand-over still queued changes nothing.
    void close();

private:
    void deliver();

    const int slot_;
    WorkerContext& ctx_;
    std::mutex mutex_;
    ThreadRow latest_;
    bool queued_ = false;
    bool closed_ = false;
};

}  // namespace vexlo
