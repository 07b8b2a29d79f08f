#pragma once
// What the queue tells its view. Every method has an empty default, so a
// listener overrides only what it shows.
#include <cstddef>

namespace vexlo {

struct QueueEntry;

class QueueListener {
public:
    virtual ~QueueListener() = default;
    // Freeze / unfreeze repaints around a bulk change (calls nest).
    virtual void beginUpdate() {}
    virtual void endUpdate() {}
    // An entry is about to be inserted at row `row` under parent (nullptr: top level).
    virtual void entryAboutToBeInserted(QueueEntry* /*parent*/, std::size_t /*row*/) {}
    // The entry has been inserted (its fields may still change inside the update bracket).
    virtual void entryInserted(QueueEntry* /*entry*/) {}
    // The entry (with its children) is about to be deleted; pointers to it die after this.
    virtual void entryAboutToBeRemoved(QueueEntry* /*entry*/) {}
    virtual void entryRemoved() {}
    // Rows were reordered or moved between collections.
    virtual void layoutAboutToChange() {}
    virtual void layoutChanged() {}
    // Fields of the entry changed (repaint its row).
    virtual void entryChanged(QueueEntry* /*entry*/) {}
    // QueueRemainingBytes changed (the status bar's queue panel).
    virtual void queueSizeChanged() {}
};

}  // namespace vexlo
