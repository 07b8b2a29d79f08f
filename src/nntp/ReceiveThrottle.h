#pragma once
// Receive throttling of one connection: a period chosen from the limit, an
// allowance per period; reception pauses when the counter exceeds the
// allowance and each period tick during a pause drains one allowance.
#include <chrono>
#include <cstdint>

namespace vexlo {

class ReceiveThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // Bytes per second; 0 = no limit. Chooses the period and allowance; on a running
    // connection the period timer restarts at `now`, and bytes taken while there was
    // no limit are not paid back under the new one.
    void setLimit(std::int64_t bytesPerSecond, Clock::time_point now = Clock::now());
    std::int64_t limit() const { return limit_; }
    int periodMs() const { return periodMs_; }
    std::int64_t allowance() const { return allowance_; }
    std::int64_t counter() const { return counter_; }
    bool paused() const { return paused_; }

    // Zeroes the counter and starts the period timer at `now`.
    void start(Clock::time_point now);
    // Stops the timer (connection closed): the paused flag is set.
    void stop();
    // Counts one received line; true when reception has just been paused.
    bool count(std::int64_t bytes);
    // Runs every tick that is due by `now`.
    void advance(Clock::time_point now);
    Clock::time_point nextTick() const { return nextTick_; }

private:
    std::int64_t limit_ = 0;
    int periodMs_ = 1000;
    std::int64_t allowance_ = 0;
    std::int64_t counter_ = 0;
    bool paused_ = false;
    bool running_ = false;
    Clock::time_point nextTick_{};
};

}  // namespace vexlo
