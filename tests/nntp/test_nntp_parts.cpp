// The pieces under TNntpCli: status-line fields, the line buffer, throttling rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "nntp/LineBuffer.h"
#include "nntp/ReceiveThrottle.h"
#include "nntp/StatusLine.h"

using namespace vexlo;

TEST(StatusLine, NumbersWordsAndMessageIds) {
    std::string_view s = " \t211 1234 +3000 -5 alt.test more";
    std::size_t pos = 0;
    EXPECT_EQ(parseStatusNumber(s, pos), 211);
    EXPECT_EQ(parseStatusNumber(s, pos), 1234);
    EXPECT_EQ(parseStatusNumber(s, pos), 3000);
    EXPECT_EQ(parseStatusNumber(s, pos), -5);
    EXPECT_EQ(parseStatusWord(s, pos), "alt.test");
    EXPECT_EQ(parseStatusWord(s, pos), "more");
    EXPECT_EQ(parseStatusWord(s, pos), "");
    pos = 0;
    EXPECT_EQ(parseStatusNumber("abc", pos), 0);
    EXPECT_EQ(pos, 0u);
    pos = 0;
    EXPECT_GT(parseStatusNumber("99999999999999999999999 x", pos), 0) << "huge numbers do not overflow";
    EXPECT_EQ(pos, 23u);

    struct Case {
        std::string_view line, id;
    } ids[] = {{"222 0 <a@b> body", "a@b"}, {"220 5 no id", ""}, {"223 1 <open", "open"}, {"<>", ""}};
    for (const auto& c : ids) EXPECT_EQ(parseMessageId(c.line), c.id) << c.line;
}

TEST(LineBuffer, LinesEndOnlyAtCrLfAcrossChunks) {
    LineBuffer b(16);
    std::string_view line;
    b.append("one\r\ntw", 7);
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(b.nextLine(line));
    b.append("o\r", 2);
    EXPECT_FALSE(b.nextLine(line));
    b.append("\nbare\nlf\r\n\r\n", 12);
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "two");
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "bare\nlf");
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(b.nextLine(line));
    EXPECT_EQ(b.pending(), 0u);
    // A line longer than the initial capacity grows the buffer.
    const std::string longLine(1000, 'z');
    b.append(longLine.data(), longLine.size());
    EXPECT_FALSE(b.nextLine(line));
    EXPECT_EQ(b.pending(), 1000u);
    b.append("\r\n", 2);
    ASSERT_TRUE(b.nextLine(line));
    EXPECT_EQ(line, longLine);
}

TEST(ReceiveThrottle, PeriodAndAllowanceFollowTheLimit) {
    struct Case {
        std::int64_t limit;
        int period;
        std::int64_t allowance;
    } cases[] = {{10000, 1000, 10000}, {8193, 1000, 8193}, {8192, 2000, 16384}, {4097, 2000, 8194},
                 {4096, 4000, 16384},  {3000, 4000, 12000}, {2049, 4000, 8196}, {2048, 8000, 16384},
                 {0, 8000, 0},         {1000000000000LL, 1000, 1000000000000LL}};
    for (const auto& c : cases) {
        ReceiveThrottle t;
        t.setLimit(c.limit);
        EXPECT_EQ(t.periodMs(), c.period) << c.limit;
        EXPECT_EQ(t.allowance(), c.allowance) << c.limit;
    }
}

