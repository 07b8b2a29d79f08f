#include "engine/BodyPipeline.h"

#include "nntp/NntpClient.h"

namespace vexlo {

bool BodyPipeline::takeNext(WorkerTask& task) {
    if (held_.empty()) return false;
    task = std::move(held_.front());
    held_.pop_front();
    return true;
}

void BodyPipeline::topUp(TNntpCli& cli, std::size_t server, const std::function<void(WorkerTask&)>& fetch) {
    if (!enabled(server)) return;
    while (held_.size() + 1 < kDepth && cli.BodiesAhead() == held_.size()) {
        WorkerTask t;
        fetch(t);
        if (t.empty()) return;
        held_.push_back(std::move(t));
        const WorkerTask& last = held_.back();
        if (last.kind != WorkerTask::Article) return;
        try {
            cli.SendBodyAhead(last.messageId);
        } catch (const NntpException&) {
            return;
        }
    }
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
