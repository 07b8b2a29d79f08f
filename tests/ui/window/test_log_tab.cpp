/*
 * Tests a LogTab fed through a LogFacility. Lines are pushed to the process-wide LogQueue,
 * Updatelog moves them into the view, and processEvents lets the view update. The tests check
 * trimming to maxLines, which lines are hidden and how they are coloured, following the end,
 * keeping the reader's place, and selection, copy and clear through the menu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>

#include "base/Log.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/LogTab.h"

using namespace vexlo;

namespace {

// LogQueue is a single shared instance, so SetUp empties it first; without this, lines left by
// earlier tests would appear. File logging is switched off so lines reach only the view, and
// TearDown detaches the view before it is destroyed.
struct LogTabTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    LogFacility facility{dir / "log"};
    LogTab view;

    void SetUp() override {
        LogQueue::instance().takeAll();
        facility.setView(&view);
        facility.settings().logToFile = false;
        view.resize(400, 200);
        view.show();
    }
    void TearDown() override { facility.setView(nullptr); }
    // Pushes "line i" for each i from `from` up to but not including `to`, as non-detail lines of
    // the given level.
    void log(int from, int to, std::uint8_t level = LogNormal) {
        for (int i = from; i < to; ++i) LogQueue::instance().push({false, level, "line " + std::to_string(i)});
    }
    void drain() {
        facility.Updatelog();
        QApplication::processEvents();
    }
    QString row(int r) { return view.model()->index(r, 0).data().toString(); }
    int topRow() const { return view.topLine(); }
};

}  // namespace

TEST_F(LogTabTest, TrimsToMaxLinesOldestFirst) {
    facility.settings().maxLines = 5;
    log(0, 3);
    drain();
    log(3, 9);
    drain();
    ASSERT_EQ(view.model()->rowCount(), 5);
    EXPECT_EQ(row(0), "line 4");
    EXPECT_EQ(row(4), "line 8");
}

TEST_F(LogTabTest, MaxLinesOneKeepsOnlyTheNewest) {
    facility.settings().maxLines = 1;
    log(0, 4);
    drain();
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(row(0), "line 3");
    log(4, 5);
    drain();
    EXPECT_EQ(row(0), "line 4");
}

// Detail lines and empty lines are dropped, leaving "bad" shown in red and "note" shown in blue.
TEST_F(LogTabTest, DetailAndEmptyLinesAreNotShown) {
    facility.settings().maxLines = 100;
    LogQueue::instance().push({true, LogNormal, "detail"});
    LogQueue::instance().push({false, LogNormal, ""});
    LogQueue::instance().push({false, LogError, "bad"});
    LogQueue::instance().push({false, LogHighlight, "note"});
    drain();
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_EQ(view.model()->index(1, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
}

TEST_F(LogTabTest, FollowsTheEndWhileAtTheEnd) {
    facility.settings().maxLines = 200;
    log(0, 100);
    drain();
    EXPECT_TRUE(view.atEnd());
    log(100, 150);
    drain();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_EQ(view.topLine() + view.visibleLines(), 150);  // the newest line is the last one in sight
}

TEST_F(LogTabTest, KeepsTheReadersPlaceWhileOldLinesAreTrimmed) {
    facility.settings().maxLines = 100;
    log(0, 100);
    drain();
    view.verticalScrollBar()->setValue(20);
    QApplication::processEvents();
    ASSERT_FALSE(view.atEnd());
    const QString reading = row(topRow());
    ASSERT_EQ(reading, "line 20");
    // 10 new lines push 10 old ones out at the top; the reader still sees line 20 first.
    log(100, 110);
    drain();
    EXPECT_EQ(view.model()->rowCount(), 100);
    EXPECT_EQ(row(topRow()), reading);
}

TEST_F(LogTabTest, SelectionStaysWithItsLineWhenOlderLinesGo) {
    facility.settings().maxLines = 10;
    log(0, 10);
    drain();
    view.clickLine(6, Qt::NoModifier);
    log(10, 13);
    drain();
    EXPECT_EQ(view.selectedText(), "line 6\r\n");
}

// The first menu action copies and is disabled while the log is empty; the second clears it. Ctrl
// adds a single line to the selection, and Shift selects a range from the last click.
TEST_F(LogTabTest, CopyPutsSelectedLinesInViewOrderWithCrLf) {
    facility.settings().maxLines = 100;
    view.menu()->actions();
    view.prepareMenu();
    EXPECT_FALSE(view.menu()->actions()[0]->isEnabled());  // nothing to copy
    log(0, 5);
    drain();
    view.prepareMenu();
    EXPECT_TRUE(view.menu()->actions()[0]->isEnabled());
    view.clickLine(3, Qt::NoModifier);
    view.clickLine(1, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), "line 1\r\nline 3\r\n");
    view.clickLine(4, Qt::ShiftModifier);  // from the last click (line 1) on
    EXPECT_EQ(view.selectedText(), "line 1\r\nline 2\r\nline 3\r\nline 4\r\n");
    view.clickLine(0, Qt::NoModifier);
    EXPECT_EQ(view.selectedText(), "line 0\r\n");
    view.menu()->actions()[1]->trigger();  // Clear
    EXPECT_EQ(view.model()->rowCount(), 0);
}
