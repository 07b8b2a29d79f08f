// Speed limits, schedule, ETA, panels, captions, speed graph and tray icon.
#include <gtest/gtest.h>

#include "config/Options.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatus.h"
#include "engine/SpeedGraph.h"
#include "engine/SpeedLimit.h"
#include "engine/SpeedRing.h"
#include "engine/TMasterth.h"
#include "engine/WatchdogLimits.h"
#include "queue/Queue.h"

using namespace vexlo;

// 55 / 10 = 5 comes first, then 5 × 9 × 1024 = 46080 bytes per second; level 0 means no limit.
TEST(SpeedLimit, LevelsAreTenthsOfMaxSpeedWithIntegerDivisionFirst) {
    EXPECT_EQ(limitForLevel(9, 55), 46080);  // 45 kB/s, not 49.5
    EXPECT_EQ(limitForLevel(1, 55), 5120);
    EXPECT_EQ(limitForLevel(0, 55), 0);
    EXPECT_EQ(limitForLevel(5, 1000), 500 * 1024);
    struct Case {
        int index, level;
    } cases[] = {{0, 0}, {1, 9}, {5, 5}, {9, 1}, {12, 1}};
    for (auto c : cases) EXPECT_EQ(startupLevel(c.index), c.level) << c.index;
    EXPECT_EQ(speedMenuItem(0), 0);
    EXPECT_EQ(speedMenuItem(9), 1);
    // Menu items run the other way from levels: item 1 is level 9 and item 9 is level 1; the loop
    // checks that every item 0 to 9 maps back to itself.
    EXPECT_EQ(speedMenuItem(1), 9);
    for (int item = 0; item <= 9; ++item) EXPECT_EQ(speedMenuItem(levelOfSpeedMenuItem(item)), item);
}

TEST(SpeedLimit, ScheduleEntries) {
    TSchedule s{};
    // A 10 in a slot means connect without a limit, 0 disconnects, 1 to 9 connect at that level,
    // and 42 is out of range and gives no action.
    for (auto& d : s) d.fill(10);
    s[2][14] = 5;  // Wednesday 14:00
    s[6][3] = 0;   // Sunday 03:00
    s[0][0] = 42;
    // Days are 1-based against the 0-based array: day 3 reads s[2], day 7 reads s[6].
    auto a = scheduleActionAt(s, 3, 14);
    EXPECT_TRUE(a.act && a.connect);
    EXPECT_EQ(a.level, 5);
    a = scheduleActionAt(s, 7, 3);
    EXPECT_TRUE(a.act);
    EXPECT_FALSE(a.connect);
    a = scheduleActionAt(s, 1, 1);
    EXPECT_TRUE(a.act && a.connect);
    EXPECT_EQ(a.level, 0);
    EXPECT_FALSE(scheduleActionAt(s, 1, 0).act);
}

TEST(SpeedRing, AveragesTheLastEightSamples) {
    SpeedRing r;
    // All eight slots start at 0, so the first sample of 80 averages to 80 / 8 = 10.
    EXPECT_DOUBLE_EQ(r.add(80), 10.0);
    for (int i = 0; i < 7; ++i) r.add(80);
    EXPECT_DOUBLE_EQ(r.average(), 80.0);
    // Seven 80s and one 0: 560 / 8 = 70.
    EXPECT_DOUBLE_EQ(r.add(0), 70.0);  // the oldest is replaced
    EXPECT_DOUBLE_EQ(roundOneDecimal(12.34), 12.3);
    // 2048 bytes over 2000 ms is 1 kB per second.
    EXPECT_DOUBLE_EQ(speedSample(2048, 2000), 1.0);
}

struct StatusTest : ::testing::Test {
    Queue queue;
    TOptions options;
    EngineControls controls;
    // Declared last so that queue, options and controls exist before it; the tests change options
    // and controls after construction and expect the status to see those changes.
    EngineStatus status{queue, options, controls, "1.0"};
};

