#include <gtest/gtest.h>

#include <cstring>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "queue/DownloadHistory.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

struct HistoryTest : ::testing::Test {
    void SetUp() override { LogQueue::instance().takeAll(); }
    TempDir dir;
};
}  // namespace

TEST_F(HistoryTest, FileLayoutIsHeaderThenEntriesInKeyOrder) {
    DownloadHistory h;
    EXPECT_TRUE(h.addOrRefresh(0x30, 40000.5));
    EXPECT_TRUE(h.addOrRefresh(0xFFFFFFF0u, 40001.25));
    EXPECT_TRUE(h.addOrRefresh(0x10, 40002.0));
    ASSERT_TRUE(h.save(dir / "dhistory.vex"));
    const std::string expected = std::string("Ver\0", 4) + le32(0x10) + f64(40002.0) + le32(0x30) + f64(40000.5) +
                                 le32(0xFFFFFFF0u) + f64(40001.25);
    EXPECT_EQ(test::readFile(dir / "dhistory.vex"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "dhistory.vex.tmp"));

    DownloadHistory back;
    back.load(dir / "dhistory.vex");
    EXPECT_EQ(back.entries(), h.entries());
}

TEST_F(HistoryTest, EmptyHistorySavesHeaderOnlyAndLoadsEmpty) {
    DownloadHistory h;
    ASSERT_TRUE(h.save(dir / "h.vex"));
    EXPECT_EQ(test::readFile(dir / "h.vex"), std::string("Ver\0", 4));
    DownloadHistory back;
    back.addOrRefresh(7, 1.0);
    back.clear();
    back.load(dir / "h.vex");
    EXPECT_EQ(back.count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "h.vex"));
}

TEST_F(HistoryTest, CompletingTwiceKeepsOneEntryWithTheLaterTime) {
    DownloadHistory h;
    EXPECT_TRUE(h.addOrRefresh(42, 100.0));
    EXPECT_FALSE(h.addOrRefresh(42, 105.5));
    EXPECT_EQ(h.count(), 1u);
    EXPECT_DOUBLE_EQ(h.stamp(42), 105.5);
    EXPECT_DOUBLE_EQ(h.stamp(43), 0.0);
}

TEST_F(HistoryTest, DuplicateKeysInFileKeepTheFirst) {
    test::writeFile(dir / "h.vex", std::string("Ver\0", 4) + le32(5) + f64(10.0) + le32(5) + f64(20.0) + le32(6) + f64(30.0));
    DownloadHistory h;
    h.load(dir / "h.vex");
    EXPECT_EQ(h.count(), 2u);
    EXPECT_DOUBLE_EQ(h.stamp(5), 10.0);
    EXPECT_DOUBLE_EQ(h.stamp(6), 30.0);
}

TEST_F(HistoryTest, TruncatedLastEntryKeepsEarlierEntries) {
    test::writeFile(dir / "h.vex", std::string("Ver\0", 4) + le32(1) + f64(10.0) + le32(2) + f64(20.0).substr(0, 5));
    DownloadHistory h;
    h.load(dir / "h.vex");
    EXPECT_EQ(h.count(), 1u);
    EXPECT_TRUE(h.contains(1));
    EXPECT_FALSE(h.contains(2));
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogError);
}

TEST_F(HistoryTest, MissingFileLoadsNothingSilently) {
    DownloadHistory h;
    h.load(dir / "absent.vex");
    EXPECT_EQ(h.count(), 0u);
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(HistoryTest, ForeignFileIsKeptAsideNotOverwritten) {
    struct Case {
        std::string content;
    };
    for (const Case& c : {Case{"garbage data here"}, Case{"Ve"}, Case{std::string("XYZ\0", 4) + le32(1) + f64(2.0)}}) {
        TempDir d;
        test::writeFile(d / "dhistory.vex", c.content);
        DownloadHistory h;
        h.load(d / "dhistory.vex");
        EXPECT_EQ(h.count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(d / "dhistory.vex"));
        EXPECT_EQ(test::readFile(d / "dhistory.vex.bad"), c.content);
        auto lines = LogQueue::instance().takeAll();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogError);
        EXPECT_NE(lines[0].text.find("dhistory.vex.bad"), std::string::npos);
        // The next save writes a fresh file beside the kept one.
        h.addOrRefresh(9, 1.0);
        ASSERT_TRUE(h.save(d / "dhistory.vex"));
        EXPECT_EQ(test::readFile(d / "dhistory.vex.bad"), c.content);
    }
}

TEST_F(HistoryTest, PruneRemovesEntriesAtOrBeforeTheCutoff) {
    const TDateTime now = 45000.5;
    const int days = 10;
    DownloadHistory h;
    h.addOrRefresh(1, now - 10);          // exactly DownloadHistoryDays old
    h.addOrRefresh(2, now - 10.0001);     // older
    h.addOrRefresh(3, now - 9.999);       // younger
    h.addOrRefresh(4, now);
    EXPECT_EQ(h.prune(DownloadHistory::cutoffFor(days, now)), 2u);
    EXPECT_FALSE(h.contains(1));
    EXPECT_FALSE(h.contains(2));
    EXPECT_TRUE(h.contains(3));
    EXPECT_TRUE(h.contains(4));
    EXPECT_EQ(h.count(), 2u);
    EXPECT_EQ(h.prune(DownloadHistory::cutoffFor(days, now)), 0u);
}

TEST_F(HistoryTest, ZeroDaysEmptiesHistoryAndDisablesTheImportCheck) {
    const TDateTime now = 45000.5;
    DownloadHistory h;
    h.addOrRefresh(1, now - 400);
    h.addOrRefresh(2, now);
    EXPECT_TRUE(h.wasDownloaded(2, 7));
    EXPECT_FALSE(h.wasDownloaded(2, 0));
    EXPECT_FALSE(h.wasDownloaded(3, 7));
    EXPECT_EQ(h.prune(DownloadHistory::cutoffFor(0, now)), 2u);
    EXPECT_EQ(h.count(), 0u);
}

TEST_F(HistoryTest, FailedSaveKeepsThePreviousFile) {
    DownloadHistory h;
    h.addOrRefresh(1, 2.0);
    ASSERT_TRUE(h.save(dir / "h.vex"));
    const std::string before = test::readFile(dir / "h.vex");
    std::filesystem::create_directory(dir / "h.vex.tmp");  // the temp name is taken by a folder
    std::filesystem::create_directory(dir / "h.vex.tmp" / "x");
    h.addOrRefresh(2, 3.0);
    EXPECT_FALSE(h.save(dir / "h.vex"));
    EXPECT_EQ(test::readFile(dir / "h.vex"), before);
}
