#pragma once
// A main thread for engine tests: one thread that runs every runSync/post call
// in order, as the program's event loop does. Installed for its lifetime.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/MainThread.h"

namespace vexlo::test {

class TestMainThread : public MainThread {
public:
    TestMainThread();
    ~TestMainThread() override;
    void runSync(const std::function<void()>& fn) override;
    void post(std::function<void()> fn) override;
    bool isMainThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    MainThread* previous_ = nullptr;
    std::thread thread_;
};

}  // namespace vexlo::test