TEST_F(StatusTest, SetspeedLimitAndPanel) {
    options.MaxSpeed = 55;
    // 55 / 10 = 5, and 5 × 9 = 45 kB/s, shown as "45 kB/s".
    status.SetspeedLimit(9);
    EXPECT_EQ(status.CurrentLimit, 46080);
    EXPECT_EQ(status.LimitPanel, "45 kB/s");
    status.SetspeedLimit(0);
    EXPECT_EQ(status.LimitPanel, "No limit");
    // Item 3 is level 7 (10 − 3); choosing it sets both the manual level and the level in force.
    status.chooseSpeedMenuItem(3);
    EXPECT_EQ(status.ManualLevel, 7);
    EXPECT_EQ(status.LimitLevel, 7);
}

TEST_F(StatusTest, EtaText) {
    // 1,073,741,824 bytes / 1024 = 1,048,576 kB; divided by 512 kB/s that is 2048 s, or 34 min 8
    // s.
    EXPECT_EQ(EngineStatus::etaText(512, 1073741824), "0d 0h 34m 8s");
    EXPECT_EQ(EngineStatus::etaText(0, 1000), "Unknown");
    // A speed this small counts as no speed at all.
    EXPECT_EQ(EngineStatus::etaText(0.0001, 1000), "Unknown");
    // 90061 s at 1 kB/s = 86400 + 3600 + 60 + 1.
    EXPECT_EQ(EngineStatus::etaText(1, 90061LL * 1024), "1d 1h 1m 1s");
}

TEST_F(StatusTest, PublishingAddsTransferredBytesAndWritesCaptions) {
    queue.QueueRemainingBytes = 1073741824;
    controls.Connect = true;
    options.ShowInfoInApplicationsCaption = true;
    status.publishSpeed(512, 1048576 * 3);
    EXPECT_EQ(status.EtaPanel, "0d 0h 34m 8s");
    // Published bytes add to the queue's transferred total, which resetTransferred sets back to 0
    // at the end.
    EXPECT_EQ(queue.TransferredBytes, 1048576 * 3);
    EXPECT_EQ(status.TransferredPanel.find("3"), 0u);
    EXPECT_EQ(status.Caption, "Vexlo 1.0 - 512.0 kB/s - 0d 0h 34m 8s");
    EXPECT_EQ(status.TaskbarTitle, "Vexlo 1.0");
    EXPECT_EQ(status.TrayHint, "Vexlo 1.0\r512.0 kB/s\r0d 0h 34m 8s");
    options.InvertInfo = true;
    // InvertInfo moves the program name to the end, and ShowInfoInTaskbar makes the taskbar title
    // the same as the caption.
    options.ShowInfoInTaskbar = true;
    status.publishSpeed(512, 0);
    EXPECT_EQ(status.Caption, "512.0 kB/s - 0d 0h 34m 8s - Vexlo 1.0");
    EXPECT_EQ(status.TaskbarTitle, status.Caption);
    controls.Pause = true;
    // While paused, "Paused" replaces speed and ETA; once Connect is off, only the name and
    // version remain.
    status.publishSpeed(0, 0);
    EXPECT_EQ(status.Caption, "Paused - Vexlo 1.0");
    EXPECT_EQ(status.TrayHint, "Vexlo 1.0\rPaused");
    controls.Connect = false;
    status.publishSpeed(0, 0);
    EXPECT_EQ(status.Caption, "Vexlo 1.0");
    status.resetTransferred();
    EXPECT_EQ(queue.TransferredBytes, 0);
}

TEST_F(StatusTest, SchedulerConnectsUnpausesAndSetsTheLevel) {
    for (auto& d : options.Schedule) d.fill(10);
    // Day 1 reads Schedule[0]: 10:00 connects at level 5, 11:00 disconnects, and 12:00 holds 10,
    // which connects without a limit.
    options.Schedule[0][10] = 5;
    options.Schedule[0][11] = 0;
    int clicks = 0;
    status.onConnectClick = [&] { ++clicks; };
    controls.Pause = true;
    status.schedulerchecking(1, 10);
    EXPECT_TRUE(controls.Connect);
    EXPECT_FALSE(controls.Pause);
    EXPECT_EQ(status.LimitLevel, 5);
    status.schedulerchecking(1, 11);
    EXPECT_FALSE(controls.Connect);
    status.schedulerchecking(1, 12);
    EXPECT_TRUE(controls.Connect);
    EXPECT_EQ(status.LimitLevel, 0);
    // Three calls, one for each change of Connect: on, off, on.
    EXPECT_EQ(clicks, 3);
    status.ManualLevel = 2;
    // Turning the scheduler off puts back the level chosen by hand.
    status.setScheduler(false);
    EXPECT_EQ(status.LimitLevel, 2);
}