TEST(ReceiveThrottle, CounterDrainsOnlyThroughPauses) {
    using namespace std::chrono;
    ReceiveThrottle t;
    t.setLimit(10000);
    const auto t0 = ReceiveThrottle::Clock::time_point{} + hours(1);
    t.start(t0);
    EXPECT_FALSE(t.count(6000));
    t.advance(t0 + milliseconds(1500));  // a tick without a pause changes nothing
    EXPECT_EQ(t.counter(), 6000);
    EXPECT_FALSE(t.count(4000));  // exactly the allowance: not over it
    EXPECT_TRUE(t.count(1));
    EXPECT_TRUE(t.paused());
    EXPECT_FALSE(t.count(500)) << "already paused";
    t.advance(t0 + milliseconds(1999));
    EXPECT_TRUE(t.paused());
    t.advance(t0 + milliseconds(2000));
    EXPECT_FALSE(t.paused());
    EXPECT_EQ(t.counter(), 501);
    t.advance(t0 + milliseconds(9000));  // idle ticks do not drain
    EXPECT_EQ(t.counter(), 501);

    ReceiveThrottle off;
    off.setLimit(0);
    off.start(t0);
    EXPECT_FALSE(off.count(1LL << 40));
    EXPECT_FALSE(off.paused());
}

// A limit set on a running connection starts its period at once; what came in
// unthrottled is not owed (else a connection would crawl for minutes).
TEST(ReceiveThrottle, NewLimitOnARunningConnection) {
    using namespace std::chrono;
    const auto t0 = ReceiveThrottle::Clock::time_point{} + hours(1);
    ReceiveThrottle t;
    t.setLimit(0, t0);
    t.start(t0);
    EXPECT_FALSE(t.count(5000000));
    t.setLimit(10000, t0 + milliseconds(300));
    EXPECT_EQ(t.counter(), 0);
    EXPECT_EQ(t.nextTick(), t0 + milliseconds(1300));
    EXPECT_FALSE(t.count(10000));
    EXPECT_TRUE(t.count(1));
    t.advance(t0 + milliseconds(1300));
    EXPECT_FALSE(t.paused());
    EXPECT_EQ(t.counter(), 1);

    // Between two limits the counter is kept: bytes over the old allowance stay owed.
    EXPECT_TRUE(t.count(20000));
    t.setLimit(3000, t0 + milliseconds(1500));
    EXPECT_EQ(t.counter(), 20001);
    EXPECT_TRUE(t.paused());
    EXPECT_EQ(t.nextTick(), t0 + milliseconds(5500));
    t.advance(t0 + milliseconds(5500));
    EXPECT_EQ(t.counter(), 20001 - 12000);
}

namespace {

// The throttle's rules restated over absolute time: period ticks fall at
// anchor + k * period (the anchor moves on start and on a new limit), each tick
// during a pause drains one allowance, and reception pauses when the counter
// goes over the allowance.
struct ThrottleModel {
    using Clock = ReceiveThrottle::Clock;
    std::int64_t limit = 0, allowance = 0, counter = 0;
    int period = 8000;
    bool paused = false, running = false;
    Clock::time_point anchor{};
    std::int64_t ticks = 0;

    Clock::time_point nextTick() const { return anchor + std::chrono::milliseconds(period) * (ticks + 1); }
    void setLimit(std::int64_t v, Clock::time_point now) {
        const bool wasUnlimited = limit <= 0;
        limit = v;
        period = v > 8192 ? 1000 : v > 4096 ? 2000 : v > 2048 ? 4000 : 8000;
        allowance = v * period / 1000;
        if (!running) return;
        anchor = now;
        ticks = 0;
        if (wasUnlimited) counter = 0, paused = false;
    }
    void start(Clock::time_point now) {
        counter = 0;
        paused = false;
        running = true;
        anchor = now;
        ticks = 0;
    }
    bool count(std::int64_t bytes) {
        counter += bytes;
        if (limit > 0 && running && !paused && counter > allowance) return paused = true;
        return false;
    }
    void advance(Clock::time_point now) {
        if (!running) return;
        for (; nextTick() <= now; ++ticks)
            if (paused) paused = false, counter -= allowance;
    }
};

}  // namespace

