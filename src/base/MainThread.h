#pragma once
// Hand-over to the main thread: background threads never touch the queue or a
// view themselves; they run a function synchronously on the main thread.
// app/ installs the Qt-backed implementation; tests install an inline one.
#include <cassert>
#include <functional>

namespace vexlo {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Runs fn on the main thread and returns when it has run. On the main thread it runs directly.
    virtual void runSync(const std::function<void()>& fn) = 0;
    // Queues fn to run on the main thread later.
    virtual void post(std::function<void()> fn) = 0;
    virtual bool isMainThread() const = 0;

    static MainThread& get();
    // Debug builds stop here when code that belongs to the main thread runs elsewhere.
    static void assertMain() { assert(get().isMainThread()); }
    // Installs the implementation; the previous one is returned. Not thread-safe: call at start.
    static MainThread* install(MainThread* impl);
};

// Runs everything at once on the calling thread (tests, command-line tools).
class InlineMainThread : public MainThread {
public:
    void runSync(const std::function<void()>& fn) override { fn(); }
    void post(std::function<void()> fn) override { fn(); }
    bool isMainThread() const override { return true; }
};

}  // namespace vexlo
