#pragma once
// The BODY requests one worker keeps in flight on its connection: the tasks whose
// BODY went out ahead of the one being read, and for each server of the group
// whether it has shown that it answers in order (a reply naming the id asked for).
//
// How many requests are in flight follows the link, by Little's law: eight times the
// replies per second the connection delivers times the round trip of a request
// sent with nothing else in flight (the connection's first, or one after the
// pipeline ran empty), plus the one being read. While the depth is what limits,
// each measurement multiplies it; once something else limits (the server, the link,
// this machine) it stays where the replies queue for a few round trips. Within kMinDepth..kMaxDepth.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/WorkerTask.h"

namespace vexlo {

class TNntpCli;

class BodyPipeline {
public:
    // Requests in flight at most, the one being read included.
    static constexpr std::size_t kMinDepth = 4;
    static constexpr std::size_t kStartDepth = 8;
    static constexpr std::size_t kMaxDepth = 64;
    // Takes up to `want` further tasks into `tasks` (fewer or none when there is no more work).
    using Fetch = std::function<void(std::vector<WorkerTask>& tasks, std::size_t want)>;

    explicit BodyPipeline(std::size_t servers) : state_(servers, State::Unknown) {}

    bool holding() const { return !held_.empty(); }
    std::size_t held() const { return held_.size(); }
    std::size_t depth() const { return depth_; }
    // Moves the oldest held task to `task`; false when none is held.
    bool takeNext(WorkerTask& task);
    // While `server` is known to answer in order and every held task is in flight on
    // cli, takes further tasks from `fetch` once a batch of them fits (a quarter of the
    // depth, at least two) and sends their BODY ahead. A task that cannot go ahead (a
    // search task, an id the client refuses) is held unsent and ends the filling.
    void topUp(TNntpCli& cli, std::size_t server, const Fetch& fetch);
    using Clock = std::chrono::steady_clock;
    // A reply read in full on a server with requests ahead, at `now`: its latency from
    // sending to status line, and whether it was sent with nothing else in flight.
    void replyTiming(std::chrono::nanoseconds latency, bool sentAlone, Clock::time_point now);
    // A reply named the message-id asked for: the server may have requests ahead from now on.
    void inOrderReply(std::size_t server);
    // The server broke a pipelined exchange (a reply out of order, a request dropped or
    // cut): one request at a time from now on.
    void disable(std::size_t server);
    bool enabled(std::size_t server) const { return server < state_.size() && state_[server] == State::InOrder; }
    // Hands every held task to `give`, oldest first, and forgets them.
    void releaseAll(const std::function<void(const WorkerTask&)>& give);

private:
    enum class State : std::uint8_t { Unknown, InOrder, Off };
    std::vector<State> state_;
    std::deque<WorkerTask> held_;
    std::size_t depth_ = kStartDepth;
    std::chrono::nanoseconds roundTrip_{0};  // of the last request sent alone
    Clock::time_point windowStart_{};
    std::size_t windowReplies_ = 0;
};

}  // namespace vexlo
