/*
 * Each deque is touched only under its own mutex. XPAT hits are merged into overview tasks of
 * consecutive article numbers, and overviewsOut_ counts those tasks until they are done or given
 * back. Requests are served from the front, and giveBack returns an unrun task to the list it came
 * from.
 */
#include "engine/SearchLists.h"

#include "engine/WorkerTask.h"

namespace vexlo {

bool parseArticleNumber(std::string_view text, std::int64_t& out) {
    // The 18-digit cap keeps n below 10^18, so n * 10 + digit cannot overflow int64.
    if (text.empty() || text.size() > 18) return false;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

void SearchLists::addHit(const std::string& group, std::string number, std::int64_t hitCount) {
    std::string count = std::to_string(hitCount);
    std::lock_guard lock(hitLock_);
    hits_.push_back(XpatHit{group, std::move(number), count});
    // TotalHits follows the last hit added: adding hits with counts 5 and then 7 leaves "7".
    totalHits_ = std::move(count);
}

void SearchLists::clearHits() {
    std::lock_guard lock(hitLock_);
    hits_.clear();
}

std::size_t SearchLists::hitCount() const {
    std::lock_guard lock(hitLock_);
    return hits_.size();
}

std::string SearchLists::totalHits() const {
    std::lock_guard lock(hitLock_);
    return totalHits_;
}

void SearchLists::putBack(const std::string& group, const std::string& range, const std::string& hitCount) {
    std::int64_t first = 0, last = 0;
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos) {
        if (!parseArticleNumber(range, first)) return;
        last = first;
    } else if (!parseArticleNumber(std::string_view(range).substr(0, dash), first) ||
               !parseArticleNumber(std::string_view(range).substr(dash + 1), last) || last < first ||
               last - first >= kMaxOverviewBatch) {
        // A malformed range, a reversed one, or one spanning kMaxOverviewBatch or more numbers is
        // dropped with nothing put back.
        return;
    }
    std::lock_guard lock(hitLock_);
    // Pushing from last down to first leaves the hits ascending at the front: "10-12" puts 10, 11,
    // 12 ahead of the older hits.
    for (std::int64_t n = last; n >= first; --n) hits_.push_front(XpatHit{group, std::to_string(n), hitCount});
}

bool SearchLists::takeOverviewTask(WorkerTask& task) {
    std::lock_guard lock(hitLock_);
    std::int64_t first = 0;
    while (!hits_.empty() && !parseArticleNumber(hits_.front().number, first)) hits_.pop_front();
    if (hits_.empty()) return false;
    const XpatHit head = hits_.front();
    hits_.pop_front();
    std::int64_t last = first;
    // Extends the batch while the next hit is in the same group and numbered exactly last + 1. For
    // example, hits 5, 6, 7, 9 give "5-7" and leave 9 queued. joined counts the head hit too, so a
    // batch holds at most kMaxOverviewBatch numbers.
    for (int joined = 1; joined < kMaxOverviewBatch && !hits_.empty(); ++joined) {
        std::int64_t next = 0;
        if (hits_.front().group != head.group || !parseArticleNumber(hits_.front().number, next) || next != last + 1)
            break;
        last = next;
        hits_.pop_front();
    }
    task.clear();
    task.kind = WorkerTask::Xover;
    const std::string range = first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
    task.args = {head.group, range, head.hitCount, totalHits_};
    // The task counts as handed out until overviewDone or giveBack.
    ++overviewsOut_;
    return true;
}

void SearchLists::overviewDone() {
    std::lock_guard lock(hitLock_);
    if (overviewsOut_ > 0) --overviewsOut_;
}

int SearchLists::overviewsPending() const {
    std::lock_guard lock(hitLock_);
    return overviewsOut_;
}

void SearchLists::pushRequest(SearchRequest request) {
    std::lock_guard lock(requestLock_);
    requests_.push_back(std::move(request));
}

std::size_t SearchLists::requestCount() const {
    std::lock_guard lock(requestLock_);
    return requests_.size();
}

bool SearchLists::takeRequest(WorkerTask& task, bool running) {
    std::lock_guard lock(requestLock_);
    if (requests_.empty()) return false;
    const SearchRequest& r = requests_.front();
    WorkerTask::Kind kind;
    if (r[0] == "XPAT") kind = WorkerTask::Xpat;
    else if (r[0] == "GetGroups") kind = WorkerTask::GetGroups;
    else {
        requests_.pop_front();  // an unknown kind is never served
        return false;
    }
    // An XPAT request waits at the front while no search runs: it is not popped, so requests
    // queued behind it wait too.
    if (kind == WorkerTask::Xpat && !running) return false;
    task.clear();
    task.kind = kind;
    // The arguments are copied before pop_front, because r refers into the deque.
    task.args.assign(r.begin() + 1, r.end());
    requests_.pop_front();
    return true;
}

bool SearchLists::dropFirstRequest() {
    std::lock_guard lock(requestLock_);
    if (requests_.empty()) return false;
    requests_.pop_front();
    return true;
}

void SearchLists::giveBack(const WorkerTask& task) {
    // Arguments the task lacks read as empty strings.
    auto arg = [&](std::size_t i) { return i < task.args.size() ? task.args[i] : std::string(); };
    switch (task.kind) {
        case WorkerTask::Xover:
            putBack(arg(0), arg(1), arg(2));
            overviewDone();
            break;
        case WorkerTask::Xpat:
        case WorkerTask::GetGroups: {
            // Rebuilds a six-string request: task.word() as the first string, then the task's
            // arguments in order, empty where it has fewer than five.
            SearchRequest r{task.word()};
            for (std::size_t i = 1; i < r.size(); ++i) r[i] = arg(i - 1);
            std::lock_guard lock(requestLock_);
            // Going to the front makes it the next request served, ahead of newer ones.
            requests_.push_front(std::move(r));
            break;
        }
        default: break;
    }
}

std::vector<SearchRequest> SearchLists::requests() const {
    std::lock_guard lock(requestLock_);
    return {requests_.begin(), requests_.end()};
}

void SearchLists::addResults(const std::vector<std::string>& lines, const std::string& group) {
    std::lock_guard lock(resultLock_);
    for (const auto& l : lines) results_.push_back(OverviewResult{l, group});
}

bool SearchLists::takeResult(OverviewResult& out) {
    std::lock_guard lock(resultLock_);
    if (results_.empty()) return false;
    out = std::move(results_.front());
    results_.pop_front();
    return true;
}

std::size_t SearchLists::resultCount() const {
    std::lock_guard lock(resultLock_);
    return results_.size();
}

void SearchLists::setSearchRunning(bool on) {
    // The flag is set before the callback, so the buttons see the new state.
    searchRunning = on;
    if (onButtonsChanged) onButtonsChanged();
}

}  // namespace vexlo
