/*
 * Runs one download worker on its own thread. Each cycle takes a task, either one held by the body
 * pipeline or one from the dispatcher on the main thread, connects when needed, then fetches an
 * article or runs a search task and reports the outcome to the finish list. Progress goes out two
 * ways: through this worker's slot in the connection table (activity stamp and command word, read
 * by the master's watchdog), and through a row mailbox that sends at most every 200 ms unless a
 * report asks for at once. Terminate, Wake and SetDisabled only set flags and wake the pause wait,
 * so other threads may call them.
 */
#include "engine/Tleechth.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/FreeSpace.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "engine/ArticlePlacement.h"
#include "engine/Dispatcher.h"
#include "engine/EngineControls.h"
#include "engine/FinishList.h"
#include "engine/PartFile.h"
#include "engine/RowMailbox.h"
#include "engine/SearchLists.h"
#include "engine/ServerTable.h"
#include "engine/Tct.h"

namespace vexlo {

namespace {
constexpr auto kRowInterval = std::chrono::milliseconds(200);
constexpr auto kTouchInterval = std::chrono::milliseconds(100);
constexpr int kFailoverAttempts = 6;
// Received bytes are added to the shared total once 64 KiB have built up.
constexpr std::int64_t kPublishEvery = 64 * 1024;

}  // namespace

Tleechth::Tleechth(int slot, TSocksSettings socks, Tserversarray servers, WorkerContext& ctx)
    : slot_(slot), ctx_(ctx), socks_(std::move(socks)), servers_(std::move(servers)), pipeline_(servers_.size()) {
    // An empty list gets one default entry, so that index 0 exists for UseMainServer and for the
    // first row in Execute.
    if (servers_.empty()) servers_.emplace_back();
    rows_ = std::make_shared<RowMailbox>(slot_, ctx_);
    client_.SetSslCaFile(ctx_.sslCaFile);
    // Each listed kind marks the request failed on a nonzero error. An article or body fetch is
    // also marked failed unless c.WasTachka() holds. RunRequest and ConnectAndLogin read
    // requestFailed_ after waiting.
    client_.OnRequestDone = [this](TNntpCli& c, TNntpRequest kind, std::uint16_t err) {
        switch (kind) {
            case nntpGroup:
            case nntpList:
            case nntpConnect:
            case nntpArticleByID:
            case nntpBodyByID:
            case nntpXOver:
            case nntpAuthenticate:
            case nntpXPAT:
                if (err != 0) requestFailed_ = true;
                if ((kind == nntpArticleByID || kind == nntpBodyByID) && !requestFailed_ && !c.WasTachka()) requestFailed_ = true;
                break;
            case nntpAbort: requestFailed_ = true; break;
            default: break;
        }
    };
    // A session closed by the server leaves connected_ false, so the next cycle releases held
    // tasks and connects again.
    client_.OnSessionClosed = [this](TNntpCli&, std::uint16_t) { connected_ = false; };
    client_.OnMessageData = [this](TNntpCli&, std::string_view lines) { onData(lines); };
    lastSample_ = Clock::now();
    // The thread starts last, once every callback and lastSample_ are set.
    thread_ = std::thread([this] { Execute(); });
}

Tleechth::~Tleechth() {
    Terminate();
    WaitFor();
    // The mailbox is closed only after the thread has been joined, so no row from this worker
    // follows the close.
    rows_->close();
}

void Tleechth::SetDisabled(bool v) {
    disabled_.store(v);
    Wake();
}

void Tleechth::SetBandwidthLimit(std::int64_t bytesPerSecond) {
    limit_.store(bytesPerSecond);
    // The stored limit also decides in FetchArticle whether reply timing feeds the pipeline depth:
    // it does only when the limit is 0 or below.
    client_.RequestBandwidthLimit(bytesPerSecond);
}

void Tleechth::AbortWorker() {
    // The slot is cleared before the connection is cut: cleared after, it could wipe the
    // command of the worker's next request, which the watchdog would then never time out.
    ctx_.tct->with(slot_, [this](TctSlot& s) {
        // An aborted XPAT also clears the hits gathered so far, through the context's hook.
        if (s.Command == "XPAT" && ctx_.clearXpatHits) ctx_.clearXpatHits();
        s.Command = "NIL";
    });
    client_.Interrupt();
}

void Tleechth::Terminate() {
    terminated_.store(true);
    client_.Interrupt();
    Wake();
}

void Tleechth::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void Tleechth::Wake() {
    {
        std::lock_guard lock(wakeMutex_);
        wakeFlag_ = true;
    }
    wakeCv_.notify_all();
}

// Waits up to ms for Wake or termination, then clears the flag. A Wake sent while nothing was
// waiting ends the next pause at once. With ms of 0 or below it returns at once and leaves the
// flag set. It returns false once terminated, which ends the callers' loops.
bool Tleechth::pause(int ms) {
    if (ms > 0) {
        std::unique_lock lock(wakeMutex_);
        wakeCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return wakeFlag_ || terminated(); });
        wakeFlag_ = false;
    }
    return !terminated();
}

