/*
 * Checks the logging pipeline. logMsg queues lines in the process-wide LogQueue, and
 * LogFacility::Updatelog drains that queue. Updatelog passes lines to the attached LogView within
 * maxLines and into fileBuffer when file logging is on. Savelogbuffer appends that buffer to a
 * daily YYYYMMDD.log file in the facility's folder. The LogTest fixture empties the shared queue
 * before each test so earlier messages cannot leak in.
 */
#include <gtest/gtest.h>

#include "base/Log.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {
// Keeps every line handed to the view along with its level, so tests can check trimming, order and
// levels.
struct VectorView : LogView {
    std::vector<std::pair<std::string, int>> lines;
    int lineCount() const override { return static_cast<int>(lines.size()); }
    void removeOldest() override { lines.erase(lines.begin()); }
    void appendLine(const std::string& t, std::uint8_t l) override { lines.emplace_back(t, l); }
};

struct LogTest : ::testing::Test {
    // takeAll discards whatever earlier tests left in the singleton queue.
    void SetUp() override { LogQueue::instance().takeAll(); }
};
}  // namespace

TEST_F(LogTest, LineFormatCarriesTag) {
    std::string line = formatLogLine(LogTag::Main, "Download queue autosaved in 16ms", encodeDateTime(2007, 10, 3, 21, 14, 5));
    EXPECT_EQ(line.front(), '[');
    EXPECT_NE(line.find("] [Main] Download queue autosaved in 16ms"), std::string::npos);
    EXPECT_NE(line.find("21:14:05"), std::string::npos);
    // An empty message formats to an empty line with no timestamp or tag.
    EXPECT_EQ(formatLogLine(LogTag::Main, "", 0), "");
    EXPECT_EQ(LogTag::worker(7), " [T7] ");
}

TEST_F(LogTest, DetailLinesFollowDetailedLog) {
    TempDir dir;
    LogFacility f(dir / "log");
    VectorView v;
    f.setView(&v);
    // The fourth argument marks a detail line, which is dropped from both view and file while
    // detailedLog is off.
    logMsg(LogTag::Dec, "detail", LogNormal, true);
    logMsg(LogTag::Dec, "plain", LogError);
    f.Updatelog();
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(v.lines[0].second, LogError);
    EXPECT_EQ(f.fileBuffer().size(), 1u);
    f.settings().detailedLog = true;
    logMsg(LogTag::Dec, "detail", LogNormal, true);
    f.Updatelog();
    EXPECT_EQ(v.lines.size(), 2u);
}

