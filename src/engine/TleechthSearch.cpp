// The worker's search tasks: XPAT over a group, XOVER for a range of hits, and
// the group list (LIST). Their results go to the shared SearchLists.
#include <algorithm>
#include <string>

#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Strings.h"
#include "engine/SearchLists.h"
#include "engine/Tct.h"
#include "engine/Tleechth.h"

namespace vexlo {

namespace {
// Row status texts of a running search are refreshed only when more than this has passed since
// lastRowUpdate_, so a reply of many thousand lines does not rewrite the row on each line.
constexpr auto kSearchRowInterval = std::chrono::milliseconds(200);

// The i-th search argument, or an empty string when the task carries fewer; an XPAT task with only
// three args thus reads "" for both the newest-count and the from-number.
std::string arg(const WorkerTask& t, std::size_t i) { return i < t.args.size() ? t.args[i] : std::string(); }
}  // namespace

// Dispatches on the task kind; with no SearchLists in the context, or with an unknown kind, the
// task is only cleared.
void Tleechth::RunSearchTask() {
    if (!ctx_.search) {
        LogLine(true, LogHighlight, std::string("No handler for task ") + task_.word());
        task_.clear();
        return;
    }
    switch (task_.kind) {
        case WorkerTask::Xpat: RunXpat(); break;
        case WorkerTask::Xover: RunXover(); break;
        case WorkerTask::GetGroups: RunGetGroups(); break;
        default: task_.clear(); break;
    }
}

// Handles each data line of a search reply; the running task kind decides what the line means, and
// the row text is refreshed only when due.
void Tleechth::onSearchLine(std::string_view line) {
    SearchLists& lists = *ctx_.search;
    const auto now = Clock::now();
    const bool due = now - lastRowUpdate_ > kSearchRowInterval;
    switch (task_.kind) {
        case WorkerTask::Xpat: {
            ++hitCount_;
            // An XPAT line is "number text": the part before the first blank is kept as the hit;
            // with no blank, find gives npos and substr keeps the whole line.
            const std::size_t blank = line.find(' ');
            lists.addHit(xpatGroup_, std::string(line.substr(0, blank)), hitCount_);
            if (due) ReportStatus(false, {.Description = std::to_string(hitCount_) + " msgs found"});
            break;
        }
        case WorkerTask::Xover:
            overviewLines_.emplace_back(line);
            if (due) ReportStatus(false, {.Percent = "-1", .Speed = speedText()});
            break;
        case WorkerTask::GetGroups:
            // The task holds the group-list lock for the whole reply.
            lists.groupLines.emplace_back(line);
            ++groupCount_;
            if (due) ReportStatus(false, {.Description = std::to_string(groupCount_) + " groups"});
            break;
        default: break;
    }
}

// Sets the finished flag on the main thread; a non-empty failure gets the server's name, address
// and port appended, e.g. "XPAT 411 no such news group: alt.x [Name, host:119]".
void Tleechth::setSearchFinished(const std::string& failure) {
    MainThread::get().runSync([this, &failure] {
        ctx_.search->searchFinished = true;
        if (!failure.empty())
            ctx_.search->searchFailure = failure + " [" + server().ServerName + ", " + server().ServerAddress + ":" +
                                         server().ServerPort + "]";
    });
}

// Sends GROUP and, on success, remembers the group so RunXover can skip the command while the same
// group stays selected on this connection.
bool Tleechth::SelectSearchGroup(const std::string& group) {
    if (!RunRequest([&] { client_.SelectGroup(group); })) return false;
    selectedGroup_ = group;
    LogLine(true, LogNormal,
            "Group " + group + " selected - Low " + std::to_string(client_.ArticleFirst()) + " - High " +
                std::to_string(client_.ArticleLast()) + " - Count " + std::to_string(client_.ArticleEstimated()));
    return true;
}

// Args are group, pattern, header, a count of newest articles and a first article number. A GROUP
// failure other than 411 puts the search back in the request queue instead of finishing it.
void Tleechth::RunXpat() {
    SearchLists& lists = *ctx_.search;
    const std::string group = arg(task_, 0), pattern = arg(task_, 1), header = arg(task_, 2);
    const std::string lastText = arg(task_, 3), fromText = arg(task_, 4);
    xpatGroup_ = group;
    setCommand("XPAT");
    ReportStatus(true, {.Action = "XPAT searching " + group, .Percent = "-1", .Speed = speedText(),
                        .Description = "0 msgs found"});
    lists.clearHits();
    hitCount_ = 0;
    std::string failure;
    try {
        if (SelectSearchGroup(group)) {
            const std::int64_t low = client_.ArticleFirst(), high = client_.ArticleLast();
            MainThread::get().runSync([&] {
                // The number after the group's newest article is handed to onFromNumber on the
                // main thread.
                if (lists.onFromNumber) lists.onFromNumber(high + 1);
            });
            std::string range;
            // With low 1000 and high 5000, a newest-count of 500 gives first 4501 and the range
            // 4501-5000; a count of 10000 gives -4999, clamped to 1000-5000. A from-number is used
            // as given, without clamping.
            if (!lastText.empty()) {
                const std::int64_t first = high - toInt64Def(lastText, 0) + 1;
                range = std::to_string(std::max(first, low)) + "-" + std::to_string(high);
            } else if (!fromText.empty()) {
                range = std::to_string(toInt64Def(fromText, low)) + "-" + std::to_string(high);
            } else {
                range = std::to_string(low) + "-" + std::to_string(high);
            }
            LogLine(true, LogNormal, "XPAT started");
            // dest is null, so the client does not keep the reply in a string.
            if (RunRequest([&] { client_.XPat(nullptr, header, range, pattern); })) {
                LogLine(true, LogNormal, "XPAT finished - " + std::to_string(hitCount_) + " msgs");
                ReportStatus(true, {.Action = "XPAT finished in " + group,
                                    .Description = std::to_string(hitCount_) + " msgs found"});
            } else {
                const std::string code = std::to_string(client_.StatusCode());
                const std::string where = " [" + server().ServerAddress + ":" + server().ServerPort + "]";
                LogLine(false, LogError, "XPAT failed " + code + where);
                ReportStatus(true, {.Action = "XPAT failed in " + group, .Description = code});
                const std::string reply = client_.LastResponse();
                // The server's last reply line is preferred; the numeric code is used only when
                // that line is empty.
                failure = "XPAT failed in " + group + ": " + (reply.empty() ? code : reply);
            }
            setSearchFinished(failure);
        } else if (client_.StatusCode() == 411) {
            LogLine(false, LogError, "XPAT 411 no such news group [" + server().ServerAddress + ":" + server().ServerPort + "]");
            setSearchFinished("XPAT 411 no such news group: " + group);
        } else {
            // The search goes back to the queue of requests for the next worker.
            Disconnect();
            // Hits gathered so far are dropped, and the search is flagged running again on the
            // main thread.
            lists.clearHits();
            lists.pushRequest(SearchRequest{"XPAT", group, pattern, header, lastText, fromText});
            MainThread::get().runSync([&] { lists.setSearchRunning(true); });
        }
    } catch (const std::exception&) {
        LogLine(false, LogError, "XPAT failed (exception)");
        ReportStatus(true, {.Action = "XPAT failed in " + group, .Description = "exception"});
        // An exception ends the search with a failure and drops the connection.
        setSearchFinished("XPAT failed in " + group);
        Disconnect();
    }
    task_.clear();
    // NIL is the command word the watchdog rule never treats as overdue.
    setCommand("NIL");
}

// Args are group, article range, hit count and total, the last two used only for the row text. The
// range goes back to SearchLists when the group cannot be selected or the request fails, except
// for a too-long line.
void Tleechth::RunXover() {
    SearchLists& lists = *ctx_.search;
    const std::string group = arg(task_, 0), range = arg(task_, 1), hits = arg(task_, 2), total = arg(task_, 3);
    overviewLines_.clear();
    setCommand("XOVER");
    try {
        // GROUP is sent only when a different group is selected on this connection.
        if (selectedGroup_ != group && !SelectSearchGroup(group)) {
            if (client_.StatusCode() == 411) LogLine(false, LogError, "XOVER 411 no such news group");
            else Disconnect();
            lists.putBack(group, range, hits);
        } else if (RunRequest([&] { client_.XOver(range, nullptr); })) {
            // The collected overview lines are handed over only once the whole reply has arrived.
            lists.addResults(overviewLines_, group);
            ReportStatus(true, {.Action = "XOVER", .Description = hits + "/" + total});
        } else {
            // The error code is read before Disconnect runs.
            const std::uint16_t err = requestErr_;
            Disconnect();
            if (err == NntpErrLineTooLong) {
                // Fetching it again would fail the same way on every worker.
                LogLine(false, LogError, "XOVER failed: a line of " + range + " in " + group + " is too long, skipped");
            } else {
                lists.putBack(group, range, hits);
            }
            if (!requestRaised_) {
                const std::string code = std::to_string(client_.StatusCode());
                ReportStatus(true, {.Action = "XOVER failed", .Description = code});
                LogLine(false, LogError, "XOVER failed");
            }
        }
    } catch (const std::exception&) {
        Disconnect();
        lists.putBack(group, range, hits);
        LogLine(false, LogError, "XOVER Failed");
    }
    // On every path, success or failure, the lines are dropped and overviewDone is called.
    overviewLines_.clear();
    lists.overviewDone();
    task_.clear();
    setCommand("NIL");
}

void Tleechth::RunGetGroups() {
    SearchLists& lists = *ctx_.search;
    setCommand("GetGroups");
    ReportStatus(true, {.Action = "Fetching group list", .Percent = "-1", .Speed = speedText(), .Description = "0 groups"});
    LogLine(true, LogNormal, "GetGroups started");
    {
        // groupLock is held for the whole LIST reply, so onSearchLine can append to groupLines
        // without taking a lock per line.
        std::lock_guard lock(lists.groupLock);
        lists.groupLines.clear();
        groupCount_ = 0;
        try {
            if (RunRequest([&] { client_.ListGroups(nullptr); })) {
                const std::string n = std::to_string(groupCount_);
                LogLine(true, LogNormal, "GetGroups finished - " + n + " groups");
                ReportStatus(true, {.Action = "Finished fetching group list", .Description = n + " groups"});
                // Success is reported to the finish list as a GetGroups outcome.
                ctx_.finishList->push(FinishReport{"", "", 0, FinishReport::GetGroups});
            } else {
                // A failed LIST discards the partial list, queues GetGroups again and drops the
                // connection; an exception only logs and disconnects.
                lists.groupLines.clear();
                lists.pushRequest(SearchRequest{"GetGroups", "", "", "", "", ""});
                Disconnect();
            }
        } catch (const std::exception&) {
            LogLine(false, LogError, "GetGroups failed!");
            Disconnect();
        }
    }
    task_.clear();
    setCommand("NIL");
}

}  // namespace vexlo