// ---- reporting ----

void Tleechth::LogLine(bool detail, std::uint8_t level, const std::string& text) {
    logMsg(LogTag::worker(slot_), text, level, detail);
}

void Tleechth::ReportFinished(FinishReport::Outcome outcome) {
    ctx_.finishList->push(FinishReport{task_.messageId, task_.id, task_.segment, outcome});
}

void Tleechth::setCommand(const char* word) {
    ctx_.tct->setCommand(slot_, word);
}

std::string Tleechth::speedText() const { return formatRowSpeed(avgSpeed_.load()); }

void Tleechth::flushRow() {
    lastRowUpdate_ = Clock::now();
    RowMailbox::send(rows_, staged_);
}

// Every report stamps activity for the watchdog. Only the fields set in u overwrite the staged
// row. For example, reports 50 and 150 ms after a send stay staged; one at 210 ms sends all their
// changes together.
void Tleechth::ReportStatus(bool atOnce, RowUpdate u) {
    const TDateTime now = nowLocal();
    ctx_.tct->reportActivity(slot_, now);
    lastTouch_ = Clock::now();
    if (u.Action) staged_.Action = std::move(*u.Action);
    if (u.ServerLabel) staged_.ServerLabel = std::move(*u.ServerLabel);
    if (u.Percent) staged_.Percent = std::move(*u.Percent);
    if (u.Speed) staged_.Speed = std::move(*u.Speed);
    if (u.Description) staged_.Description = std::move(*u.Description);
    if (atOnce || lastTouch_ - lastRowUpdate_ > kRowInterval) flushRow();
}

// Moves the bytes counted since the last publish into the shared ReceivedBytes total, which the
// master samples for overall speed.
void Tleechth::publishReceived(Clock::time_point now) {
    ctx_.controls->ReceivedBytes.fetch_add(unpublished_, std::memory_order_relaxed);
    unpublished_ = 0;
    lastPublish_ = now;
}

// Samples only when more than a second has passed. The rounded sample goes into the ring, and the
// ring's result becomes avgSpeed_, which the rows show through speedText.
void Tleechth::SampleSpeed(Clock::time_point now) {
    const double ms = std::chrono::duration<double, std::milli>(now - lastSample_).count();
    if (ms <= 1000) return;
    avgSpeed_.store(ring_.add(roundOneDecimal(speedSample(static_cast<double>(speedBytes_), ms))));
    lastSample_ = now;
    speedBytes_ = 0;
}

// For a yEnc header the name is everything after "name=", so "=ybegin line=128 size=500
// name=a.bin" gives "a.bin". For uuencode the text after "begin " is taken, skipping a three-digit
// mode and its space, so "begin 644 a.bin" gives "a.bin".
std::string Tleechth::nameFromLine(std::string_view line) {
    if (startsWith(line, "=ybegin")) {
        const std::size_t p = line.find("name=");
        return p == std::string_view::npos ? std::string() : std::string(line.substr(p + 5));
    }
    if (!startsWith(line, "begin")) return {};
    std::string_view t = line.size() > 6 ? line.substr(6) : std::string_view();
    auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() > 5 && digit(0) && digit(1) && digit(2) && t[3] == ' ') t = t.substr(4);
    return std::string(t);
}

