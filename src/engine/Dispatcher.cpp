/*
 * Hands queue segments to workers and applies the reports they send back, all on the main thread.
 * GTask asks the search dispatch first, then walks the queue from a cached cursor, or from the
 * start when the cursor may be stale, and hands out the first due segment through handOut. A Walk
 * gathers, over the files passed without a handout, whether work may still appear and when the
 * earliest failed segment becomes due again. The prefix fields keep that summary for everything in
 * front of the cursor, so a later call can tell when to go back to the start. updatefinishlist
 * drains the FinishList, updates the queue and starts decoding through completionCheck.
 */
#include "engine/Dispatcher.h"

#include "base/MainThread.h"
#include "config/Options.h"
#include "engine/SearchDispatch.h"
#include "queue/ExternalResultRow.h"
#include "queue/Queue.h"

namespace vexlo {

namespace {
// TDateTime counts in days, so RetryDelay in minutes divided by this is days: a RetryDelay of 10
// gives 10 / 1440 ≈ 0.00694 days.
constexpr double kMinutesPerDay = 1440.0;
constexpr double kCursorLifetimeDays = 1.0 / 86400.0;  // one second
}  // namespace

Dispatcher::Dispatcher(Queue& queue, const TOptions& options, FinishList& finishList)
    : queue_(queue), watch_([this] { invalidate(); }), options_(options), finishList_(finishList), clock_(nowLocal) {
    attach();
}

// Unhooks only while the watch is still the queue's listener; if something replaced it since,
// putting back watch_.next() would drop that newer listener.
Dispatcher::~Dispatcher() {
    if (queue_.listener() == &watch_) queue_.setListener(watch_.next());
}

void Dispatcher::attach() {
    // Calling attach twice must not link the watch to itself.
    if (queue_.listener() == &watch_) return;
    watch_.setNext(queue_.listener());
    queue_.setListener(&watch_);
    // The queue may have changed while it was not watched.
    invalidate();
}

namespace {
// Mutes the watch while the dispatcher changes the queue itself.
struct Mute {
    QueueWatch& w;
    explicit Mute(QueueWatch& watch) : w(watch) { w.setMuted(true); }
    // Unmutes on every way out of GTask and updatefinishlist, early returns included.
    ~Mute() { w.setMuted(false); }
};
}  // namespace

// With no stored failure times, the first waiting segment is due. Otherwise a segment that failed
// 4 minutes ago under a RetryDelay of 10 is skipped, and its due time, failed + 10 / 1440 days (6
// minutes from now), lowers w.nextDue if it is earlier. Returns -1 when no waiting segment is due.
long long Dispatcher::firstDue(const QueueEntry* f, TDateTime now, Walk& w) const {
    const double delayDays = options_.RetryDelay / kMinutesPerDay;
    const bool anyFailures = f->SegmentFailTimes.stored() != 0;
    for (std::size_t g = queue_.nextWaiting(f); g != Queue::npos; g = queue_.nextWaiting(f, g + 1)) {
        if (!anyFailures) return static_cast<long long>(g);
        const TDateTime failed = f->SegmentFailTimes[static_cast<std::uint32_t>(g)];
        // Due when more than RetryDelay minutes passed since the failure (never failed: long ago).
        if ((now - failed) * kMinutesPerDay > options_.RetryDelay) return static_cast<long long>(g);
        const TDateTime due = failed + delayDays;
        // A nextDue of 0 means no due time has been seen yet.
        if (w.nextDue == 0 || due < w.nextDue) w.nextDue = due;
    }
    return -1;
}

void Dispatcher::showState(QueueEntry* f, bool handedToDecoder) {
    if (f->XpatResult) f->XpatResult->showQueueState(f, handedToDecoder);
    if (f->NlssResult) f->NlssResult->showQueueState(f, handedToDecoder);
}

void Dispatcher::handOut(QueueEntry* f, std::uint32_t g, WorkerTask& task) {
    QueueEntry* c = f->Parent;
    queue_.segmentHandedOut(f, g);
    // The first handout fixes the file's temp folder; completionCheck later builds the part folder
    // from it.
    if (f->TempFolder.empty()) f->TempFolder = options_.TempDir;
    task.kind = WorkerTask::Article;
    task.messageId = std::string(f->MessageIds[g]);
    task.size = f->SegmentSizes[g];
    task.name = f->Name;
    // Workers count segments from 1; the queue counts from 0.
    task.segment = static_cast<int>(g) + 1;
    task.total = static_cast<int>(f->segmentCount());
    task.downloadFolder = c ? c->DownloadFolder : std::string();
    task.id = f->Id;
    task.group = f->Group;
    task.tempFolder = f->TempFolder;
    if (c) currentCollection_ = c->Name;
    showState(f, false);
    queue_.changed(f);
    if (c) queue_.changed(c);
}

// Walks the queue from collection c, file f. With moveCursor the cursor follows
// the walk over entries that have nothing to hand out.
bool Dispatcher::walkFrom(std::size_t c, std::size_t f, TDateTime now, WorkerTask& task, Walk& w, bool moveCursor) {
    const auto& cols = queue_.collections();
    // Only the first collection starts at file f; every later one starts at its first file.
    for (; c < cols.size(); ++c, f = 0) {
        QueueEntry* col = cols[c].get();
        if (col->Status != CollectionActive) {
            // Segments of an inactive collection that are still in flight can come back as a
            // retry.
            if (col->ActiveSegments > 0) w.mayComeLater = true;
            continue;
        }
        for (; f < col->Children.size(); ++f) {
            QueueEntry* file = col->Children[f].get();
            const std::uint8_t st = file->Status;
            if (st == FileQueued || st == FileDownloading || st == FileRetryWait) {
                const long long g = file->WaitingSegments ? firstDue(file, now, w) : -1;
                if (g >= 0) {
                    if (moveCursor) {
                        cursorC_ = c;
                        cursorF_ = f;
                        cursorCollection_ = col;
                        cursorFile_ = file;
                    }
                    handOut(file, static_cast<std::uint32_t>(g), task);
                    return true;
                }
                // Waiting segments exist, none is due and none is in flight, so the file is set to
                // wait for a retry, and only once.
                if (file->WaitingSegments && file->ActiveSegments == 0 && st != FileRetryWait) {
                    file->Status = FileRetryWait;
                    queue_.changed(file);
                }
                w.mayComeLater = true;
            } else if (file->ActiveSegments > 0) {
                w.mayComeLater = true;
            }
        }
    }
    return false;
}

void Dispatcher::GTask(WorkerTask& task) {
    MainThread::assertMain();
    if (search_ && search_->dispatch(task)) return;
    Mute mute(watch_);
    // The task is left untouched. sawExhausted_ sends the cursor back to the start on the first
    // call after the flag is cleared.
    if (queue_.QueueExhausted) {
        sawExhausted_ = true;
        return;
    }
    const TDateTime now = clock_();
    const auto& cols = queue_.collections();
    // Anything that may have put work in front of the cursor sends it back to the start.
    if (sawExhausted_ || !cursorValid_ || now - cursorSince_ > kCursorLifetimeDays || now < cursorSince_ ||
        (prefixNextDue_ != 0 && now >= prefixNextDue_) || cursorC_ >= cols.size() ||
        cols[cursorC_].get() != cursorCollection_ || cursorF_ >= cursorCollection_->Children.size() ||
        cursorCollection_->Children[cursorF_].get() != cursorFile_) {
        sawExhausted_ = false;
        cursorValid_ = false;
    }
    if (cursorValid_) {
        Walk w;
        // The walk starts from the prefix's summary, so the files it passes extend that summary.
        w.mayComeLater = prefixMayComeLater_;
        w.nextDue = prefixNextDue_;
        const std::size_t c = cursorC_, f = cursorF_;
        if (walkFrom(c, f, now, task, w, true)) {
            // Files passed on the way join the prefix.
            prefixMayComeLater_ = w.mayComeLater;
            prefixNextDue_ = w.nextDue;
            return;
        }
        cursorValid_ = false;  // nothing behind the cursor: check the whole queue
    }
    Walk w;
    // The full walk starts with an empty Walk, because the old prefix no longer holds.
    if (walkFrom(0, 0, now, task, w, true)) {
        cursorValid_ = true;
        cursorSince_ = now;
        // The prefix is everything before the cursor; recount what it holds.
        Walk p;
        const auto& col = queue_.collections();
        for (std::size_t c = 0; c <= cursorC_ && c < col.size(); ++c) {
            QueueEntry* e = col[c].get();
            if (e->Status != CollectionActive) {
                if (e->ActiveSegments > 0) p.mayComeLater = true;
                continue;
            }
            const std::size_t end = c == cursorC_ ? cursorF_ : e->Children.size();
            for (std::size_t f = 0; f < end; ++f) {
                const QueueEntry* file = e->Children[f].get();
                const std::uint8_t st = file->Status;
                if (st == FileQueued || st == FileDownloading || st == FileRetryWait) {
                    // Unlike the walk, a prefix file in a waiting status counts as possible work
                    // even when it has no waiting segments. firstDue only records due times here;
                    // the walk has just found nothing due in front of the cursor.
                    p.mayComeLater = true;
                    if (file->WaitingSegments) firstDue(file, now, p);
                } else if (file->ActiveSegments > 0) {
                    p.mayComeLater = true;
                }
            }
        }
        prefixMayComeLater_ = p.mayComeLater;
        prefixNextDue_ = p.nextDue;
        return;
    }
    // Set only when no file could be served and no segments are in flight anywhere.
    if (!w.mayComeLater) queue_.QueueExhausted = true;
}

void Dispatcher::completionCheck(QueueEntry* f) {
    // Files that are not complete, or are already decoding, only refresh their search rows.
    if (!Queue::isComplete(f) || f->Decoding) {
        showState(f, false);
        return;
    }
    QueueEntry* c = f->Parent;
    if (decoder_)
        decoder_(DecoderJob{f->TempFolder + "/" + f->Id, c ? c->DownloadFolder : std::string(), f->Id, f->Name,
                            static_cast<int>(f->segmentCount())});
    queue_.markDecoding(f);
    showState(f, true);
}

void Dispatcher::updatefinishlist() {
    MainThread::assertMain();
    Mute mute(watch_);
    FinishReport r;
    while (finishList_.take(r)) {
        if (r.outcome == FinishReport::GetGroups) {
            if (search_) search_->groupsFetched();
            continue;
        }
        // Cleared before the file is looked up, so a retry report clears the flag even for a file
        // that is no longer in the queue.
        if (r.outcome == FinishReport::Retry) queue_.QueueExhausted = false;
        QueueEntry* f = queue_.findFileById(r.id);
        // Reports for unknown ids, entries that are not files or out-of-range segment numbers are
        // dropped.
        if (!f || !f->isFile() || r.segment < 1 || static_cast<std::uint32_t>(r.segment) > f->segmentCount()) continue;
        const auto g = static_cast<std::uint32_t>(r.segment - 1);
        QueueEntry* c = f->Parent;
        switch (r.outcome) {
            case FinishReport::Done: {
                const bool wasBusy = f->Status == FileDownloading;
                queue_.segmentFetched(f, g);
                completionCheck(f);
                // A file that left the download state with failed segments still waiting may need status 4.
                if (wasBusy && f->Status != FileDownloading && f->WaitingSegments && f->SegmentFailTimes.stored()) invalidate();
                break;
            }
            case FinishReport::Retry:
                queue_.segmentRequeued(f, g);
                showState(f, false);
                invalidate();
                break;
            case FinishReport::Error:
                // A segment that failed for good may finish the file, so it goes through the same
                // completion check as a fetched one.
                if (queue_.segmentError(f, g, options_.RetryCount, clock_()) == Queue::ErrorResult::FailedForGood) {
                    completionCheck(f);
                    queue_.queueSizeChanged();
                } else {
                    showState(f, false);
                }
                invalidate();
                break;
            default: break;
        }
        // Every report that is applied notifies the file and its collection, whatever its outcome.
        queue_.changed(f);
        if (c) queue_.changed(c);
    }
}

}  // namespace vexlo
