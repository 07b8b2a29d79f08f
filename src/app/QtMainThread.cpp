#include "app/QtMainThread.h"

#include <QMetaObject>
#include <exception>

#include "base/Log.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// ThreadSanitizer does not see the wait inside Qt's blocking queued call; these
// mark the two hand-overs (caller to main thread and back) as the syncs they are.
#define VEXLO_TSAN_RELEASE(addr) __tsan_release(addr)
#define VEXLO_TSAN_ACQUIRE(addr) __tsan_acquire(addr)
#else
#define VEXLO_TSAN_RELEASE(addr) ((void)(addr))
#define VEXLO_TSAN_ACQUIRE(addr) ((void)(addr))
#endif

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
    VEXLO_TSAN_RELEASE(&error);
    QMetaObject::invokeMethod(
        &context_,
        [&] {
            VEXLO_TSAN_ACQUIRE(&error);
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            VEXLO_TSAN_RELEASE(&error);
        },
        Qt::BlockingQueuedConnection);
    VEXLO_TSAN_ACQUIRE(&error);
    if (error) std::rethrow_exception(error);
}

void QtMainThread::post(std::function<void()> fn) {
    auto* token = &context_;
    VEXLO_TSAN_RELEASE(token);
    QMetaObject::invokeMethod(
        &context_,
        [f = std::move(fn), token] {
            VEXLO_TSAN_ACQUIRE(token);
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