void Tleechth::onData(std::string_view lines) {
    // Data arriving after Terminate is dropped and the client is reset.
    if (terminated()) {
        client_.Reset();
        return;
    }
    const std::uint64_t n = lines.size();
    speedBytes_ += n;
    taskBytes_ += n;
    unpublished_ += static_cast<std::int64_t>(n);
    const bool article = task_.kind == WorkerTask::Article;
    // The name is looked for in an article's first 30 lines; search tasks read every line.
    while ((!article || !nameDone_) && !lines.empty()) {
        std::size_t end = lines.find("\r\n");
        if (end == std::string_view::npos) end = lines.size();
        const std::string_view line = lines.substr(0, end);
        // The min makes a last line without CRLF use up the rest of the buffer.
        lines.remove_prefix(std::min(lines.size(), end + 2));
        if (!article) {
            onSearchLine(line);
            continue;
        }
        // After 30 lines without a header the article is no longer searched; cycle resets the
        // counter for each task.
        if (++nameLinesSeen_ > 30) {
            nameDone_ = true;
            break;
        }
        std::string found = nameFromLine(line);
        if (!found.empty()) {
            foundName_ = found;
            nameDone_ = true;
            ReportStatus(true, {.Description = foundName_});
        }
    }
    // The timed part, once per piece received: the speed sample, the activity stamp at
    // most every 100 ms, the row every 200 ms.
    const auto now = Clock::now();
    // The master's speed sample sees received bytes in steps of 64 KiB, or every 100 ms when slow.
    if (unpublished_ >= kPublishEvery || now - lastPublish_ > kTouchInterval) publishReceived(now);
    SampleSpeed(now);
    if (!article) return;
    if (now - lastRowUpdate_ > kRowInterval) {
        const double size = task_.size > 0 ? static_cast<double>(task_.size) : 1.0;
        // For example, 150000 bytes of a 300000-byte task gives 50. A task size of 0 counts as 1
        // byte, and the result is capped at 100.
        taskPercent_ = static_cast<int>(std::min(100.0, std::round(static_cast<double>(taskBytes_) / size * 100.0)));
        ReportStatus(false, {.Percent = std::to_string(taskPercent_), .Speed = speedText()});
    } else if (now - lastTouch_ > kTouchInterval) {
        // Between row sends only the activity stamp is refreshed, so the watchdog still sees
        // progress.
        ctx_.tct->reportActivity(slot_, nowLocal());
        lastTouch_ = now;
    }
}

// ---- connection ----

bool Tleechth::RunRequest(const std::function<void()>& start) {
    // Resetting the client and both flags first keeps results from an earlier request out of this
    // one.
    client_.Reset();
    requestFailed_ = false;
    requestRaised_ = false;
    try {
        start();
    } catch (const std::exception&) {
        // requestRaised_ marks that start itself threw; TryConnect uses it to decide whether to
        // call Disconnect.
        requestFailed_ = requestRaised_ = true;
        return false;
    }
    // requestErr_ keeps the wait's error code; FetchArticle uses it to pick between permanent
    // error, dropping pipelining and retry.
    requestErr_ = client_.WaitDone();
    publishReceived();
    if (terminated()) requestFailed_ = true;
    // A status code of 0, meaning no reply line arrived, counts as a failure even without an
    // error.
    if (client_.StatusCode() == 0) requestFailed_ = true;
    return !requestFailed_;
}

void Tleechth::UseServer(std::size_t index) {
    configureClient(client_, servers_[index]);
    serverIndex_ = index;
}

void Tleechth::UseMainServer() { UseServer(0); }

bool Tleechth::ConnectAndLogin() {
    applySocks(client_, socks_);
    client_.Reset();
    connected_ = false;
    requestFailed_ = requestRaised_ = false;
    try {
        client_.Connect();
    } catch (const std::exception&) {
        requestFailed_ = requestRaised_ = true;
        return false;
    }
    // A Terminate that came during Connect interrupts the client before the wait.
    if (terminated()) client_.Interrupt();
    client_.WaitDone();
    if (terminated()) requestFailed_ = true;
    // A greeting that refuses service (400, 502) is no connection: retry later instead of at once.
    if (!requestFailed_ && client_.StatusCode() >= 400) requestFailed_ = true;
    // Login happens only when a user name is configured.
    if (!requestFailed_ && !client_.UserName().empty()) {
        try {
            client_.Authenticate();
            client_.WaitDone();
            if (terminated()) requestFailed_ = true;
        } catch (const std::exception&) {
            requestFailed_ = requestRaised_ = true;
        }
    }
    connected_ = !requestFailed_;
    return connected_;
}