TEST(SpeedGraph, RowsLimitLineAndTrayIcon) {
    // 18 rows: 0 at the top for full speed and 17 for nothing; speeds above the maximum clamp to
    // row 0.
    EXPECT_EQ(SpeedGraph::rowOf(0, 55), 17);
    EXPECT_EQ(SpeedGraph::rowOf(55, 55), 0);
    EXPECT_EQ(SpeedGraph::rowOf(500, 55), 0);
    // Row 18 lies below the graph, so having no limit draws no line; 46080 B/s is 45 kB/s, which
    // rounds to 14 rows up from the bottom.
    EXPECT_EQ(SpeedGraph::limitRow(0, 55), 18);
    EXPECT_EQ(SpeedGraph::limitRow(46080, 55), 17 - 14);  // 45/55*17 = 13.9
    SpeedGraph g;
    g.tick(55, 55, true);
    g.tick(0, 55, false);
    // The newest sample is last, at index 119; a tick with false stores 18, like slots never
    // filled, rather than rowOf's 17.
    EXPECT_EQ(g.rows()[118], 0);
    EXPECT_EQ(g.rows()[119], 18);
    EXPECT_EQ(g.rows()[0], 18);
    // The icon is 0 unless both flags are true; otherwise it runs from 1 for no speed up to 17 at
    // or above the maximum.
    EXPECT_EQ(SpeedGraph::trayIcon(false, true, 50, 55), 0);
    EXPECT_EQ(SpeedGraph::trayIcon(true, false, 50, 55), 0);
    EXPECT_EQ(SpeedGraph::trayIcon(true, true, 0, 55), 1);
    EXPECT_EQ(SpeedGraph::trayIcon(true, true, 55, 55), 17);
    EXPECT_EQ(SpeedGraph::trayIcon(true, true, 5000, 55), 17);
}

// A worker silent for the setting's number of whole seconds is aborted, one
// second less is not; over defaults, the range limits and uneven pairs.
TEST(Watchdog, TimeOutsFollowTheSettings) {
    // The defaults 30/300, the range ends 1 and 999, and pairs where either value is the larger.
    const std::pair<int, int> settings[] = {{30, 300}, {1, 1}, {2, 999}, {999, 2}, {45, 46}, {61, 59}};
    for (const auto& [conn, xpat] : settings) {
        TOptions o;
        o.ConnectionTimeout = conn;
        o.XPATConnectionTimeout = xpat;
        const WatchdogLimits limits = WatchdogLimits::fromOptions(o);
        SCOPED_TRACE("ConnectionTimeout " + std::to_string(conn) + ", XPATConnectionTimeout " + std::to_string(xpat));
        for (const char* command : {"MSGID", "GetGroups", "XOVER", "GROUP", "XPAT"}) {
            // Only XPAT follows XPATConnectionTimeout; every other command uses ConnectionTimeout.
            const int limit = std::string_view(command) == "XPAT" ? xpat : conn;
            EXPECT_FALSE(limits.overdue(command, limit - 1)) << command;
            EXPECT_TRUE(limits.overdue(command, limit)) << command;
        }
        // A hanging connection attempt and an idle worker do not follow the settings.
        EXPECT_FALSE(limits.overdue("CONN", 60));
        // CONN allows a fixed 60 seconds whatever the settings, and NIL is never overdue.
        EXPECT_TRUE(limits.overdue("CONN", 61));
        EXPECT_FALSE(limits.overdue("NIL", 1000000));
    }
}
