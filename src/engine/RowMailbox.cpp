/*
 * Coalesces a worker's row updates. send overwrites the latest texts under the lock and posts
 * deliver to the main thread only when none is pending. deliver clears the pending flag, copies
 * the texts and writes them into the slot's row.
 */
#include "engine/RowMailbox.h"

#include "base/MainThread.h"
#include "engine/Tct.h"
#include "engine/WorkerContext.h"

namespace vexlo {

void RowMailbox::send(const std::shared_ptr<RowMailbox>& box, const ThreadRow& texts) {
    {
        std::lock_guard lock(box->mutex_);
        if (box->closed_) return;
        box->latest_.Action = texts.Action;
        box->latest_.ServerLabel = texts.ServerLabel;
        box->latest_.Percent = texts.Percent;
        box->latest_.Speed = texts.Speed;
        box->latest_.Description = texts.Description;
        // The pending hand-over will read these new texts, so a second post is not needed.
        if (box->queued_) return;
        box->queued_ = true;
    }
    // The lambda holds a copy of the shared_ptr, which keeps the mailbox alive until deliver runs.
    MainThread::get().post([box] { box->deliver(); });
}

void RowMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void RowMailbox::deliver() {
    ThreadRow texts;
    {
        std::lock_guard lock(mutex_);
        // Clearing queued_ before copying lets a send that arrives after the copy post a fresh
        // hand-over.
        queued_ = false;
        if (closed_) return;
        texts = latest_;
    }
    ThreadRow* row = ctx_.tct->Nodes(slot_);
    if (!row) return;
    row->Action = std::move(texts.Action);
    row->ServerLabel = std::move(texts.ServerLabel);
    row->Percent = std::move(texts.Percent);
    row->Speed = std::move(texts.Speed);
    row->Description = std::move(texts.Description);
    if (ctx_.rowChanged) ctx_.rowChanged(slot_);
}

}  // namespace vexlo
