/*
 * Implements the receive throttle of one connection. setLimit picks a period and a per-period byte
 * allowance, start arms the tick timer, count adds received bytes and pauses once they pass the
 * allowance, and advance runs each due tick, which lifts a pause and pays back one allowance.
 */
#include "nntp/ReceiveThrottle.h"

namespace vexlo {

void ReceiveThrottle::setLimit(std::int64_t v, Clock::time_point now) {
    const bool wasUnlimited = limit_ <= 0;
    limit_ = v;
    if (v > 8192) periodMs_ = 1000;
    else if (v >= 4097) periodMs_ = 2000;
    else if (v >= 2049) periodMs_ = 4000;
    else periodMs_ = 8000;
    // For example, a limit of 3000 gives a 4000 ms period and an allowance of 3000 * 4000 / 1000 =
    // 12000 bytes.
    allowance_ = v * periodMs_ / 1000;
    if (!running_) return;
    nextTick_ = now + std::chrono::milliseconds(periodMs_);
    if (wasUnlimited) {
        counter_ = 0;
        paused_ = false;
    }
}

void ReceiveThrottle::start(Clock::time_point now) {
    counter_ = 0;
    paused_ = false;
    running_ = true;
    nextTick_ = now + std::chrono::milliseconds(periodMs_);
}

void ReceiveThrottle::stop() {
    running_ = false;
    paused_ = true;
}

bool ReceiveThrottle::count(std::int64_t bytes) {
    counter_ += bytes;
    if (limit_ > 0 && running_ && !paused_ && counter_ > allowance_) {
        paused_ = true;
        return true;
    }
    return false;
}

void ReceiveThrottle::advance(Clock::time_point now) {
    if (!running_) return;
    const auto period = std::chrono::milliseconds(periodMs_);
    while (nextTick_ <= now) {
        nextTick_ += period;
        if (paused_) {
            paused_ = false;
            counter_ -= allowance_;
        }
    }
}

}  // namespace vexlo