void Tleechth::TryConnect() {
    const std::string name = server().ServerName;
    client_.SetSSL(server().UseSSL);
    // "CONN" marks the slot for the watchdog during the attempt; "NIL" is set again on every path
    // out.
    setCommand("CONN");
    selectedGroup_.clear();
    LogLine(true, LogNormal, "Connecting (" + name + ")");
    ReportStatus(true, {.Action = "Connecting", .ServerLabel = name, .Percent = "-1", .Speed = speedText(), .Description = " "});
    const bool ok = !terminated() && ConnectAndLogin();
    if (ok) {
        const bool auth = !client_.UserName().empty();
        LogLine(true, LogNormal, std::string(auth ? "Connected & Authenticated (" : "Connected (") + name + ")");
        ReportStatus(true, {.Action = auth ? "Connected & Authenticated" : "Connected"});
    } else {
        std::string text = client_.LastResponse();
        if (text.empty()) text = client_.ErrorText();
        if (text.empty()) text = " ";
        // Disconnect is called only if the client left the not-connected state or Connect threw,
        // so held tasks go back and the session is aborted.
        if (client_.State() != nntpNotConnected || requestRaised_) Disconnect();
        connected_ = false;
        // Where it tried: the address and port, so that a wrong port shows.
        const std::string where = " [" + server().ServerAddress + ":" + server().ServerPort + "]";
        LogLine(true, LogHighlight, "Could not connect (" + name + ") " + text + where);
        ReportStatus(false, {.Action = "Could not connect", .Description = text + where});
        // The retry delay counts down in the row once per second, so a delay of 3 shows 3, 2, then
        // 1. Disabling or terminating ends it early, and the Wake from SetDisabled cuts the
        // current second short.
        for (int i = 0; i < retryDelaySecs_; ++i) {
            ReportStatus(false, {.Action = "Could not connect (retry in " + std::to_string(retryDelaySecs_ - i) + "sec)"});
            if (disabled_.load() || terminated()) break;
            if (!pause(1000)) break;
        }
    }
    setCommand("NIL");
}

void Tleechth::EnsureConnected() {
    while (!connected_ && !disabled_.load() && !terminated()) TryConnect();
}

// One connection attempt for the task in hand. When it fails the task goes back,
// so a worker whose server is gone does not sit on it while others could fetch it.
bool Tleechth::ConnectForTask() {
    if (!connected_ && !disabled_.load() && !terminated()) TryConnect();
    if (connected_) return true;
    GiveBack(task_);
    task_.clear();
    return false;
}

// Requests sent ahead go with the connection: their tasks go back with it.
void Tleechth::Disconnect() {
    // Held tasks go back before the session is aborted.
    ReleaseHeldTasks();
    selectedGroup_.clear();
    client_.Reset();
    // Errors from Abort are swallowed, so Disconnect can run inside the catch blocks of
    // FetchArticle.
    try {
        client_.Abort();
        client_.WaitDone();
    } catch (const std::exception&) {
    }
    connected_ = false;
    client_.Reset();
}

// Tries only enabled servers after the current one, with up to 6 connect attempts each; every
// failed attempt also waits the retry delay. It returns true at the first server that connects and
// leaves that server selected. On false, the last server tried stays selected.
bool Tleechth::FailOver() {
    for (std::size_t i = serverIndex_ + 1; i < servers_.size(); ++i) {
        if (!servers_[i].Enabled) continue;
        Disconnect();
        if (terminated()) return false;
        UseServer(i);
        for (int a = 0; a < kFailoverAttempts && !connected_ && !terminated(); ++a) TryConnect();
        if (terminated()) return false;
        if (connected_) return true;
    }
    return false;
}

// ---- article task ----

