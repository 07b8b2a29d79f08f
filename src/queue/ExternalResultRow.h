#pragma once
// A search result row (XPAT or NL SS list) that a queue file entry links to.
// The search layer implements it; the queue only tells it what happened.
namespace vexlo {

struct QueueEntry;

class ExternalResultRow {
public:
    virtual ~ExternalResultRow() = default;
    // The row's queue state changed: file is the queue file it now reflects
    // (nullptr: nothing of the row is queued any more); handedToDecoder is
    // true when that file has just gone to the decoder.
    virtual void showQueueState(const QueueEntry* file, bool handedToDecoder) = 0;
};

}  // namespace vexlo
