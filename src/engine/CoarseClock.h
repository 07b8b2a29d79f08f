#pragma once
// A steady clock read from the kernel's coarse tick (CLOCK_MONOTONIC_COARSE):
// a few milliseconds of resolution, but only a memory read, so the receive
// path can ask it once per data line.
#include <time.h>

#include <chrono>

namespace vexlo {

struct CoarseClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<CoarseClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};

}  // namespace vexlo