// Random sequences of reception, idle gaps of up to several periods (landing on
// tick times too) and limit changes: the throttle follows the model at every step.
TEST(ReceiveThrottle, FollowsTheRulesOverIdleGapsAndLimitChanges) {
    using namespace std::chrono;
    const std::int64_t limits[] = {0, 1000, 2048, 2049, 4096, 4097, 8192, 8193, 50000};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        ReceiveThrottle t;
        ThrottleModel m;
        auto now = ReceiveThrottle::Clock::time_point{} + hours(1);
        const std::int64_t first = limits[pick(9)];
        t.setLimit(first, now);
        m.setLimit(first, now);
        t.start(now);
        m.start(now);
        for (int step = 0; step < 400; ++step) {
            switch (pick(6)) {
                case 0:
                case 1: {
                    const std::int64_t bytes = pick(3) == 0 ? m.allowance + 1 : pick(4000);
                    ASSERT_EQ(t.count(bytes), m.count(bytes)) << "step " << step;
                    break;
                }
                case 2:
                    now += milliseconds(pick(700));
                    break;
                case 3:
                    // An idle gap of several periods, sometimes ending exactly on a tick.
                    now = pick(2) ? m.nextTick() + milliseconds(m.period) * pick(6) : now + milliseconds(m.period * pick(6) + pick(999));
                    break;
                case 4: {
                    const std::int64_t v = limits[pick(9)];
                    t.setLimit(v, now);
                    m.setLimit(v, now);
                    break;
                }
                default:
                    break;
            }
            t.advance(now);
            m.advance(now);
            ASSERT_EQ(t.periodMs(), m.period) << "step " << step;
            ASSERT_EQ(t.allowance(), m.allowance) << "step " << step;
            ASSERT_EQ(t.counter(), m.counter) << "step " << step;
            ASSERT_EQ(t.paused(), m.paused) << "step " << step;
            ASSERT_TRUE(t.nextTick() == m.nextTick()) << "step " << step;
        }
    }
}

// Runs of whole lines must give exactly the lines nextLine would, never hand out a
// line that starts with '.' or is too long, and never stop inside a line.
TEST(LineBuffer, RunsOfLinesAgreeWithLineByLineAcrossEveryChunking) {
    const std::string stream = "a\r\nbb\r\n.dot\r\n..two\r\nbare\nlf\r\n\r\n" + std::string(40, 'x') +
                               "\r\nend\r\n.\r\n\n.\r\nlast";
    constexpr std::size_t kMax = 32;
    // Line by line, the reference.
    std::vector<std::string> expected;
    {
        LineBuffer b(8);
        b.append(stream.data(), stream.size());
        std::string_view line;
        while (b.nextLine(line)) expected.emplace_back(line);
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        LineBuffer b(8);
        std::vector<std::string> got;
        std::size_t fed = 0;
        while (fed < stream.size() || b.pending() > 0) {
            const std::size_t n = std::min<std::size_t>(stream.size() - fed, 1 + rng() % 9);
            b.append(stream.data() + fed, n);
            fed += n;
            for (;;) {
                std::string_view last;
                const std::string_view run = b.takeLines(kMax, last);
                if (!run.empty()) {
                    ASSERT_GE(run.size(), 2u);
                    ASSERT_EQ(run.substr(run.size() - 2), "\r\n");
                    std::string_view rest = run, line;
                    while (!rest.empty()) {
                        const std::size_t end = rest.find("\r\n");
                        line = rest.substr(0, end);
                        ASSERT_TRUE(line.empty() || line[0] != '.') << line;
                        ASSERT_LE(line.size(), kMax);
                        got.emplace_back(line);
                        rest.remove_prefix(end + 2);
                    }
                    ASSERT_EQ(last, line);
                    continue;
                }
                std::string_view line;
                if (!b.nextLine(line)) break;
                ASSERT_TRUE(line.size() > kMax || (!line.empty() && line[0] == '.')) << "a run stopped before " << line;
                got.emplace_back(line);
            }
            if (fed == stream.size()) break;
        }
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(b.pending(), 4u);  // "last" has no line end
    }
}