TEST_F(LogTest, MaxLinesTrimsAndZeroDrops) {
    TempDir dir;
    LogFacility f(dir / "log");
    VectorView v;
    f.setView(&v);
    f.settings().maxLines = 1;
    // With maxLines 1 only the newest of the five lines stays in the view, while all five go to
    // the file buffer.
    for (int i = 0; i < 5; ++i) logMsg(LogTag::Main, "line " + std::to_string(i));
    f.Updatelog();
    ASSERT_EQ(v.lines.size(), 1u);
    EXPECT_NE(v.lines[0].first.find("line 4"), std::string::npos);
    // With maxLines 0 the line reaches neither the view nor the file buffer, yet it is still
    // drained from the queue.
    f.settings().maxLines = 0;
    logMsg(LogTag::Main, "dropped");
    f.Updatelog();
    EXPECT_EQ(v.lines.size(), 1u);
    EXPECT_EQ(f.fileBuffer().size(), 5u);
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(LogTest, LinesDrainedBeforeTheViewReachItWithTheirLevels) {
    TempDir dir;
    LogFacility f(dir / "log");
    f.settings().logToFile = false;
    f.settings().maxLines = 2;
    logMsg(LogTag::Main, "dropped by the line limit");
    logMsg(LogTag::Main, "started.", LogHighlight);
    logMsg(LogTag::Main, "");
    logMsg(LogTag::Main, "no PAR2 tool", LogError);
    // No view is attached yet, so shown lines are held. The empty message is never shown, which
    // leaves three lines, and the limit of 2 keeps the last two.
    f.Updatelog();
    EXPECT_TRUE(f.fileBuffer().empty());
    VectorView v;
    v.lines.emplace_back("older", LogNormal);
    f.setView(&v);
    // Attaching the view trims it to maxLines as well, so the existing "older" line is removed.
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_NE(v.lines[0].first.find("started."), std::string::npos);
    EXPECT_EQ(v.lines[0].second, LogHighlight);
    EXPECT_NE(v.lines[1].first.find("no PAR2 tool"), std::string::npos);
    EXPECT_EQ(v.lines[1].second, LogError);
    // Handed over once: a second view starts empty.
    VectorView second;
    f.setView(&second);
    EXPECT_TRUE(second.lines.empty());
}

TEST_F(LogTest, EmptyMessageWritesEmptyFileLine) {
    TempDir dir;
    LogFacility f(dir / "log");
    VectorView v;
    f.setView(&v);
    logMsg(LogTag::Main, "");
    f.Updatelog();
    // An empty message is not shown but is written to the file as an empty line.
    EXPECT_TRUE(v.lines.empty());
    ASSERT_EQ(f.fileBuffer().size(), 1u);
    EXPECT_EQ(f.fileBuffer()[0], "");
}

TEST_F(LogTest, DailyFileCleanupAndMidnight) {
    TempDir dir;
    auto folder = dir / "log";
    std::filesystem::create_directories(folder);
    for (const char* n : {"20071002.log", "20071003.log", "notadate.log", "20071399.log"}) test::writeFile(folder / n, "x");
    LogFacility f(folder);
    const auto day = static_cast<std::int64_t>(encodeDateTime(2007, 10, 10));
    // With 7 days kept on 2007-10-10, the file from 8 days earlier is deleted and the one from
    // exactly 7 days earlier stays. Names that are not valid dates are left alone.
    f.ChangeDayLogCleanup(7, day);
    EXPECT_FALSE(std::filesystem::exists(folder / "20071002.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "20071003.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notadate.log"));
    EXPECT_TRUE(std::filesystem::exists(folder / "20071399.log"));
    EXPECT_EQ(f.currentFile().filename(), "20071010.log");

    // Lines buffered before midnight land in the next day's file.
    logMsg(LogTag::Main, "late line");
    f.Updatelog();
    // Moving today forward makes the save write the buffered line into the new day's file, ended
    // with CR LF.
    f.setTodayOverride(day + 1);
    ASSERT_TRUE(f.Savelogbuffer());
    EXPECT_NE(test::readFile(folder / "20071011.log").find("late line\r\n"), std::string::npos);
    EXPECT_TRUE(f.fileBuffer().empty());
}

TEST_F(LogTest, MissingFolderIsCreatedAndFailureLogged) {
    TempDir dir;
    // Both missing folder levels are created on the first save.
    LogFacility f(dir / "a" / "log");
    f.setTodayOverride(static_cast<std::int64_t>(encodeDateTime(2020, 1, 1)));
    logMsg(LogTag::Main, "x");
    f.Updatelog();
    EXPECT_TRUE(f.Savelogbuffer());
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "log" / "20200101.log"));

    test::writeFile(dir / "file", "");
    // The parent path is a regular file, so the folder cannot be created. The save fails and
    // queues one error line at LogError.
    LogFacility bad(dir / "file" / "log");
    bad.setTodayOverride(100);
    logMsg(LogTag::Main, "y");
    bad.Updatelog();
    EXPECT_FALSE(bad.Savelogbuffer());
    auto nodes = LogQueue::instance().takeAll();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_NE(nodes[0].text.find("Error while writing log file"), std::string::npos);
    EXPECT_EQ(nodes[0].level, LogError);
}
