#pragma once
// Sits between the queue and its view: forwards every notice to the view and
// tells the dispatcher when the queue changed under its cursor.
#include <functional>

#include "queue/QueueListener.h"

namespace vexlo {

class QueueWatch : public QueueListener {
public:
    explicit QueueWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    void setNext(QueueListener* next) { next_ = next; }
    QueueListener* next() const { return next_; }
    // While muted, changes are forwarded but not reported (the dispatcher's own).
    void setMuted(bool m) { muted_ = m; }

    void beginUpdate() override;
    void endUpdate() override;
    void entryAboutToBeInserted(QueueEntry* parent, std::size_t row) override;
    void entryInserted(QueueEntry* entry) override;
    void entryAboutToBeRemoved(QueueEntry* entry) override;
    void entryRemoved() override;
    void layoutAboutToChange() override;
    void layoutChanged() override;
    void entryChanged(QueueEntry* entry) override;
    void queueSizeChanged() override;

private:
    void report() {
        if (!muted_) onChange_();
    }
    std::function<void()> onChange_;
    QueueListener* next_ = nullptr;
    bool muted_ = false;
};

}  // namespace vexlo