bool Tleechth::StoreArticle(bool& diskFull) {
    // Decoded into the file's working file when its place is known, else a part file.
    if (ctx_.arrivals && !server().UseArticleCmd && placeArticle(*ctx_.arrivals, task_, body_, decoded_)) return true;
    // The part file is named by the task id and written under the task's temp folder.
    if (writePartFile(std::filesystem::path(task_.tempFolder) / task_.id, task_.segment, body_)) return true;
    const std::int64_t free = freeBytes(task_.tempFolder);
    // Disk full is flagged only when free space can be read (0 or more) and is smaller than the
    // body.
    if (free >= 0 && free < static_cast<std::int64_t>(body_.size())) diskFull = true;
    return false;
}

// Further BODY requests on the main server while it answers in order (not with
// GROUP first or ARTICLE, not while paused).
void Tleechth::SendBodiesAhead() {
    const Tservers& srv = server();
    // Pipelining is used on the main server only, and only if it needs no GROUP first, does not
    // use ARTICLE, and nothing is paused.
    if (serverIndex_ != 0 || srv.SelectGroupFirst || srv.UseArticleCmd || ctx_.controls->Pause.load()) return;
    pipeline_.topUp(client_, serverIndex_, [this](std::vector<WorkerTask>& tasks, std::size_t want) {
        // One trip to the main thread for the whole batch; it ends at the first task that is no article.
        MainThread::get().runSync([this, &tasks, want] {
            while (tasks.size() < want) {
                WorkerTask t;
                ctx_.dispatcher->GTask(t);
                if (t.empty()) break;
                tasks.push_back(std::move(t));
                if (tasks.back().kind != WorkerTask::Article) break;
            }
        });
    });
}

// A task taken and not carried out goes back where it came from: an article to the
// queue as Retry (no penalty), a search task to the search lists.
void Tleechth::GiveBack(const WorkerTask& t) {
    // An article goes back as a Retry report on the finish list; a search task goes back through
    // the search lists, if they exist.
    if (t.kind == WorkerTask::Article) ctx_.finishList->push(FinishReport{t.messageId, t.id, t.segment, FinishReport::Retry});
    else if (!t.empty() && ctx_.search) ctx_.search->giveBack(t);
}

void Tleechth::ReleaseHeldTasks() {
    pipeline_.releaseAll([this](const WorkerTask& t) { GiveBack(t); });
}

