#include "app/QtMainThread.h"

#include <QMetaObject>
#include <exception>

#include "base/Log.h"

namespace vexlo {

QtMainThread::QtMainThread() : thread_(QThread::currentThread()) {}

bool QtMainThread::isMainThread() const { return QThread::currentThread() == thread_; }

void QtMainThread::runSync(const std::function<void()>& fn) {
    if (isMainThread()) {
        fn();
        return;
    }
    // An exception must not unwind into the event loop (that ends the program): it goes
    // back to the calling thread, whose own step handling deals with it.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        &context_,
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

void QtMainThread::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        &context_,
        [f = std::move(fn)] {
            try {
                f();
            } catch (const std::exception& e) {
                logMsg(LogTag::Main, std::string("Exception ") + e.what(), LogError);
            } catch (...) {
                logMsg(LogTag::Main, "Exception", LogError);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace vexlo
