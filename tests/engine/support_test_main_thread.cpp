/*
 * Runs posted jobs one at a time, in posting order, on a thread of its own, and is installed as
 * the MainThread for its lifetime; the previous one is restored on destruction. runSync waits for
 * its job and rethrows any exception the job threw.
 */
#include "TestMainThread.h"

#include <future>

namespace vexlo::test {

TestMainThread::TestMainThread() {
    thread_ = std::thread([this] { loop(); });
    previous_ = MainThread::install(this);
}

// Uninstalled first so new callers no longer reach this thread; jobs already queued still run,
// since loop returns only once jobs_ is empty.
TestMainThread::~TestMainThread() {
    MainThread::install(previous_);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void TestMainThread::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void TestMainThread::runSync(const std::function<void()>& fn) {
    // On the loop thread itself the job runs inline; posting it and waiting would deadlock.
    if (isMainThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    post([&] {
        try {
            fn();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void TestMainThread::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

}  // namespace vexlo::test
