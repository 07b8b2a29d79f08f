/*
 * Forwards each QueueListener notice to the next listener when one is set. The notices that
 * complete a change (insert, about-to-remove, layout changed, entry changed) first call report,
 * which fires the change callback unless muted.
 */
#include "engine/QueueWatch.h"

namespace vexlo {

void QueueWatch::beginUpdate() {
    if (next_) next_->beginUpdate();
}
void QueueWatch::endUpdate() {
    if (next_) next_->endUpdate();
}
void QueueWatch::entryAboutToBeInserted(QueueEntry* parent, std::size_t row) {
    if (next_) next_->entryAboutToBeInserted(parent, row);
}
void QueueWatch::entryInserted(QueueEntry* entry) {
    // Reporting before forwarding means the dispatcher hears of a change before the view does.
    report();
    if (next_) next_->entryInserted(entry);
}
void QueueWatch::entryAboutToBeRemoved(QueueEntry* entry) {
    report();
    if (next_) next_->entryAboutToBeRemoved(entry);
}
void QueueWatch::entryRemoved() {
    if (next_) next_->entryRemoved();
}
void QueueWatch::layoutAboutToChange() {
    if (next_) next_->layoutAboutToChange();
}
void QueueWatch::layoutChanged() {
    report();
    if (next_) next_->layoutChanged();
}
void QueueWatch::entryChanged(QueueEntry* entry) {
    report();
    if (next_) next_->entryChanged(entry);
}
void QueueWatch::queueSizeChanged() {
    if (next_) next_->queueSizeChanged();
}

}  // namespace vexlo
