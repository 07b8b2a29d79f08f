// The RSS timer driven by long random runs of minute ticks (busy or idle),
// switching on and off, accepted items arriving and downloads completing,
// against a model of the timer written out from its rules.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "config/Options.h"
#include "search/rss/RssWatch.h"

using namespace vexlo;

namespace {

struct Model {
    bool on = false;
    int interval = 10, minutes = 0;
    std::deque<std::string> waiting;
    RssWatch::Tick tick(bool busy) {
        RssWatch::Tick t;
        if (!on) return t;
        if (!waiting.empty() && !busy) {
            t.fetch = true;
            busy = true;
            minutes = 0;
        }
        if (++minutes >= interval && !busy) {
            t.refresh = true;
            minutes = 0;
        }
        return t;
    }
};

TEST(RssTimerMachine, RandomRunsFollowTheModel) {
    TOptions options;
    std::mt19937 random(31);
    int fetches = 0, refreshes = 0, serial = 0;
    for (int run = 0; run < 300; ++run) {
        RssWatch w(options);
        Model m;
        std::string trace;
        for (int step = 0; step < 60; ++step) {
            const unsigned what = random() % 20;
            if (what == 0) {
                const int interval = static_cast<int>(random() % 4);  // 0 counts as 1
                trace += "on" + std::to_string(interval) + " ";
                w.switchOn(interval);
                m.on = true;
                m.interval = std::max(1, interval);
                m.minutes = 0;
            } else if (what == 1) {
                trace += "off ";
                w.switchOff();
                m.on = false;
                m.waiting.clear();
            } else if (what <= 3) {
                const std::string name = "monk." + std::to_string(++serial);
                trace += "item ";
                w.applyTimerRefresh({RssItem{name, "", 0, "http://x/" + name, false, false}}, "monk* | A", false);
                m.waiting.push_back("http://x/" + name);
            } else if (what == 4) {
                trace += "done ";
                w.downloadDone();
                if (!m.waiting.empty()) m.waiting.pop_front();
            } else {
                const bool busy = random() % 3 == 0;
                trace += busy ? "tick-busy " : "tick ";
                const RssWatch::Tick got = w.minuteTick(busy);
                const RssWatch::Tick want = m.tick(busy);
                ASSERT_EQ(got.fetch, want.fetch) << trace;
                ASSERT_EQ(got.refresh, want.refresh) << trace;
                fetches += got.fetch;
                refreshes += got.refresh;
            }
            ASSERT_EQ(w.on(), m.on) << trace;
            ASSERT_EQ(w.autoDownloads().size(), m.waiting.size()) << trace;
            if (!m.waiting.empty()) ASSERT_EQ(w.autoDownloads().front().link, m.waiting.front()) << trace;
        }
    }
    // The runs reached both outcomes many times.
    EXPECT_GT(fetches, 100);
    EXPECT_GT(refreshes, 100);
}

TEST(RssTimerMachine, AWaitingDownloadDelaysTheRefreshUntilTheListIsEmpty) {
    TOptions options;
    RssWatch w(options);
    w.switchOn(2);
    w.applyTimerRefresh({RssItem{"monk.1", "", 0, "http://x/1", false, false}}, "monk* | A", false);
    // Each idle minute fetches the waiting download and restarts the count; a failed fetch stays waiting.
    for (int i = 0; i < 5; ++i) {
        const auto t = w.minuteTick(false);
        EXPECT_TRUE(t.fetch);
        EXPECT_FALSE(t.refresh);
    }
    w.downloadDone();
    // The fetching minute already counted as the first of two.
    EXPECT_TRUE(w.minuteTick(false).refresh);
    // A busy minute counts but neither fetches nor refreshes; the next idle one refreshes.
    EXPECT_FALSE(w.minuteTick(true).refresh);
    EXPECT_FALSE(w.minuteTick(true).refresh);
    EXPECT_TRUE(w.minuteTick(false).refresh);
    w.switchOff();
    for (int i = 0; i < 5; ++i) {
        const auto t = w.minuteTick(false);
        EXPECT_FALSE(t.fetch || t.refresh);
    }
}

}  // namespace
