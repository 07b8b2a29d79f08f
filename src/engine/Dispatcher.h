#pragma once
// The task dispatcher: hands queue segments to workers (GTask) and applies
// their finish reports (updatefinishlist). Main thread only.
//
// GTask serves the first due segment in queue order without walking the whole
// queue: it keeps a cursor on the first file that may have work. Everything in
// front of the cursor had nothing to hand out when the cursor passed it; the
// cursor goes back to the start when that may have changed: a requeued or
// failed segment, a retry becoming due, any change the queue reports to its
// listener (the dispatcher watches it, see attach()), QueueExhausted cleared,
// the cursor's entries moved or deleted, invalidate(), and at the latest after
// one second.
#include <cstdint>
#include <functional>
#include <string>

#include "base/DateTime.h"
#include "engine/DecoderJob.h"
#include "engine/FinishList.h"
#include "engine/QueueWatch.h"
#include "engine/WorkerTask.h"

namespace vexlo {

class Queue;
struct QueueEntry;
struct TOptions;
class SearchDispatch;

class Dispatcher {
public:
    Dispatcher(Queue& queue, const TOptions& options, FinishList& finishList);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Puts the dispatcher's watch between the queue and its current listener.
    // Call again after the queue's listener was replaced.
    void attach();

    // Hands at most one task to a worker (nothing when there is no work).
    void GTask(WorkerTask& task);
    // Applies every finish report present, and those arriving meanwhile.
    void updatefinishlist();
    // The queue's order or content changed in a way that may put work in front of the cursor.
    void invalidate() { cursorValid_ = false; }

    // Receives the files whose segments are all in (AddtoDecoderthread).
    void setDecoder(std::function<void(const DecoderJob&)> fn) { decoder_ = std::move(fn); }
    void setSearch(SearchDispatch* s) { search_ = s; }
    // Local time source (tests).
    void setClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }

    // Name of the collection whose segment was handed out last.
    const std::string& CurrentCollection() const { return currentCollection_; }

private:
    struct Walk {
        bool mayComeLater = false;
        TDateTime nextDue = 0;  // earliest retry due time seen, 0 = none
    };
    bool walkFrom(std::size_t c, std::size_t f, TDateTime now, WorkerTask& task, Walk& w, bool moveCursor);
    // The first due waiting segment, or -1; notes when the earliest not-due one becomes due.
    long long firstDue(const QueueEntry* f, TDateTime now, Walk& w) const;
    void handOut(QueueEntry* f, std::uint32_t g, WorkerTask& task);
    void completionCheck(QueueEntry* f);
    void showState(QueueEntry* f, bool handedToDecoder);

    Queue& queue_;
    QueueWatch watch_;
    const TOptions& options_;
    FinishList& finishList_;
    SearchDispatch* search_ = nullptr;
    std::function<void(const DecoderJob&)> decoder_;
    std::function<TDateTime()> clock_;
    std::string currentCollection_;

    // Cursor: collection index and file index, with the entries found there to check them.
    bool cursorValid_ = false;
    std::size_t cursorC_ = 0, cursorF_ = 0;
    const QueueEntry* cursorCollection_ = nullptr;
    const QueueEntry* cursorFile_ = nullptr;
    bool prefixMayComeLater_ = false;
    TDateTime prefixNextDue_ = 0;
    TDateTime cursorSince_ = 0;
    bool sawExhausted_ = false;
};

}  // namespace vexlo
