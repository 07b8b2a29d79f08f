/*
 * Exercises the download history, a TDownlist of 32-bit keys and time stamps. saveDownloadHistory
 * writes it as a four-byte header plus 12-byte records in ascending key order, loadDownloadHistory
 * reads it back, and pruneDownloadHistory trims it by age. The header-only, duplicate, truncated,
 * missing and foreign file cases pin down how loading reacts to each, including what it logs and
 * where it moves a file it cannot read. The last tests connect the history to the queue: an NZB
 * import marks files whose key is stored, and Queue::fileDecoded records finished files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/BinaryFile.h"
#include "base/Log.h"
#include "config/Options.h"
#include "queue/Downlist.h"
#include "queue/DownloadHistory.h"
#include "queue/MakeKey.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

namespace {
// Little-endian bytes of v, lowest first, so 0x30 becomes 30 00 00 00, which is how keys are
// expected on disk.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
// The double's raw in-memory bytes, so the layout test expects stamps stored exactly as the host
// holds them.
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

struct HistoryTest : ::testing::Test {
    // Draining the log first means each test's log assertions see only the lines it caused.
    void SetUp() override { LogQueue::instance().takeAll(); }
    TempDir dir;
};
}  // namespace

TEST_F(HistoryTest, FileLayoutIsHeaderThenEntriesInKeyOrder) {
    TDownlist h;
    // Keys go in unsorted. 0xFFFFFFF0 must land last in the file, so keys are ordered as unsigned
    // values; compared as signed ints it would come first. Three records make a file of 4 + 3×12 =
    // 40 bytes.
    EXPECT_TRUE(h.addOrRefresh(0x30, 40000.5));
    EXPECT_TRUE(h.addOrRefresh(0xFFFFFFF0u, 40001.25));
    EXPECT_TRUE(h.addOrRefresh(0x10, 40002.0));
    ASSERT_TRUE(saveDownloadHistory(h, dir / "dhistory.vex"));
    const std::string expected = std::string("Ver\0", 4) + le32(0x10) + f64(40002.0) + le32(0x30) + f64(40000.5) +
                                 le32(0xFFFFFFF0u) + f64(40001.25);
    EXPECT_EQ(test::readFile(dir / "dhistory.vex"), expected);
    // Saving goes through a .tmp file, which must be gone once the save succeeds.
    EXPECT_FALSE(std::filesystem::exists(dir / "dhistory.vex.tmp"));

    TDownlist back;
    loadDownloadHistory(back, dir / "dhistory.vex");
    EXPECT_EQ(back.count(), 3u);
    for (std::uint32_t k : {0x10u, 0x30u, 0xFFFFFFF0u}) EXPECT_DOUBLE_EQ(back.stamp(k), h.stamp(k)) << k;
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(HistoryTest, EmptyHistorySavesHeaderOnlyAndLoadsEmpty) {
    TDownlist h;
    ASSERT_TRUE(saveDownloadHistory(h, dir / "h.vex"));
    EXPECT_EQ(test::readFile(dir / "h.vex"), std::string("Ver\0", 4));
    TDownlist back;
    loadDownloadHistory(back, dir / "h.vex");
    EXPECT_EQ(back.count(), 0u);
    // A valid empty history file is left in place, unlike an unreadable one.
    EXPECT_TRUE(std::filesystem::exists(dir / "h.vex"));
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(HistoryTest, DuplicateKeysInFileKeepTheFirst) {
    // Key 5 appears twice. The stamp 10.0, read first, wins and the later 20.0 is dropped.
    test::writeFile(dir / "h.vex", std::string("Ver\0", 4) + le32(5) + f64(10.0) + le32(5) + f64(20.0) + le32(6) + f64(30.0));
    TDownlist h;
    loadDownloadHistory(h, dir / "h.vex");
    EXPECT_EQ(h.count(), 2u);
    EXPECT_DOUBLE_EQ(h.stamp(5), 10.0);
    EXPECT_DOUBLE_EQ(h.stamp(6), 30.0);
}

TEST_F(HistoryTest, TruncatedLastEntryKeepsEarlierEntries) {
    // The second record has its key but only 5 of its 8 stamp bytes, so loading keeps entry 1,
    // drops entry 2 and logs one error.
    test::writeFile(dir / "h.vex", std::string("Ver\0", 4) + le32(1) + f64(10.0) + le32(2) + f64(20.0).substr(0, 5));
    TDownlist h;
    loadDownloadHistory(h, dir / "h.vex");
    EXPECT_EQ(h.count(), 1u);
    EXPECT_TRUE(h.contains(1));
    EXPECT_FALSE(h.contains(2));
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogError);
}

TEST_F(HistoryTest, MissingFileLoadsNothingSilently) {
    TDownlist h;
    // A missing file is not an error: the return is not negative and nothing is logged.
    EXPECT_GE(loadDownloadHistory(h, dir / "absent.vex"), 0);
    EXPECT_EQ(h.count(), 0u);
    EXPECT_TRUE(LogQueue::instance().takeAll().empty());
}

TEST_F(HistoryTest, ForeignFileIsKeptAsideNotOverwritten) {
    // Each content fails the header check, either too short for the four header bytes or four
    // bytes that differ from it. Loading must rename the file to .bad, log one error naming it and
    // leave the history empty.
    const std::string cases[] = {"garbage data here", "Ve", "Ver", std::string("XYZ\0", 4) + le32(1) + f64(2.0)};
    for (const std::string& content : cases) {
        TempDir d;
        test::writeFile(d / "dhistory.vex", content);
        TDownlist h;
        loadDownloadHistory(h, d / "dhistory.vex");
        EXPECT_EQ(h.count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(d / "dhistory.vex")) << content;
        EXPECT_EQ(test::readFile(d / "dhistory.vex.bad"), content);
        auto lines = LogQueue::instance().takeAll();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LogError);
        EXPECT_NE(lines[0].text.find("dhistory.vex.bad"), std::string::npos);
        // The next save writes a fresh file beside the kept one.
        h.addOrRefresh(9, 1.0);
        ASSERT_TRUE(saveDownloadHistory(h, d / "dhistory.vex"));
        EXPECT_EQ(test::readFile(d / "dhistory.vex.bad"), content);
    }
}

TEST_F(HistoryTest, PruneRemovesEntriesAtOrBeforeTheCutoffAndLogsTheCount) {
    // The cutoff is now minus the days: 45000.5 − 10 = 44990.5. Entry 1 sits exactly on it and is
    // removed, so removal is at-or-before, while entry 3 at 44990.501 stays.
    const TDateTime now = 45000.5;
    TDownlist h;
    h.addOrRefresh(1, now - 10);       // exactly DownloadHistoryDays old
    h.addOrRefresh(2, now - 10.0001);  // older
    h.addOrRefresh(3, now - 9.999);    // younger
    h.addOrRefresh(4, now);
    EXPECT_EQ(pruneDownloadHistory(h, 10, now), 2u);
    EXPECT_FALSE(h.contains(1));
    EXPECT_FALSE(h.contains(2));
    EXPECT_TRUE(h.contains(3));
    EXPECT_TRUE(h.contains(4));
    EXPECT_EQ(h.count(), 2u);
    auto lines = LogQueue::instance().takeAll();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].detail);
    EXPECT_NE(lines[0].text.find("] [Main] 2 outdated items removed from download history list in "), std::string::npos);
    EXPECT_TRUE(lines[0].text.ends_with("ms."));
    // Nothing is left to remove on a second pass.
    EXPECT_EQ(pruneDownloadHistory(h, 10, now), 0u);
}

TEST_F(HistoryTest, ZeroDaysEmptiesTheHistory) {
    const TDateTime now = 45000.5;
    TDownlist h;
    h.addOrRefresh(1, now - 400);
    h.addOrRefresh(2, now);
    // With 0 days the cutoff is now itself, so even the entry stamped now goes.
    EXPECT_EQ(pruneDownloadHistory(h, 0, now), 2u);
    EXPECT_EQ(h.count(), 0u);
}

TEST_F(HistoryTest, ImportFindsFilesOfTheLoadedHistory) {
    // A file finished earlier (its key stored in the history file) is met again in an
    // NZB: the import marks it, in any case of its subject, only while the history is on.
    TDownlist stored;
    stored.addOrRefresh(fileKey("Some.Movie.part01.rar yEnc", 2), 45000.0);
    ASSERT_TRUE(saveDownloadHistory(stored, dir / "dhistory.vex"));

    const std::string nzb =
        "<?xml version=\"1.0\"?><nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">"
        "<file poster=\"p\" date=\"1190000000\" subject=\"SOME.MOVIE.PART01.RAR yEnc (1/2)\"><groups><group>g</group></groups>"
        "<segments><segment bytes=\"5\" number=\"1\">a@x</segment><segment bytes=\"5\" number=\"2\">b@x</segment></segments></file>"
        "<file poster=\"p\" date=\"1190000000\" subject=\"Some.Movie.part02.rar yEnc (1/2)\"><groups><group>g</group></groups>"
        "<segments><segment bytes=\"5\" number=\"1\">c@x</segment><segment bytes=\"5\" number=\"2\">d@x</segment></segments></file>"
        "</nzb>";
    struct Case {
        int days;
        bool pausedOption;
        bool marked;
        bool paused;
    };
    // Each case reloads the saved file into a fresh Queue. With 30 days the part01 file is marked,
    // and it is paused only if the paused option is on. With 0 days it is neither, even though the
    // key was loaded.
    for (const Case& c : {Case{30, false, true, false}, Case{30, true, true, true}, Case{0, true, false, false}}) {
        Queue q;
        loadDownloadHistory(q.Downlist, dir / "dhistory.vex");
        ASSERT_EQ(q.Downlist.count(), 1u);
        TOptions opt;
        opt.DownloadHistoryDays = c.days;
        opt.ImportAlreadyDownloadedAsPaused = c.pausedOption;
        ParsedNzb parsed = NzbReader::parse(nzb);
        ImportRequest r{"Post", "/x/Post.nzb", "", "", "/dl", "/ex"};
        QueueEntry* coll = NzbCollectionBuilder(q, opt).build(r, parsed).collection;
        ASSERT_NE(coll, nullptr);
        ASSERT_EQ(coll->Children.size(), 2u);
        for (const auto& f : coll->Children) {
            const bool part01 = f->Name.find("PART01") != std::string::npos;
            EXPECT_EQ(f->InHistory, part01 && c.marked) << f->Name << " days " << c.days;
            EXPECT_EQ(f->Status == FilePaused, part01 && c.paused) << f->Name << " days " << c.days;
        }
    }
}

TEST_F(HistoryTest, FailedSaveKeepsThePreviousFile) {
    TDownlist h;
    h.addOrRefresh(1, 2.0);
    ASSERT_TRUE(saveDownloadHistory(h, dir / "h.vex"));
    const std::string before = test::readFile(dir / "h.vex");
    // A non-empty folder at the temp path makes the write fail. The save must return false and
    // leave the earlier file byte for byte.
    std::filesystem::create_directories(dir / "h.vex.tmp" / "x");  // the temp name is taken by a folder
    h.addOrRefresh(2, 3.0);
    EXPECT_FALSE(saveDownloadHistory(h, dir / "h.vex"));
    EXPECT_EQ(test::readFile(dir / "h.vex"), before);
}

TEST_F(HistoryTest, CompletingTheSameFileTwiceKeepsOneEntryWithTheLaterTime) {
    Queue q;
    auto c = std::make_unique<QueueEntry>();
    QueueEntry* coll = q.insertCollection(std::move(c));
    auto addFile = [&] {
        auto f = std::make_unique<QueueEntry>();
        f->Name = "same.rar yEnc";
        f->initSegments(1);
        f->Key = fileKey(f->Name, 1);
        f->FileBytes = 1;
        QueueEntry* raw = q.insertFile(coll, std::move(f));
        // Registers the file in Queuelist under its key, next to its place in the collection tree.
        q.Queuelist.addEntry(raw->Key, raw);
        return raw;
    };
    QueueEntry* first = addFile();
    // Both files have the same name and one segment, hence the same key. Decoding each adds that
    // key, and the refresh must leave one entry with the later stamp, 45001.5.
    QueueEntry* second = addFile();
    q.fileDecoded(first, 30, 45000.0);
    q.fileDecoded(second, 30, 45001.5);
    ASSERT_TRUE(saveDownloadHistory(q.Downlist, dir / "dhistory.vex"));
    TDownlist back;
    loadDownloadHistory(back, dir / "dhistory.vex");
    EXPECT_EQ(back.count(), 1u);
    EXPECT_DOUBLE_EQ(back.stamp(fileKey("same.rar yEnc", 1)), 45001.5);
}
