#pragma once
// A connection worker: one thread with one NNTP connection to the servers of
// one server group. It asks the dispatcher for tasks, fetches articles (decoded
// on arrival into their files where they can be placed, else into part files),
// fails over to the group's enabled backup servers when an article is missing,
// and reports each outcome to the finish list. It also runs the
// search tasks (XPAT, XOVER, the group list) into the shared SearchLists.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "config/ServerList.h"
#include "engine/BodyPipeline.h"
#include "engine/CoarseClock.h"
#include "engine/FinishList.h"
#include "engine/WorkerContext.h"
#include "engine/SpeedRing.h"
#include "engine/ThreadRow.h"
#include "engine/WorkerTask.h"
#include "nntp/NntpClient.h"
#include "nntp/SocksSettings.h"

namespace vexlo {

class RowMailbox;

class Tleechth {
public:
    // Starts the thread at once. socks.Server empty: direct connections.
    Tleechth(int slot, TSocksSettings socks, Tserversarray servers, WorkerContext& ctx);
    // Terminates and waits for the thread.
    ~Tleechth();
    Tleechth(const Tleechth&) = delete;
    Tleechth& operator=(const Tleechth&) = delete;

    int Slot() const { return slot_; }
    bool DisabledByUser() const { return disabled_.load(); }
    void SetDisabled(bool v);
    // Bandwidth limit of the client in bytes per second (0 = none), applied before the next request.
    void SetBandwidthLimit(std::int64_t bytesPerSecond);
    // Watchdog: fails the outstanding request and drops the connection (any thread).
    void AbortWorker();
    // Asks the thread to end (any thread); WaitFor() joins it.
    void Terminate();
    void WaitFor();
    // Ends an idle pause early (new work may be there).
    void Wake();

    double AvgSpeed() const { return avgSpeed_.load(); }
    // The limit last given to SetBandwidthLimit (-1: none yet).
    std::int64_t BandwidthLimit() const { return limit_.load(); }

    // The file name an article line announces ("=ybegin ... name=", "begin 644 name"), or "".
    static std::string nameFromLine(std::string_view line);

private:
    using Clock = CoarseClock;
    struct RowUpdate {
        std::optional<std::string> Action = {}, ServerLabel = {}, Percent = {}, Speed = {}, Description = {};
    };

    void Execute();
    void cycle();
    bool terminated() const { return terminated_.load(); }
    // Sleeps up to ms, waking early on Terminate or Wake; false when terminated.
    bool pause(int ms);

    bool RunRequest(const std::function<void()>& start);
    void UseMainServer();
    void UseServer(std::size_t index);
    bool ConnectAndLogin();
    void TryConnect();
    void EnsureConnected();
    bool ConnectForTask();
    void Disconnect();
    bool FailOver();
    void FetchArticle();
    bool StoreArticle(bool& diskFull);
    void SendBodiesAhead();
    void GiveBack(const WorkerTask& t);
    void ReleaseHeldTasks();
    // Search tasks (TleechthSearch.cpp).
    void RunSearchTask();
    void RunXpat();
    void RunXover();
    void RunGetGroups();
    bool SelectSearchGroup(const std::string& group);
    void onSearchLine(std::string_view line);
    // The XPAT search is over; a failure text is kept for the page, with the server.
    void setSearchFinished(const std::string& failure = {});

    void SampleSpeed(Clock::time_point now = Clock::now());
    void publishReceived(Clock::time_point now = Clock::now());
    // Data lines of the reply in hand (whole lines with their CR LF, one or many).
    void onData(std::string_view lines);
    void ReportStatus(bool atOnce, RowUpdate u);
    void flushRow();
    void LogLine(bool detail, std::uint8_t level, const std::string& text);
    void ReportFinished(FinishReport::Outcome outcome);
    void setCommand(const char* word);
    const Tservers& server() const { return servers_[serverIndex_]; }
    std::string speedText() const;

    const int slot_;
    WorkerContext& ctx_;
    TSocksSettings socks_;
    Tserversarray servers_;
    std::size_t serverIndex_ = 0;
    TNntpCli client_;
    WorkerTask task_;
    BodyPipeline pipeline_;
    std::string body_;
    std::string decoded_;  // decode buffer of articles placed on arrival
    std::string selectedGroup_;
    bool connected_ = false;
    bool requestFailed_ = false;
    bool requestRaised_ = false;
    int retryDelaySecs_ = 10;
    bool keepConnected_ = true;
    bool paused_ = false;
    int idleSleep_ = 1550;

    SpeedRing ring_;
    std::atomic<double> avgSpeed_{0};
    Clock::time_point lastSample_;
    std::uint64_t speedBytes_ = 0;
    std::int64_t unpublished_ = 0;  // received bytes not yet added to ReceivedBytes
    Clock::time_point lastPublish_{};
    std::uint64_t taskBytes_ = 0;
    int taskPercent_ = 0;
    std::string foundName_;
    int nameLinesSeen_ = 0;
    bool nameDone_ = false;
    // Search tasks: hits so far, lines of the overview reply, lines of the group list.
    std::int64_t hitCount_ = 0;
    std::vector<std::string> overviewLines_;
    std::size_t groupCount_ = 0;
    std::string xpatGroup_;

    ThreadRow staged_;
    std::shared_ptr<RowMailbox> rows_;
    bool rowDirty_ = false;
    Clock::time_point lastRowUpdate_{};
    Clock::time_point lastTouch_{};

    std::atomic<bool> terminated_{false};
    std::atomic<bool> disabled_{false};
    std::uint16_t requestErr_ = 0;  // the last request's error code
    std::atomic<std::int64_t> limit_{-1};
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool wakeFlag_ = false;
    std::thread thread_;
};

}  // namespace vexlo
