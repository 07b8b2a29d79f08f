#include "engine/BodyPipeline.h"

#include <algorithm>
#include <cmath>

#include "nntp/NntpClient.h"

namespace vexlo {

namespace {
// The replies per second are measured over at least this, and two round trips.
constexpr auto kMinWindow = std::chrono::milliseconds(20);
// Requests in flight per reply delivered in a round trip. Well above 1 for the replies
// that wait behind others while this side reads: the depth grows until the replies
// queue for several round trips, that is until this side or the server is what limits.
constexpr double kMargin = 8.0;
}  // namespace

bool BodyPipeline::takeNext(WorkerTask& task) {
    if (held_.empty()) return false;
    task = std::move(held_.front());
    held_.pop_front();
    return true;
}

void BodyPipeline::topUp(TNntpCli& cli, std::size_t server, const Fetch& fetch) {
    if (!enabled(server) || cli.BodiesAhead() != held_.size()) return;
    const std::size_t inFlight = held_.size() + 1;
    if (inFlight >= depth_) return;
    const std::size_t room = depth_ - inFlight;
    if (room < std::max<std::size_t>(2, depth_ / 4)) return;
    std::vector<WorkerTask> tasks;
    fetch(tasks, room);
    bool sending = true;
    for (WorkerTask& t : tasks) {
        held_.push_back(std::move(t));
        if (!sending) continue;
        const WorkerTask& last = held_.back();
        if (last.kind != WorkerTask::Article) {
            sending = false;
            continue;
        }
        try {
            cli.SendBodyAhead(last.messageId);
        } catch (const NntpException&) {
            sending = false;
        }
    }
}

void BodyPipeline::replyTiming(std::chrono::nanoseconds latency, bool sentAlone, Clock::time_point now) {
    if (sentAlone) roundTrip_ = latency;
    if (windowStart_ == Clock::time_point{} || now < windowStart_) {
        windowStart_ = now;
        windowReplies_ = 0;
        return;
    }
    ++windowReplies_;
    const auto elapsed = now - windowStart_;
    if (roundTrip_.count() <= 0 || elapsed < std::max<Clock::duration>(2 * roundTrip_, kMinWindow)) return;
    const double perSecond = static_cast<double>(windowReplies_) / std::chrono::duration<double>(elapsed).count();
    const double inFlight = kMargin * perSecond * std::chrono::duration<double>(roundTrip_).count() + 1.0;
    depth_ = inFlight >= static_cast<double>(kMaxDepth)
                 ? kMaxDepth
                 : std::max(kMinDepth, static_cast<std::size_t>(std::ceil(inFlight)));
    windowStart_ = now;
    windowReplies_ = 0;
}

void BodyPipeline::inOrderReply(std::size_t server) {
    if (server < state_.size() && state_[server] == State::Unknown) state_[server] = State::InOrder;
}

void BodyPipeline::disable(std::size_t server) {
    if (server < state_.size()) state_[server] = State::Off;
}

void BodyPipeline::releaseAll(const std::function<void(const WorkerTask&)>& give) {
    while (!held_.empty()) {
        const WorkerTask t = std::move(held_.front());
        held_.pop_front();
        give(t);
    }
}

}  // namespace vexlo
