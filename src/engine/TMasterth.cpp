/*
 * Runs the master thread's loop: Execute performs one pass, then sleeps half a second or until
 * Terminate. A pass reads the connect and abort requests and the options on the main thread, then
 * starts or stops the workers. It also runs the watchdog and throttling, samples the download
 * speed, and has the main thread drain the finish list and refresh the search list and log. Each
 * step runs through step(), which logs a thrown std::exception to exceptions.log and lets the pass
 * go on.
 */
#include "engine/TMasterth.h"

#include <cstdio>
#include <filesystem>

#include "base/Log.h"
#include "base/MainThread.h"
#include "config/Options.h"
#include "engine/Dispatcher.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatus.h"
#include "engine/FinishList.h"
#include "engine/ServerTable.h"
#include "engine/Tct.h"

namespace vexlo {

namespace {
constexpr auto kPassInterval = std::chrono::milliseconds(500);
}  // namespace

TMasterth::TMasterth(WorkerContext& ctx, const TMultiservers& servers, EngineStatus* status, std::string dataFolder)
    : ctx_(ctx), servers_(servers), status_(status), dataFolder_(std::move(dataFolder)) {
    // The thread starts in the constructor body, after all members are initialised, because
    // Execute reads them at once.
    thread_ = std::thread([this] { Execute(); });
}

TMasterth::~TMasterth() {
    Terminate();
    WaitFor();
}

void TMasterth::Terminate() {
    {
        // Setting the flag under sleepMutex_ means a loop about to wait sees it in the predicate,
        // instead of missing the notify and sleeping a full interval.
        std::lock_guard lock(sleepMutex_);
        terminated_.store(true);
    }
    sleepCv_.notify_all();
}

void TMasterth::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

Tleechth* TMasterth::worker(int slot) {
    std::lock_guard lock(workersMutex_);
    return slot >= 1 && slot <= kMaxWorkers ? workers_[static_cast<std::size_t>(slot)].get() : nullptr;
}

void TMasterth::disableWorker(int slot) {
    if (Tleechth* w = worker(slot)) w->SetDisabled(true);
    // Resetting lastLimit_ makes the next checkThrottling see a changed limit and share it again
    // over the workers now enabled.
    lastLimit_.store(-99);
}

void TMasterth::enableWorker(int slot) {
    if (Tleechth* w = worker(slot)) w->SetDisabled(false);
    lastLimit_.store(-99);
}

void TMasterth::addWorker(int group) {
    // Goes through MainThread::runSync because createWorker adds a thread-list row. group is
    // 1-based, like the Add-thread menu's Tag.
    MainThread::get().runSync([this, group] {
        if (group < 1 || static_cast<std::size_t>(group) > servers_.size() || !workersStarted_) return;
        if (threadCount_.load() >= kMaxWorkers) return;
        createWorker(threadCount_.load() + 1, servers_[static_cast<std::size_t>(group - 1)]);
    });
    lastLimit_.store(-99);
}

void TMasterth::logException(const char* stepName) {
    const std::filesystem::path file = std::filesystem::path(dataFolder_) / "exceptions.log";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s %s\n", formatDateTimeLocale(nowLocal()).c_str(), stepName);
        std::fclose(f);
    }
}

void TMasterth::step(const char* name, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception&) {
        logException(name);
    }
}

// Runs on the main thread: one worker per connection of each usable group.
void TMasterth::createWorker(int slot, const Tserversarray& group) {
    ctx_.tct->startSlot(slot, nowLocal());
    ThreadRow& row = ctx_.tct->addRow(slot);
    row.Action = "Idle";
    row.Speed = "-1";
    row.Percent = "0";
    row.ServerLabel = group.empty() ? std::string() : group[0].ServerName;
    {
        std::lock_guard lock(workersMutex_);
        auto& w = workers_[static_cast<std::size_t>(slot)];
        if (!w) w = std::make_unique<Tleechth>(slot, socksFromOptions(*ctx_.options), group, ctx_);
    }
    threadCount_.store(slot);
    ctx_.tct->ThreadCount = static_cast<std::uint8_t>(slot);
}

void TMasterth::createWorkers() {
    MainThread::get().runSync([this] {
        threadCount_.store(0);
        const std::vector<int> plan = planWorkers(servers_);
        for (std::size_t i = 0; i < plan.size() && i < kMaxWorkers; ++i)
            createWorker(static_cast<int>(i) + 1, servers_[static_cast<std::size_t>(plan[i])]);
    });
}

void TMasterth::stopWorkers() {
    std::array<std::unique_ptr<Tleechth>, kMaxWorkers + 1> stopping;
    {
        std::lock_guard lock(workersMutex_);
        // Workers are moved out under the lock, so worker() returns null for them while they stop,
        // and the joins below run without holding workersMutex_.
        for (int i = 1; i <= kMaxWorkers; ++i) stopping[static_cast<std::size_t>(i)] = std::move(workers_[static_cast<std::size_t>(i)]);
    }
    // Every worker is told to stop before any is joined, so they shut down together rather than
    // one after another.
    for (int i = 1; i <= kMaxWorkers; ++i)
        if (auto& w = stopping[static_cast<std::size_t>(i)]) {
            w->AbortWorker();
            w->Terminate();
        }
    for (auto& w : stopping)
        if (w) {
            w->WaitFor();
            w.reset();
        }
    threadCount_.store(0);
    MainThread::get().runSync([this] { ctx_.tct->removeRows(); });
    workersStarted_ = false;
}

