#pragma once
// The lists a search shares between the workers and the main thread: XPAT hits
// (XpatHits), queued search requests (SearchRequests), fetched overview lines
// (XoverResults) and the newsgroup list's lines (GroupLines), each under its
// own lock, and the search's button state, which lives on the main thread.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

struct WorkerTask;

struct XpatHit {
    std::string group;
    std::string number;  // the first word of the XPAT reply line
    std::string hitCount;
};

// Six strings: the kind ("XPAT" or "GetGroups") and five arguments.
using SearchRequest = std::array<std::string, 6>;

struct OverviewResult {
    std::string line;
    std::string group;
};

class SearchLists {
public:
    static constexpr int kMaxOverviewBatch = 100;

    // ---- XpatHits (hit-list lock) ----
    // Appends one hit and sets TotalHits to its count.
    void addHit(const std::string& group, std::string number, std::int64_t hitCount);
    void clearHits();
    std::size_t hitCount() const;
    std::string totalHits() const;
    // Puts an overview range ("n" or "a-b") back at the front as single hits.
    void putBack(const std::string& group, const std::string& range, const std::string& hitCount);
    // Turns the first hits into an "XOVER" task of up to kMaxOverviewBatch consecutive
    // numbers; false when no hit waits. Hits whose number is not a number are dropped.
    bool takeOverviewTask(WorkerTask& task);
    // A worker has finished an overview task handed out by takeOverviewTask.
    void overviewDone();
    // Overview tasks handed out and not finished yet.
    int overviewsPending() const;

    // ---- SearchRequests (request-list lock) ----
    void pushRequest(SearchRequest request);
    std::size_t requestCount() const;
    // Hands out the first request unless it is an "XPAT" request while no search is
    // running; false when nothing was handed out.
    bool takeRequest(WorkerTask& task, bool searchRunning);
    // Deletes the first request (abort); false when there is none.
    bool dropFirstRequest();
    std::vector<SearchRequest> requests() const;

    // A search task a worker took and never ran goes back where it came from: an
    // "XOVER" task's numbers to the front of the hits (and it no longer counts as
    // handed out), an "XPAT" or "GetGroups" task to the front of the requests.
    void giveBack(const WorkerTask& task);

    // ---- XoverResults (overview-result lock) ----
    void addResults(const std::vector<std::string>& lines, const std::string& group);
    bool takeResult(OverviewResult& out);
    std::size_t resultCount() const;

    // ---- GroupLines: a LIST fetch holds groupLock for its whole reply ----
    std::mutex groupLock;
    std::vector<std::string> groupLines;

    // ---- the search's state on the main thread ----
    // Search disabled and Abort enabled: a search was asked for and is not over.
    bool searchRunning = false;
    // Set by an XPAT task that finished or failed; cleared when a search starts.
    bool searchFinished = false;
    // Why the last XPAT search failed (the reply and the server); cleared when a search starts.
    std::string searchFailure;
    // The page's "From" edit takes this number (the high article number + 1).
    std::function<void(std::int64_t)> onFromNumber;
    // The Search and Abort buttons follow searchRunning.
    std::function<void()> onButtonsChanged;
    // Main thread: set searchRunning and tell the page.
    void setSearchRunning(bool on);

private:
    mutable std::mutex hitLock_;
    std::deque<XpatHit> hits_;
    std::string totalHits_ = "0";
    int overviewsOut_ = 0;

    mutable std::mutex requestLock_;
    std::deque<SearchRequest> requests_;

    mutable std::mutex resultLock_;
    std::deque<OverviewResult> results_;
};

// An article number: decimal digits only, at most 18 of them; false otherwise.
bool parseArticleNumber(std::string_view text, std::int64_t& out);

}  // namespace vexlo