void Tleechth::FetchArticle() {
    const std::string pn = std::to_string(task_.segment) + "/" + std::to_string(task_.total);
    const std::string name = task_.name;
    const std::string id = task_.messageId;
    // Logs the reply's status code with the retry line.
    auto retryLog = [&] {
        LogLine(true, LogHighlight, "Retry " + pn + " " + name);
        LogLine(true, LogHighlight, "StatusCode: " + std::to_string(client_.StatusCode()));
    };
    setCommand("MSGID");
    LogLine(true, LogNormal, "Article started " + pn + " " + name);
    ReportStatus(true, {.Action = "Downloading Article [" + pn + "]", .Percent = "0", .Speed = speedText(), .Description = name});
    try {
        const Tservers& srv = server();
        if (srv.SelectGroupFirst) {
            const std::string group = task_.group;
            // selectedGroup_ is cleared on every connect and Disconnect, so a new connection
            // selects the group again.
            if (selectedGroup_ == group) {
                LogLine(true, LogNormal, "Already in group");
            } else if (RunRequest([&] { client_.SelectGroup(group); })) {
                LogLine(true, LogNormal, group + " selected");
                selectedGroup_ = group;
            } else {
                LogLine(true, LogError, "Failed selecting " + group);
            }
        }
        body_.clear();
        const bool useArticle = srv.UseArticleCmd;
        // pipelined holds whether requests were already ahead before this one or were sent along
        // with it.
        bool pipelined = client_.BodiesAhead() > 0;
        const bool ok = RunRequest([&] {
            if (useArticle) {
                client_.ArticleByID(id, &body_);
            } else {
                client_.BodyByID(id, &body_);
                SendBodiesAhead();
                pipelined = pipelined || client_.BodiesAhead() > 0;
            }
        });
        // A server that drops or cuts requests sent ahead gets one at a time from now on.
        if (!ok && pipelined && requestErr_ >= NntpSocketErrorBase && requestErr_ != NntpErrBadArgument)
            pipeline_.disable(serverIndex_);
        const int code = client_.StatusCode();
        if (ok) {
            const std::string status = client_.LastResponse();
            // The id between the first '<' and '>' of the reply is compared with the requested id,
            // ignoring case. A reply without such brackets is accepted.
            const std::size_t lt = status.find('<');
            const std::size_t gt = status.find('>');
            if (terminated()) {
                retryLog();
                // Terminated after a good reply: the article is reported as Retry instead of being
                // stored.
                ReportFinished(FinishReport::Retry);
                Disconnect();
                task_.clear();
            } else if (lt != std::string::npos && gt != std::string::npos && lt < gt &&
                       !equalsNoCase(std::string_view(status).substr(lt + 1, gt - lt - 1), id)) {
                LogLine(true, LogError, "Retry " + pn + " " + name);
                LogLine(true, LogError, "Asked for <" + id + ">");
                LogLine(true, LogError, "Got reply " + status);
                LogLine(true, LogError, "Server replied with wrong msgid!!!");
                ReportFinished(FinishReport::Retry);
                task_.clear();
                // Misnamed or out of order: the requests in flight are still read (each against
                // its own id), then one at a time.
                if (pipelined) pipeline_.disable(serverIndex_);
            } else {
                if (lt != std::string::npos && gt != std::string::npos && lt < gt) pipeline_.inOrderReply(serverIndex_);
                // The depth follows the link's timing; under a speed limit the waits are the limit's.
                if (pipeline_.enabled(serverIndex_) && limit_.load() <= 0)
                    pipeline_.replyTiming(client_.ReplyLatency(), client_.ReplySentAlone(), BodyPipeline::Clock::now());
                LogLine(true, LogNormal, "Article finished " + pn + " " + foundName_);
                ReportStatus(true, {.Action = "Article finished [" + pn + "]", .Percent = "100"});
                bool diskFull = false;
                if (StoreArticle(diskFull)) {
                    ReportFinished(FinishReport::Done);
                    task_.clear();
                } else {
                    LogLine(true, LogHighlight, "Retry " + pn + " " + name);
                    ReportFinished(FinishReport::Retry);
                    // stopForFullTempDrive runs on the main thread, and the worker waits for it to
                    // finish.
                    if (diskFull) MainThread::get().runSync([this] { ctx_.controls->stopForFullTempDrive(); });
                    Disconnect();
                    task_.clear();
                    setCommand("NIL");
                    return;
                }
            }
        } else if (requestErr_ == NntpErrBadArgument) {
            // No server can be asked for this id: it fails for good.
            LogLine(true, LogError, "Error " + pn + " " + name);
            LogLine(true, LogError, client_.ErrorText());
            ReportFinished(FinishReport::Error);
            task_.clear();
        } else if (code == 430 || code == 423) {
            const std::string reply = client_.LastResponse();
            LogLine(true, LogError, "Error " + pn + " " + name);
            // The reply line normally starts with its code already.
            const std::string codeText = std::to_string(code);
            LogLine(true, LogError, startsWith(reply, codeText) ? reply : codeText + " " + reply);
            ReportStatus(true, {.Action = reply + " [" + pn + "]", .Description = name});
            if (FailOver()) {
                // The task stays: the next cycle fetches it from this backup server.
            } else if (terminated()) {
                retryLog();
                ReportFinished(FinishReport::Retry);
                task_.clear();
            } else {
                ReportFinished(FinishReport::Error);
                task_.clear();
                // Back to the main server: staying on a dead backup would keep a worker that
                // stays connected trying it for good.
                if (serverIndex_ != 0) {
                    Disconnect();
                    UseMainServer();
                }
            }
        } else {
            retryLog();
            ReportFinished(FinishReport::Retry);
            Disconnect();
            task_.clear();
        }
    } catch (const std::exception&) {
        LogLine(true, LogHighlight, "Retry " + pn + " " + name);
        ReportFinished(FinishReport::Retry);
        Disconnect();
        task_.clear();
    }
    setCommand("NIL");
}

// ---- thread body ----

