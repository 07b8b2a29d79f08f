#pragma once
// The master thread: every half second it follows the Connect switch
// (starting and stopping the workers), aborts workers that stopped reporting,
// splits the bandwidth limit among the enabled workers, samples the overall
// speed, and drives the finish reports, search results and log lines onto the
// main thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/DateTime.h"
#include "config/ServerList.h"
#include "engine/SpeedRing.h"
#include "engine/Tleechth.h"
#include "engine/WatchdogLimits.h"
#include "engine/WorkerContext.h"

namespace vexlo {

class EngineStatus;

class TMasterth {
public:
    static constexpr int kMaxWorkers = 99;

    // servers: the server table, read on the main thread. Starts the thread.
    TMasterth(WorkerContext& ctx, const TMultiservers& servers, EngineStatus* status, std::string dataFolder);
    ~TMasterth();
    TMasterth(const TMasterth&) = delete;
    TMasterth& operator=(const TMasterth&) = delete;

    // Asks the thread to end; it stops the workers on its way out.
    void Terminate();
    void WaitFor();
    // The thread has finished.
    bool finished() const { return finished_.load(); }

    // Thread-list actions (main thread).
    void disableWorker(int slot);
    void enableWorker(int slot);
    // Adds one worker for a server group (1-based), while connected.
    void addWorker(int group);
    // The server table changed: while connected, the workers are replaced by
    // ones for the new table at the next pass.
    void serversChanged() { restartWanted_.store(true); }

    // Hooks run on the main thread each pass (search results, log drain); set and read on the main thread only.
    std::function<void()> updatexpatlist;
    std::function<void()> Updatelog;

    int ThreadCount() const { return threadCount_.load(); }
    double Speed() const { return speed_.load(); }
    // The worker in a slot (1..99) or nullptr; for tests and the thread list.
    Tleechth* worker(int slot);

private:
    void Execute();
    void pass();
    void step(const char* name, const std::function<void()>& fn);
    void createWorkers();
    void createWorker(int slot, const Tserversarray& group);
    void stopWorkers();
    void watchdog();
    void checkThrottling();
    void abortXpat();
    void sampleSpeed();
    void logException(const char* step);

    WorkerContext& ctx_;
    const TMultiservers& servers_;
    EngineStatus* status_;

    std::mutex workersMutex_;  // the master thread changes the array, the main thread reads it
    std::array<std::unique_ptr<Tleechth>, kMaxWorkers + 1> workers_;
    std::atomic<int> threadCount_{0};
    std::atomic<bool> workersStarted_{false};
    std::atomic<bool> restartWanted_{false};
    bool connectWanted_ = false;
    bool abortSearchWanted_ = false;
    std::atomic<std::int64_t> lastLimit_{-1};
    WatchdogLimits limits_;
    std::string dataFolder_;

    SpeedRing ring_;
    std::atomic<double> speed_{0};
    std::chrono::steady_clock::time_point lastSample_;

    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepCv_;
    std::thread thread_;
};

}  // namespace vexlo
