// How many requests a worker keeps in flight: eight times the replies per second
// times the round trip of a request sent alone, plus one, within the bounds, measured
// over windows of at least two round trips and 20 ms.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/BodyPipeline.h"

using namespace vexlo;
using namespace std::chrono;

namespace {

// A reply sent alone with the given round trip starts the first window (`first`);
// then replies come evenly at `perSecond` until a window is complete.
std::size_t depthAfter(BodyPipeline& p, nanoseconds roundTrip, int perSecond, BodyPipeline::Clock::time_point& t,
                       bool first = true) {
    if (first) p.replyTiming(roundTrip, true, t);
    const nanoseconds step = nanoseconds(1'000'000'000 / perSecond);
    const nanoseconds window = std::max<nanoseconds>(2 * roundTrip, milliseconds(20));
    for (nanoseconds elapsed{0}; elapsed < window;) {
        elapsed += step;
        t += step;
        p.replyTiming(roundTrip * 3, false, t);  // queued replies' latencies do not count
    }
    return p.depth();
}

TEST(PipelineDepth, FollowsRepliesPerSecondTimesTheRoundTrip) {
    struct Case {
        microseconds roundTrip;
        int perSecond;
        std::size_t depth;
    } cases[] = {
        {milliseconds(33), 100, 28},     // 8 * 100 * 0.033 + 1 = 27.4
        {milliseconds(12), 200, 21},     // 20.2
        {microseconds(23750), 250, 49},  // 48.5
        {milliseconds(33), 1000, 64},    // 265: the upper bound
        {microseconds(300), 100, 4},     // loopback (1.24): the lower bound
        {milliseconds(3), 50, 4},        // 2.2
    };
    for (const auto& c : cases) {
        BodyPipeline p(1);
        EXPECT_EQ(p.depth(), BodyPipeline::kStartDepth);
        BodyPipeline::Clock::time_point t{seconds(100)};
        EXPECT_EQ(depthAfter(p, c.roundTrip, c.perSecond, t), c.depth) << c.roundTrip.count() << " us, " << c.perSecond << "/s";
    }
}

TEST(PipelineDepth, ShrinksWhenTheRateFallsAndWaitsForARoundTrip) {
    BodyPipeline p(1);
    BodyPipeline::Clock::time_point t{seconds(100)};
    EXPECT_EQ(depthAfter(p, milliseconds(31), 200, t), 51u);         // 50.6
    EXPECT_EQ(depthAfter(p, milliseconds(31), 20, t, false), 6u);   // 5.96
    // Without a request sent alone there is no round trip to go by: the depth stays.
    BodyPipeline q(1);
    for (int i = 0; i < 100; ++i) {
        t += milliseconds(5);
        q.replyTiming(milliseconds(500), false, t);
    }
    EXPECT_EQ(q.depth(), BodyPipeline::kStartDepth);
}

}  // namespace
