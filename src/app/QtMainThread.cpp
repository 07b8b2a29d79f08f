#include "app/QtMainThread.h"

#include <QMetaObject>

namespace vexlo {

QtMainThread::QtMainThread() : thread_(QThread::currentThread()) {}

bool QtMainThread::isMainThread() const { return QThread::currentThread() == thread_; }

void QtMainThread::runSync(const std::function<void()>& fn) {
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(&context_, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtMainThread::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&context_, [f = std::move(fn)] { f(); }, Qt::QueuedConnection);
}

}  // namespace vexlo