void TMasterth::watchdog() {
    const TDateTime now = nowLocal();
    const int count = threadCount_.load();
    for (int slot = 1; slot <= count; ++slot) {
        bool abort = false;
        ctx_.tct->with(slot, [&](TctSlot& s) {
            // Activity since the last check renews the slot: it moves to LastSeen and is cleared,
            // so a silent slot is timed from its last activity.
            if (s.LastActivity != 0) {
                s.LastSeen = s.LastActivity;
                s.LastActivity = 0;
                return;
            }
            // now - LastSeen is in days, so multiplying by 86400 gives seconds (0.0005 days is
            // 43.2 s). limits_ judges that against the slot's command.
            abort = limits_.overdue(s.Command, static_cast<long long>((now - s.LastSeen) * 86400.0));
        });
        if (abort)
            if (Tleechth* w = worker(slot)) {
                logMsg(LogTag::worker(slot), "No reply within the time-out: connection aborted", LogHighlight, true);
                w->AbortWorker();
            }
    }
}

void TMasterth::checkThrottling() {
    MainThread::get().runSync([this] {
        const std::int64_t limit = status_ ? status_->CurrentLimit : 0;
        if (limit == lastLimit_.load()) return;
        std::lock_guard lock(workersMutex_);
        int enabled = 0;
        for (auto& w : workers_)
            if (w && !w->DisabledByUser()) ++enabled;
        // The limit is split evenly over the workers the user has not disabled: 300000 bytes/s
        // over 3 gives each 100000. With none enabled, no worker gets a new limit, yet lastLimit_
        // is still updated.
        if (enabled > 0)
            for (auto& w : workers_)
                if (w && !w->DisabledByUser()) w->SetBandwidthLimit(limit / enabled);
        lastLimit_.store(limit);
    });
}

void TMasterth::abortXpat() {
    const int count = threadCount_.load();
    // Only workers whose slot command is XPAT are aborted; the hit list is cleared afterwards in
    // any case when clearXpatHits is set.
    for (int slot = 1; slot <= count; ++slot)
        if (ctx_.tct->command(slot) == "XPAT")
            if (Tleechth* w = worker(slot)) w->AbortWorker();
    if (ctx_.clearXpatHits) ctx_.clearXpatHits();
}

void TMasterth::sampleSpeed() {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - lastSample_).count();
    // A sample is taken only after more than a second has passed, so the divisor in speedSample
    // stays well above zero.
    if (ms <= 1000) return;
    // exchange(0) reads and resets the byte counter in one step, so bytes received meanwhile count
    // toward the next sample.
    const std::int64_t bytes = ctx_.controls->ReceivedBytes.exchange(0);
    const double speed = ring_.add(speedSample(static_cast<double>(bytes), ms));
    speed_.store(speed);
    lastSample_ = now;
    if (status_) MainThread::get().runSync([this, speed, bytes] { status_->publishSpeed(speed, bytes); });
}

void TMasterth::pass() {
    step("on connectbutton", [this] {
        MainThread::get().runSync([this] {
            connectWanted_ = ctx_.controls->Connect.load();
            // exchange(false) consumes the request, so one abort request triggers one abortXpat.
            abortSearchWanted_ = ctx_.controls->AbortSearch.exchange(false);
            limits_ = WatchdogLimits::fromOptions(*ctx_.options);
        });
    });
    if (connectWanted_) {
        // A pending restart stops the running workers first, so the block below creates them again
        // from the current table.
        if (restartWanted_.exchange(false) && workersStarted_) step("on stopthreads", [this] { stopWorkers(); });
        if (!workersStarted_) {
            step("on createthreads", [this] {
                createWorkers();
                workersStarted_ = true;
                lastLimit_.store(-1);
            });
        }
        step("on updatetree2", [this] { watchdog(); });
        step("on checkthrottling", [this] { checkThrottling(); });
        if (abortSearchWanted_) step("on abortxp", [this] { abortXpat(); });
    } else {
        restartWanted_.store(false);
        if (workersStarted_) step("on stopthreads", [this] { stopWorkers(); });
    }
    step("on calculating download speed", [this] { sampleSpeed(); });
    step("on updatefinlist", [this] {
        if (ctx_.finishList->size() > 0) MainThread::get().runSync([this] { ctx_.dispatcher->updatefinishlist(); });
    });
    step("on updatexplist", [this] {
        MainThread::get().runSync([this] {
            if (updatexpatlist) updatexpatlist();
        });
    });
    step("on updatelog", [this] {
        MainThread::get().runSync([this] {
            if (Updatelog) Updatelog();
        });
    });
}

void TMasterth::Execute() {
    finished_.store(false);
    workersStarted_ = false;
    lastSample_ = std::chrono::steady_clock::now();
    while (!terminated_.load()) {
        pass();
        std::unique_lock lock(sleepMutex_);
        // The predicate ends the wait early on Terminate and guards against spurious wakeups.
        sleepCv_.wait_for(lock, kPassInterval, [this] { return terminated_.load(); });
    }
    step("on stopthreads", [this] { stopWorkers(); });
    finished_.store(true);
}

}  // namespace vexlo
