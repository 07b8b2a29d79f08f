#include "engine/BodyPipeline.h"

#include <algorithm>

#include "nntp/NntpClient.h"

namespace vexlo {

namespace {
// A wait shorter than this share of an article's reading time, or than the floor, is no dry spell.
constexpr int kDryShare = 8;
constexpr auto kDryFloor = std::chrono::microseconds(300);
// Calm replies, in depths, before the depth shrinks by one.
constexpr std::size_t kCalmDepths = 4;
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
    if (room < std::max<std::size_t>(1, depth_ / 4)) return;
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

void BodyPipeline::replyTiming(std::chrono::nanoseconds waited, std::chrono::nanoseconds reading) {
    const auto read = std::max(reading, std::chrono::nanoseconds(1));
    if (waited > kDryFloor && waited * kDryShare > read) {
        const auto more = static_cast<std::size_t>((waited + read - std::chrono::nanoseconds(1)) / read);
        depth_ = std::min(kMaxDepth, depth_ + std::min(more, kMaxDepth));
        calmReplies_ = 0;
        return;
    }
    if (++calmReplies_ < kCalmDepths * depth_) return;
    calmReplies_ = 0;
    if (depth_ > kMinDepth) --depth_;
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