void Tleechth::cycle() {
    // 1550 ms is the wait before the next cycle when no task ran; it is set to 0 after a task, so
    // the next one starts at once.
    idleSleep_ = 1550;
    if (disabled_.load()) {
        // A disabled worker drops its connection and gives back both the held tasks and the task
        // in hand.
        if (connected_) Disconnect();
        ReleaseHeldTasks();
        GiveBack(task_);
        task_.clear();
        SampleSpeed();
        ReportStatus(false, {.Action = "Disabled", .Percent = "-1", .Speed = speedText(), .Description = " "});
        return;
    }
    // A connection the server closed took the requests ahead with it.
    if (!connected_) ReleaseHeldTasks();
    // A task still in hand, such as one kept for a backup server after FailOver, needs a
    // connection first. If connecting fails, the task goes back.
    if (!task_.empty() && !ConnectForTask()) return;
    if (keepConnected_) {
        EnsureConnected();
        if (terminated()) return;
    }
    // Requests still in flight ahead are read before a pause takes hold; held tasks
    // not sent (a search task) go back.
    if (ctx_.controls->Pause.load() && client_.BodiesAhead() == 0) ReleaseHeldTasks();
    paused_ = ctx_.controls->Pause.load() && !pipeline_.holding();
    if (paused_) {
        GiveBack(task_);  // one kept for a backup server
        task_.clear();
        SampleSpeed();
        ReportStatus(false, {.Speed = speedText()});
        return;
    }
    if (task_.empty()) {
        // A task held by the pipeline comes first; otherwise the dispatcher is asked on the main
        // thread.
        if (!pipeline_.takeNext(task_)) MainThread::get().runSync([this] { ctx_.dispatcher->GTask(task_); });
        // After a task on a backup server, the next task starts on the main server.
        if (serverIndex_ != 0) {
            Disconnect();
            UseMainServer();
            if (!task_.empty() && !ConnectForTask()) return;
        }
    }
    if (task_.empty()) {
        // Without keep-connected, an idle worker disconnects and shows Idle.
        if (!keepConnected_ && connected_) {
            try {
                Disconnect();
                LogLine(true, LogNormal, "Disconnected (" + server().ServerName + ")");
                ReportStatus(false, {.Action = "Idle", .Percent = "-1", .Speed = speedText(), .Description = " "});
            } catch (const std::exception&) {
            }
        }
        SampleSpeed();
        ReportStatus(false, {.Speed = speedText()});
        return;
    }
    // Without keep-connected, the connection is made only now that a task is in hand.
    if (!keepConnected_ && !ConnectForTask()) return;
    // Per-task counters for progress and header search are reset before each fetch.
    taskBytes_ = 0;
    foundName_.clear();
    nameLinesSeen_ = 0;
    nameDone_ = false;
    if (task_.kind == WorkerTask::Article) {
        FetchArticle();
    } else {
        RunSearchTask();
    }
    idleSleep_ = 0;
}

void Tleechth::Execute() {
    speedBytes_ = 0;
    idleSleep_ = 1550;
    LogLine(true, LogNormal, "Hello");
    try {
        connected_ = false;
        UseMainServer();
        // Both options are read on the main thread.
        MainThread::get().runSync([this] {
            retryDelaySecs_ = ctx_.options->ConnectionRetryDelay;
            keepConnected_ = ctx_.options->ConnectedWhileIdle;
        });
    } catch (const std::exception&) {
        LogLine(false, LogError, "Error creating thread");
        return;
    }
    // The first row shows the main server.
    ReportStatus(false, {.Action = "Idle", .ServerLabel = servers_[0].ServerName, .Percent = "-1", .Speed = "0", .Description = " "});
    while (!terminated()) {
        try {
            cycle();
        } catch (const std::exception& e) {
            // An exception in one cycle is logged and the loop goes on to the next cycle.
            LogLine(true, LogError, std::string("Worker error: ") + e.what());
        }
        if (!pause(idleSleep_)) break;
    }
    // On the way out, the task in hand and the tasks held by the pipeline go back.
    if (connected_) Disconnect();
    LogLine(true, LogNormal, "Bye");
    GiveBack(task_);
    task_.clear();
    ReleaseHeldTasks();
}

}  // namespace vexlo
