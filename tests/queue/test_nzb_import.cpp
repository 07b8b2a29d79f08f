/*
 * Tests the NZB import from text to queue. NzbReader::parse turns a document into a ParsedNzb, and
 * NzbCollectionBuilder(q, opt).build turns that into a collection whose files are indexed in the
 * Queue. TImportnzbThread runs load, parse and build for files queued with AddtoNZBThread, then
 * moves, renames or deletes them. TOptions steer pausing, sorting, history, merging and placement,
 * and the Import fixture rechecks queue consistency after every import and at teardown. fileXml
 * and nzbXml assemble the documents, and logLines drains the log so each check sees only recent
 * lines.
 */
#include <gtest/gtest.h>

#include <source_location>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/QueueConsistency.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "queue/ImportnzbThread.h"
#include "queue/MakeKey.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbReader.h"
#include "queue/QueueFile.h"
#include "queue/Queue.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Number, bytes and id stay text, so a case can pass values that are not integers or are out of
// range.
struct Seg {
    std::string number, bytes, id;
};

// Subject and date are pasted in without escaping, so callers pass entity text such as &quot; or
// deliberately bad values. extra goes before the fixed group, and segments keep the order given.
std::string fileXml(const std::string& subject, const std::vector<Seg>& segs, const std::string& extra = "",
                    const std::string& date = "1700000000") {
    std::string x = "<file poster=\"joe &lt;j@x&gt;\" date=\"" + date + "\" subject=\"" + subject + "\">\n<groups>\n" + extra +
                    "<group>alt.binaries.test</group>\n</groups>\n<segments>\n";
    for (const auto& s : segs) x += "<segment bytes=\"" + s.bytes + "\" number=\"" + s.number + "\">" + s.id + "</segment>\n";
    return x + "</segments>\n</file>\n";
}

// The prolog can be swapped to declare another encoding. The head carries only a title meta, so
// documents built here have no password.
std::string nzbXml(const std::string& files, const std::string& prolog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") {
    return prolog + "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
                    "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n<head><meta type=\"title\">t</meta></head>\n" +
           files + "</nzb>\n";
}

// Takes every pending log line, which also clears the log for later checks.
std::vector<std::string> logLines() {
    std::vector<std::string> out;
    for (auto& n : LogQueue::instance().takeAll()) out.push_back(n.text);
    return out;
}

bool logged(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

class Import : public ::testing::Test {
protected:
    void SetUp() override { logLines(); }
    // Builds nothing when the text is not an NZB. The request's path is /x/<name>.nzb and its
    // folders are /dl/<name> and /ex/<name>. mode is passed through, and the queue is checked
    // right after the build.
    BuildResult import(const std::string& doc, const std::string& name = "Post", const std::string& mode = "") {
        ParsedNzb nzb = NzbReader::parse(doc);
        ImportRequest r{name, "/x/" + name + ".nzb", mode, "", "/dl/" + name, "/ex/" + name};
        if (!nzb.isNzb) return {};
        BuildResult built = NzbCollectionBuilder(q, opt).build(r, nzb);
        expectConsistent();
        return built;
    }
    // Every total, count, percent and index agrees with a recount from the segments.
    void expectConsistent(std::source_location at = std::source_location::current()) {
        vexlo::test::expectQueueConsistent(q, at);
    }
    // Catches damage from direct queue calls made after the last import in a test.
    void TearDown() override { expectConsistent(); }
    Queue q;
    TOptions opt;
};

}  // namespace

TEST_F(Import, BuildsCollectionAndFiles) {
    opt.AutoUnrar = true;
    // With sorting off, the files keep the document's order.
    opt.SortNZBWhileImporting = false;
    // Big.File.rar lists segments 3 and 1 of three, plus an extra group before the fixed one. The
    // other file has escaped quotes in its subject.
    const std::string doc = nzbXml(fileXml("Big.File.rar (1/3)", {{"3", "300", "c@x"}, {"1", "100", "a@x"}}, "<group>alt.first</group>") +
                                   fileXml("&quot;Other&quot; file (1/1)", {{"1", "5000", "o@x"}}));
    const BuildResult r = import(doc);
    ASSERT_NE(r.collection, nullptr);
    EXPECT_EQ(r.files, 2u);
    QueueEntry* c = r.collection;
    EXPECT_EQ(c->Name, "Post");
    EXPECT_EQ(c->DownloadFolder, "/dl/Post");
    EXPECT_EQ(c->UnrarFolder, "/ex/Post");
    EXPECT_TRUE(c->Unrar);
    EXPECT_EQ(c->Status, CollectionActive);
    EXPECT_EQ(c->Id.size(), 32u);
    ASSERT_EQ(c->Children.size(), 2u);
    QueueEntry* f = c->Children[0].get();
    EXPECT_EQ(f->Name, "Big.File.rar");
    EXPECT_EQ(f->segmentCount(), 3u);
    EXPECT_EQ(f->SegmentsPresent, 2);
    EXPECT_TRUE(f->Incomplete);
    // Segment 2 is missing, so the states read 101, 2 of 3 segments are present, and FileBytes is
    // 100 + 300 = 400.
    EXPECT_EQ(f->PartsText, "2/3");
    EXPECT_EQ(f->FileBytes, 400);
    // Of the two groups listed, the one named last is kept.
    EXPECT_EQ(f->Group, "alt.binaries.test");
    EXPECT_EQ(f->Poster, "joe <j@x>");
    EXPECT_EQ(f->MessageIds[0], "a@x");
    EXPECT_TRUE(f->MessageIds.isEmpty(1));
    EXPECT_EQ(f->MessageIds[2], "c@x");
    EXPECT_EQ(std::string(f->SegmentStates.begin(), f->SegmentStates.end()), "101");
    EXPECT_EQ(f->SegmentSizes[2], 300u);
    // A missing segment still gets size 1.
    EXPECT_EQ(f->SegmentSizes[1], 1u);
    // The key comes from the lowercased name without its counter, followed by the segment total 3.
    EXPECT_EQ(f->Key, MakeKey("big.file.rar3"));
    EXPECT_EQ(f->Id.size(), 32u);
    EXPECT_EQ(q.findFileById(f->Id), f);
    EXPECT_EQ(q.Queuelist.first(f->Key), f);
    EXPECT_NEAR(f->PostDate, unixToLocalDateTime(1700000000), 1e-9);
    EXPECT_EQ(c->Children[1]->Name, "\"Other\" file");
    // 5400 = 400 + 5000, shown as 5 KB. PartsText 2f has no paused part; compare 4f/1p in the sort
    // test.
    EXPECT_EQ(c->RemainingBytes, 5400);
    EXPECT_EQ(c->TotalBytes, 5400);
    EXPECT_EQ(c->SizeText, "5 KB");
    EXPECT_EQ(c->PartsText, "2f");
    EXPECT_EQ(q.QueueRemainingBytes, 5400);
    EXPECT_FALSE(q.QueueExhausted);
    EXPECT_TRUE(logged(logLines(), " [NZB] /x/Post.nzb imported - 2 files"));
}

TEST_F(Import, SegmentNumberRules) {
    // Each case is one file. Out-of-range numbers, even 99999999999, are dropped without error,
    // and a repeated number keeps its first segment. A subject without (n/m) counts as one
    // segment, so number 2 is dropped, and an id of blanks adds no segment.
    struct Case {
        const char* what;
        std::string subject;
        std::vector<Seg> segs;
        const char* states;
        std::int64_t fileBytes;
        std::string firstId;
    } cases[] = {
        {"zero, negative and too high are ignored", "a (1/2)", {{"0", "10", "z@x"}, {"-1", "10", "n@x"}, {"3", "10", "h@x"}, {"2", "10", "ok@x"}}, "01", 10, ""},
        {"repeated keeps the first", "b (1/2)", {{"1", "10", "first@x"}, {"1", "20", "second@x"}}, "10", 10, "first@x"},
        {"no counter uses only segment 1", "c.bin", {{"2", "10", "two@x"}, {"1", "7", "one@x"}}, "1", 7, "one@x"},
        {"bytes 0 counts as size 1 and sum 0", "d (1/1)", {{"1", "0", "z@x"}}, "1", 1, "z@x"},
        {"huge number is ignored", "e (1/1)", {{"99999999999", "1", "h@x"}, {"1", "5", "ok@x"}}, "1", 5, "ok@x"},
        {"empty id is not a segment", "f (1/1)", {{"1", "5", "  "}}, "0", 1, ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // A fresh queue per case keeps an earlier case's key from making this file a duplicate.
        Queue fresh;
        ParsedNzb nzb = NzbReader::parse(nzbXml(fileXml(tc.subject, tc.segs)));
        ASSERT_FALSE(nzb.failed()) << nzb.error;
        ImportRequest r{"n", "/x/n.nzb", "", "", "", ""};
        BuildResult b = NzbCollectionBuilder(fresh, opt).build(r, nzb);
        ASSERT_NE(b.collection, nullptr);
        const QueueEntry* f = b.collection->Children[0].get();
        EXPECT_EQ(std::string(f->SegmentStates.begin(), f->SegmentStates.end()), tc.states);
        EXPECT_EQ(f->FileBytes, tc.fileBytes);
        EXPECT_EQ(f->MessageIds[0], tc.firstId);
        // A file with no present segment must have no Id.
        if (f->SegmentsPresent == 0) EXPECT_TRUE(f->Id.empty());
    }
}

TEST_F(Import, DuplicateKeysKeepTheFirst) {
    // The second subject differs only in letter case and a doubled blank, and both give the same
    // key.
    const std::string doc = nzbXml(fileXml("same (1/1)", {{"1", "100", "a@x"}}) + fileXml("SAME  (1/1)", {{"1", "900", "b@x"}}));
    const BuildResult r = import(doc);
    ASSERT_NE(r.collection, nullptr);
    // files counts both files read, while only the first, with its 100 bytes and id a@x, is kept.
    EXPECT_EQ(r.files, 2u);
    ASSERT_EQ(r.collection->Children.size(), 1u);
    EXPECT_EQ(r.collection->Children[0]->MessageIds[0], "a@x");
    EXPECT_EQ(r.collection->RemainingBytes, 100);
    EXPECT_EQ(q.Queuelist.entries(r.collection->Children[0]->Key)->size(), 1u);
    expectConsistent();
}

// A file whose key is already in the collection is dropped whatever the pause
// rules made of it or of the first one; the totals count only the first.
TEST_F(Import, DuplicatesPausedOrNotLeaveTotalsConsistent) {
    struct Case {
        const char* first;
        const char* second;
        const char* mode;
        std::int64_t remaining;
        std::int64_t queueRemaining;
    };
    const Case cases[] = {
        {"a.vol00+01.par2", "A.VOL00+01.PAR2", "", 0, 0},        // both paused on import
        {"a.vol00+01.par2", "a.vol00+01.par2", "p", 0, 0},       // and the collection paused too
        {"a.rar", "A.RAR", "p", 100, 0},                         // queued files, paused collection
        {"a.rar", "a . rar", "", 100, 100},                      // blanks do not make another key
    };
    // PausePar2RecoveryFiles makes the vol files arrive paused. The third case shows that a paused
    // collection keeps its own 100 remaining bytes out of the queue total. In no case do the
    // dropped second file's 900 bytes appear.
    opt.PausePar2RecoveryFiles = true;
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.first) + " / " + tc.second + " mode " + tc.mode);
        q.clear();
        const BuildResult r = import(nzbXml(fileXml(tc.first, {{"1", "100", "1@x"}}) + fileXml(tc.second, {{"1", "900", "2@x"}})),
                                     "Dup", tc.mode);
        ASSERT_NE(r.collection, nullptr);
        ASSERT_EQ(r.collection->Children.size(), 1u);
        EXPECT_EQ(r.collection->RemainingBytes, tc.remaining);
        EXPECT_EQ(q.QueueRemainingBytes, tc.queueRemaining);
        // Unpausing everything brings the counted bytes back exactly once.
        q.unpauseCollection(r.collection);
        q.unpauseFile(r.collection->Children[0].get());
        EXPECT_EQ(q.QueueRemainingBytes, 100);
        expectConsistent();
    }
}

TEST_F(Import, PauseRulesMoveAheadAndSort) {
    opt.MoveNFOFileAhead = true;
    // Wraps each name in escaped quotes, so the stored names keep the quote characters.
    auto q_ = [](const char* n) { return std::string("&quot;") + n + "&quot; (1/1)"; };
    const std::string doc = nzbXml(fileXml(q_("b.rar"), {{"1", "100", "1@x"}}) + fileXml(q_("a.vol00+01.par2"), {{"1", "50", "2@x"}}) +
                                   fileXml(q_("z.par2"), {{"1", "10", "3@x"}}) + fileXml(q_("y.nfo"), {{"1", "10", "4@x"}}) +
                                   fileXml(q_("a.rar"), {{"1", "100", "5@x"}}));
    const BuildResult r = import(doc);
    std::vector<std::string> names;
    for (const auto& f : r.collection->Children) names.push_back(f->Name);
    // Sorted, then the flagged files moved to the top in list order (the last moved ends first).
    EXPECT_EQ(names, (std::vector<std::string>{"\"y.nfo\"", "\"z.par2\"", "\"a.rar\"", "\"a.vol00+01.par2\"", "\"b.rar\""}));
    EXPECT_EQ(r.collection->Children[3]->Status, FilePaused);
    // 220 = 100 + 100 + 10 + 10, because the paused volume's 50 bytes are not counted as
    // remaining; this matches 4f/1p.
    EXPECT_EQ(r.collection->RemainingBytes, 220);
    EXPECT_EQ(r.collection->PartsText, "4f/1p");
    expectConsistent();
}

TEST_F(Import, HistoryMarksAndPauses) {
    opt.DownloadHistoryDays = 5;
    opt.ImportAlreadyDownloadedAsPaused = true;
    // old.rar with one segment gives this key, following the lowercased-name-plus-total form seen
    // in the first test.
    q.Downlist.addOrRefresh(MakeKey("old.rar1"), 45000);
    const BuildResult r = import(nzbXml(fileXml("old.rar", {{"1", "100", "1@x"}}) + fileXml("new.rar", {{"1", "100", "2@x"}})));
    const auto& kids = r.collection->Children;
    // old.rar ends up as the second child. It is marked and paused, so only new.rar's 100 bytes
    // remain.
    EXPECT_TRUE(kids[1]->InHistory);
    EXPECT_EQ(kids[1]->Status, FilePaused);
    EXPECT_FALSE(kids[0]->InHistory);
    EXPECT_EQ(r.collection->RemainingBytes, 100);
    opt.DownloadHistoryDays = 0;
    // With 0 days the same name is no longer marked.
    const BuildResult off = import(nzbXml(fileXml("old.rar", {{"1", "100", "3@x"}})), "Other");
    EXPECT_FALSE(off.collection->Children[0]->InHistory);
    expectConsistent();
}

TEST_F(Import, MergeIntoCollectionOfSameName) {
    // With MergeNZB on, a collection whose name matches apart from letter case receives the new
    // files at its end, and every total includes them.
    opt.MergeNZB = true;
    import(nzbXml(fileXml("one (1/1)", {{"1", "100", "1@x"}})), "Show");
    const BuildResult r = import(nzbXml(fileXml("two (1/1)", {{"1", "300", "2@x"}})), "SHOW");
    ASSERT_EQ(q.collectionCount(), 1u);
    EXPECT_EQ(r.collection, q.collectionAt(0));
    EXPECT_EQ(r.collection->Children.size(), 2u);
    EXPECT_EQ(r.collection->Children[1]->Name, "two");
    EXPECT_EQ(r.collection->RemainingBytes, 400);
    EXPECT_EQ(r.collection->TotalBytes, 400);
    EXPECT_EQ(q.QueueRemainingBytes, 400);
    opt.MergeNZB = false;
    import(nzbXml(fileXml("three (1/1)", {{"1", "1", "3@x"}})), "show");
    // With merging off, the same name starts a second collection.
    EXPECT_EQ(q.collectionCount(), 2u);
}

TEST_F(Import, FirstAndPausedModes) {
    import(nzbXml(fileXml("a", {{"1", "100", "1@x"}})), "A");
    // Mode fp puts B at the head and pauses it. The queue total keeps only A's 100 bytes, while
    // B's TotalBytes is 200.
    const BuildResult r = import(nzbXml(fileXml("b", {{"1", "200", "2@x"}})), "B", "fp");
    EXPECT_EQ(q.collectionAt(0), r.collection);
    EXPECT_EQ(r.collection->Status, CollectionPaused);
    EXPECT_EQ(q.QueueRemainingBytes, 100);
    EXPECT_EQ(r.collection->TotalBytes, 200);
    expectConsistent();
}

// Two imports of one document in quick succession, with merging off. The collections and the files
// must get different ids, and each file must still be found by its own id.
TEST_F(Import, SameNzbTwiceInOneSecondGetsDistinctIds) {
    opt.MergeNZB = false;
    const std::string doc = nzbXml(fileXml("same.rar (1/1)", {{"1", "100", "1@x"}}));
    const BuildResult a = import(doc, "Post", "f");
    const BuildResult b = import(doc, "Post", "f");
    ASSERT_NE(a.collection, b.collection);
    EXPECT_NE(a.collection->Id, b.collection->Id);
    const QueueEntry* fa = a.collection->Children[0].get();
    const QueueEntry* fb = b.collection->Children[0].get();
    EXPECT_NE(fa->Id, fb->Id);
    EXPECT_EQ(q.findFileById(fa->Id), fa);
    EXPECT_EQ(q.findFileById(fb->Id), fb);
}

TEST_F(Import, MessageIdsKeepTheirBlanks) {
    const BuildResult r = import(nzbXml(fileXml("a b.bin (1/2)", {{"1", "100", " a b@x "}, {"2", "100", "c\td@x"}})),
                                 "Post", "");
    ASSERT_NE(r.collection, nullptr);
    const QueueEntry* f = r.collection->Children[0].get();
    // Blanks at the ends of an id are trimmed, while inner blanks and tabs are kept.
    EXPECT_EQ(f->MessageIds[0], "a b@x");
    EXPECT_EQ(f->MessageIds[1], "c\td@x");
    EXPECT_EQ(f->WaitingSegments, 2);
}

TEST_F(Import, BadNumberStopsButKeepsWhatWasBuilt) {
    // The second file's second number, x2, is not an integer. The import must log the exception
    // and a failure and add no "imported" line. It keeps the first file and the second file's
    // valid segment, and never reaches the third file.
    const std::string doc = nzbXml(fileXml("good (1/1)", {{"1", "100", "1@x"}}) + fileXml("bad (1/2)", {{"1", "50", "2@x"}, {"x2", "50", "3@x"}}) +
                                   fileXml("never (1/1)", {{"1", "1", "4@x"}}));
    const BuildResult r = import(doc);
    const auto lines = logLines();
    EXPECT_TRUE(logged(lines, " [NZB] Exception 'x2' is not a valid integer value"));
    EXPECT_TRUE(logged(lines, "/x/Post.nzb import failed"));
    EXPECT_FALSE(logged(lines, "imported -"));
    ASSERT_NE(r.collection, nullptr);
    ASSERT_EQ(r.collection->Children.size(), 2u);
    const QueueEntry* bad = r.collection->Children[1].get();
    EXPECT_EQ(bad->SegmentsPresent, 1);
    EXPECT_EQ(bad->Id.size(), 32u);
    EXPECT_EQ(bad->FileBytes, 50);
    expectConsistent();
}

TEST_F(Import, LinksSearchRows) {
    struct Row : ExternalResultRow {
        const QueueEntry* shown = nullptr;
        int calls = 0;
        // Records the entry shown and counts calls; the comma operator does both in one statement.
        void showQueueState(const QueueEntry* f, bool) override { shown = f, ++calls; }
    } xpat, nlss;
    const std::uint32_t key = MakeKey("linked1");
    // Both rows hang on the key of "linked" with one segment, which the two imported files share
    // once lowercased.
    q.XpatList.addRow(key, &xpat);
    q.NlssList.addRow(key, &nlss);
    const BuildResult r = import(nzbXml(fileXml("Linked", {{"1", "1", "1@x"}}) + fileXml("linked", {{"1", "1", "2@x"}})));
    ASSERT_EQ(r.collection->Children.size(), 1u);
    const QueueEntry* f = r.collection->Children[0].get();
    EXPECT_EQ(f->XpatResult, &xpat);
    EXPECT_EQ(f->NlssResult, &nlss);
    EXPECT_EQ(xpat.shown, f);  // shows the kept entry after the duplicate went
    EXPECT_EQ(nlss.shown, f);
}

TEST_F(Import, HostileDocumentsGiveLogLinesAndStayConsistent) {
    // Four nested internal entities, ten copies per level, so &d; would expand to 10^4 = 10000
    // letters. The import must still succeed with one file while the group never holds the
    // entity's text.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE nzb [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<nzb><file subject=\"&d;&d;&d; (1/1)\" date=\"1\" poster=\"p\"><groups><group>&d;</group></groups><segments>"
        "<segment bytes=\"1\" number=\"1\">&d;</segment></segments></file></nzb>";
    const std::string longSubject(1 << 20, 'S');
    // invalidIds is how many message ids the parser rejected; it defaults to 0.
    struct Case {
        const char* what;
        std::string doc;
        const char* line;  // expected log text
        int invalidIds = 0;
    } cases[] = {
        {"entity bomb", bomb, "imported - 1 files"},
        {"2 GB bytes", nzbXml(fileXml("x (1/1)", {{"1", "2147483648", "1@x"}})), "Exception '2147483648' is not a valid integer value"},
        {"negative bytes", nzbXml(fileXml("x (1/1)", {{"1", "-5", "1@x"}})), "Exception '-5' is not a valid integer value"},
        {"huge total", nzbXml(fileXml("x (1/2000000000)", {{"1", "5", "1@x"}})), "Exception Too many segments (2000000000)"},
        {"1 MB subject", nzbXml(fileXml(longSubject, {{"1", "5", "1@x"}})), "imported - 1 files"},
        {"bad date", nzbXml(fileXml("x", {{"1", "5", "1@x"}}, "", "soon")), "Exception 'soon' is not a valid integer value"},
        {"id with CR LF", nzbXml(fileXml("x (1/1)", {{"1", "5", "a@x&#13;&#10;QUIT"}})), "imported - 1 files", 1},
        {"id with a lone CR", nzbXml(fileXml("x (1/1)", {{"1", "5", "a@x&#13;b"}})), "imported - 1 files", 1},
        {"id with blanks", nzbXml(fileXml("x (1/1)", {{"1", "5", "a b@x"}})), "imported - 1 files", 0},
        {"no file elements", nzbXml(""), "imported - 0 files"},
    };
    // 2147483648 is 2^31, one above the largest 32-bit int, so bytes must fit an int and be
    // non-negative. A total of 2000000000 is refused as too many segments. Ids holding CR or LF
    // count as invalid yet the file is still imported, while inner blanks are accepted.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        Queue fresh;
        ParsedNzb nzb = NzbReader::parse(tc.doc);
        // Every document here, however damaged, is still recognised as an NZB.
        ASSERT_TRUE(nzb.isNzb);
        EXPECT_EQ(nzb.invalidIds, tc.invalidIds);
        ImportRequest r{"n", "/x/n.nzb", "", "", "", ""};
        NzbCollectionBuilder(fresh, opt).build(r, nzb);
        EXPECT_TRUE(logged(logLines(), tc.line));
        for (const auto& c : fresh.collections())
            for (const auto& f : c->Children) {
                // Kept names stay under 2 MiB, groups hold no expanded entity text, and ids hold
                // no CR, LF or NUL.
                EXPECT_LT(f->Name.size(), 2u << 20);
                EXPECT_EQ(f->Group.find("aaaaaaaaaa"), std::string::npos);
                for (std::uint32_t i = 0; i < f->segmentCount(); ++i)
                    EXPECT_EQ(f->MessageIds[i].find_first_of(std::string_view("\r\n\0", 3)), std::string::npos);
            }
    }
}

TEST_F(Import, MutatedDocumentsNeverBreakTheQueue) {
    // The base has a three-segment a.rar, a par2, and a second a.rar entry that repeats the first
    // one's key.
    const std::string base = nzbXml(fileXml("a.rar (1/3)", {{"1", "100", "1@x"}, {"2", "200", "2@x"}, {"3", "300", "3@x"}}) +
                                    fileXml("b.par2 (1/1)", {{"1", "10", "4@x"}}) + fileXml("a.rar (1/3)", {{"2", "5", "5@x"}}));
    // A fixed seed makes the 500 mutated documents the same on every run.
    std::mt19937 rng(3);
    // Markup characters, digits, minus, blank, newline and the bytes 0x01 and 0xFF. The picks
    // below use sizeof bytes − 1, so the closing NUL is never chosen.
    const char bytes[] = "<>/\"'&;=0123456789- \n\x01\xff";
    for (int round = 0; round < 500; ++round) {
        std::string doc = base;
        // Each round makes 1 to 6 edits: overwrite one byte, erase up to 20 bytes, or insert one
        // byte.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
            const std::size_t at = rng() % doc.size();
            switch (rng() % 3) {
                case 0: doc[at] = bytes[rng() % (sizeof bytes - 1)]; break;
                case 1: doc.erase(at, 1 + rng() % 20); break;
                default: doc.insert(at, 1, bytes[rng() % (sizeof bytes - 1)]); break;
            }
        }
        import(doc, "M" + std::to_string(round % 7));
    }
    logLines();
    expectConsistent();
    std::size_t files = 0;
    // After all rounds, no collection may be empty and each file must still be findable by key.
    // Each file's waiting segments must equal its present ones, and at least one file must have
    // survived.
    for (const auto& c : q.collections()) {
        EXPECT_FALSE(c->Children.empty());
        for (const auto& f : c->Children) {
            ++files;
            EXPECT_EQ(q.Queuelist.first(f->Key) != nullptr, true);
            EXPECT_EQ(f->WaitingSegments, static_cast<std::uint32_t>(f->SegmentsPresent));
        }
    }
    EXPECT_GT(files, 0u);
}

TEST_F(Import, AScanAskedToStopEndsEarlyWithNothing) {
    // 100000 unclosed <a> elements give the reader a long scan before it reaches the file element.
    std::string doc = "<nzb>";
    for (int i = 0; i < 100000; ++i) doc += "<a>";
    int asked = 0;
    // The stop callback answers yes on its first call. The reader must quit right there, asked
    // once, with stopped set and no files.
    const ParsedNzb nzb = NzbReader::parse(doc + fileXml("x (1/1)", {{"1", "5", "1@x"}}) + "</nzb>", [&] {
        ++asked;
        return true;
    });
    EXPECT_TRUE(nzb.stopped);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(nzb.files.empty());
    // A callback that always answers no leaves stopped unset.
    EXPECT_FALSE(NzbReader::parse(nzbXml(fileXml("x (1/1)", {{"1", "5", "1@x"}})), [] { return false; }).stopped);
}

TEST_F(Import, NotNzbIsRejected) {
    std::string garbage(4096, '\0');
    // A fixed arithmetic byte pattern, the same on every run.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) % 256);
    // Empty text, arbitrary bytes, plain text and another markup language must all be refused.
    for (const std::string& doc : {std::string(), garbage, std::string("just some text, no markup"), std::string("<html><body>x</body></html>")})
        EXPECT_FALSE(NzbReader::parse(doc).isNzb);
}

TEST_F(Import, OtherEncodingIsConvertedToUtf8) {
    test::TempDir dir;
    // The document declares ISO-8859-1 and holds a one-byte letter. load must convert it so that
    // parse sees UTF-8, where that letter takes two bytes.
    const std::string latin = nzbXml(fileXml("K\xE4se (1/1)", {{"1", "5", "1@x"}}), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    test::writeFile(dir / "l.nzb", latin);
    std::string doc, error;
    ASSERT_TRUE(NzbReader::load(dir / "l.nzb", doc, error));
    ParsedNzb nzb = NzbReader::parse(doc);
    ASSERT_EQ(nzb.files.size(), 1u);
    EXPECT_EQ(nzb.files[0].entry->Name, "K\xC3\xA4se");
}

// ---- The import thread ----

class ImportThread : public ::testing::Test {
protected:
    void SetUp() override { logLines(); }
    // Writes a one-file NZB whose subject and id are built from the given text.
    void write(const std::string& name, const std::string& subject) {
        test::writeFile(dir / name, nzbXml(fileXml(subject, {{"1", "10", subject + "@x"}})));
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
    test::TempDir dir;
    Queue q;
    TOptions opt;
};

TEST_F(ImportThread, ServesRequestsInOrderAndFirstGoesFirst) {
    write("a.nzb", "a");
    write("b.nzb", "b");
    write("c.nzb", "c");
    TImportnzbThread t(q, opt);
    t.start();
    // Four requests are served in order. The missing one must be skipped without any log line
    // naming it, and C's f mode puts it ahead of A and B.
    t.AddtoNZBThread("A", path("a.nzb"), "", "", "", "");
    t.AddtoNZBThread("Missing", path("missing.nzb"), "", "", "", "");
    t.AddtoNZBThread("B", path("b.nzb"), "", "", "", "");
    t.AddtoNZBThread("C", path("c.nzb"), "f", "", "", "");
    // Waits at most ten seconds for the requests to drain.
    ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    ASSERT_EQ(q.collectionCount(), 3u);
    EXPECT_EQ(q.collectionAt(0)->Name, "C");
    EXPECT_EQ(q.collectionAt(1)->Name, "A");
    EXPECT_EQ(q.collectionAt(2)->Name, "B");
    const auto lines = logLines();
    EXPECT_FALSE(logged(lines, "missing.nzb"));
    EXPECT_TRUE(logged(lines, "a.nzb imported - 1 files"));
    t.terminate();
}

TEST_F(ImportThread, CountsTheCollectionsItBuiltOrMergedInto) {
    write("a.nzb", "a");
    write("a2.nzb", "a2");
    test::writeFile(dir / "text.nzb", "hello");
    opt.MergeNZB = true;
    TImportnzbThread t(q, opt);
    t.start();
    // imported() counts A when it is built and again when the second A merges into it. The missing
    // file and the plain-text one add nothing, so the count is 2 with only one collection.
    EXPECT_EQ(t.imported(), 0u);
    t.AddtoNZBThread("A", path("a.nzb"), "", "", "", "");
    t.AddtoNZBThread("Missing", path("missing.nzb"), "", "", "", "");
    t.AddtoNZBThread("Text", path("text.nzb"), "", "", "", "");
    t.AddtoNZBThread("A", path("a2.nzb"), "", "", "", "");  // merged into the first A
    ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(q.collectionCount(), 1u);
    EXPECT_EQ(t.imported(), 2u);
    t.terminate();
}

TEST_F(ImportThread, MovesRenamesAndDeletes) {
    // nzbdir already holds a.nzb and ax.nzb, so the moved file must land on axx.nzb without
    // overwriting either.
    fs::create_directory(dir / "nzbdir");
    test::writeFile(dir / "nzbdir" / "a.nzb", "old");
    test::writeFile(dir / "nzbdir" / "ax.nzb", "old");
    write("a.nzb", "a");
    opt.NZBDir = (dir / "nzbdir").string();
    {
        // Each thread ends when its block closes, before the file checks that follow.
        TImportnzbThread t(q, opt);
        t.start();
        t.AddtoNZBThread("A", path("a.nzb"), "", "1", "", "");
        ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    }
    EXPECT_TRUE(fs::exists(dir / "nzbdir" / "axx.nzb"));
    EXPECT_FALSE(fs::exists(dir / "a.nzb"));

    write("b.nzb", "b");
    opt.RenameNZBAfterImport = true;
    {
        TImportnzbThread t(q, opt);
        t.start();
        t.AddtoNZBThread("B", path("b.nzb"), "", "", "", "");
        ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    }
    // With RenameNZBAfterImport on, the source stays in its folder as IMPORTED_b.nzb.
    EXPECT_TRUE(fs::exists(dir / "IMPORTED_b.nzb"));

    write("c.nzb", "c");
    opt.DeleteNZBAfterImport = true;
    {
        TImportnzbThread t(q, opt);
        t.start();
        t.AddtoNZBThread("C", path("c.nzb"), "", "", "", "");
        ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    }
    // Deleting wins over renaming when both options are on: neither the file nor an IMPORTED_ copy
    // remains.
    EXPECT_FALSE(fs::exists(dir / "c.nzb"));
    EXPECT_FALSE(fs::exists(dir / "IMPORTED_c.nzb"));
    EXPECT_EQ(q.collectionCount(), 3u);
}

TEST_F(ImportThread, UnreadableAndForeignFilesFailWithLogLine) {
    test::writeFile(dir / "empty.nzb", "");
    test::writeFile(dir / "text.nzb", "hello");
    // An external entity must never be read.
    test::writeFile(dir / "secret.txt", "TOPSECRET");
    // Declares an external entity pointing at the file above and uses it in the poster, group and
    // id.
    test::writeFile(dir / "xxe.nzb", "<?xml version=\"1.0\"?><!DOCTYPE nzb [<!ENTITY x SYSTEM \"file://" + path("secret.txt") +
                                         "\">]><nzb><file subject=\"s\" date=\"1\" poster=\"&x;\"><groups><group>&x;</group></groups>"
                                         "<segments><segment bytes=\"1\" number=\"1\">&x;</segment></segments></file></nzb>");
    // Its only id carries an encoded line feed.
    test::writeFile(dir / "inject.nzb", nzbXml(fileXml("i (1/1)", {{"1", "5", "a@x&#10;QUIT"}})));
    TImportnzbThread t(q, opt);
    t.start();
    for (const char* n : {"empty.nzb", "text.nzb", "xxe.nzb", "inject.nzb"}) t.AddtoNZBThread(n, path(n), "", "", "", "");
    ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
    const auto lines = logLines();
    EXPECT_TRUE(logged(lines, "empty.nzb import failed"));
    EXPECT_TRUE(logged(lines, "text.nzb import failed"));
    EXPECT_TRUE(logged(lines, "inject.nzb: 1 segments with an invalid message-id ignored"));
    // The empty and plain-text files build nothing, leaving the collections from xxe.nzb and
    // inject.nzb. The first keeps the entity reference as literal text and never the file's
    // content.
    ASSERT_EQ(q.collectionCount(), 2u);
    const QueueEntry* f = q.collectionAt(0)->Children[0].get();
    EXPECT_EQ(f->Poster, "&x;");
    EXPECT_EQ(f->Group.find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(f->MessageIds[0], "&x;");
}

TEST_F(ImportThread, TerminateEndsIdleThread) {
    TImportnzbThread t(q, opt);
    t.start();
    t.terminate();
    // Polls finished() up to 200 times at 10 ms, about two seconds.
    for (int i = 0; i < 200 && !t.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(t.finished());
}

// ---- Archive passwords given with the NZB ----

TEST_F(Import, PasswordFromTheHeadBecomesTheCollectionsPassword) {
    // The password comes from a password meta in the head, matched in any letter case, trimmed and
    // unescaped. The first non-empty one wins, and metas outside the head or of another type give
    // none.
    const std::string file = fileXml("a (1/1)", {{"1", "10", "1@x"}});
    const std::string open = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    struct Case {
        const char* what;
        std::string doc;
        std::string want;
    };
    const Case cases[] = {
        {"head with title and password",
         open + "<head>\n  <meta type=\"title\">Show</meta>\n  <meta type=\"password\">s3cr&amp;t</meta>\n</head>\n" + file + "</nzb>",
         "s3cr&t"},
        {"type in other case, blanks around the text",
         open + "<head><meta type=\"PASSWORD\">\n   pw with blank  \n</meta></head>" + file + "</nzb>", "pw with blank"},
        {"the first of two",
         open + "<head><meta type=\"password\">one</meta><meta type=\"password\">two</meta></head>" + file + "</nzb>", "one"},
        {"an empty one then one with text",
         open + "<head><meta type=\"password\"/><meta type=\"password\">late</meta></head>" + file + "</nzb>", "late"},
        {"other metas only", nzbXml(file), ""},
        {"a meta inside a file is no head meta",
         open + "<file subject=\"b (1/1)\"><meta type=\"password\">no</meta><segments><segment bytes=\"1\" number=\"1\">2@x</segment></segments></file></nzb>",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name built from the collection count gives each case its own collection.
        const BuildResult r = import(c.doc, std::string("P") + std::to_string(q.collectionCount()));
        ASSERT_NE(r.collection, nullptr);
        EXPECT_EQ(r.collection->UnrarPassword, c.want);
    }
    // The password text must never reach the log.
    EXPECT_FALSE(logged(logLines(), "s3cr"));
}

TEST_F(ImportThread, PasswordGivenWithTheRequestWinsAndIsKeptInTheQueueFileUnlogged) {
    const std::string open = "<?xml version=\"1.0\"?>\n<nzb><head><meta type=\"password\">from-nzb</meta></head>";
    const std::string file = fileXml("a (1/1)", {{"1", "10", "1@x"}});
    test::writeFile(dir / "a.nzb", open + file + "</nzb>");
    test::writeFile(dir / "b.nzb", open + fileXml("b (1/1)", {{"1", "10", "2@x"}}) + "</nzb>");
    {
        TImportnzbThread t(q, opt);
        t.start();
        t.AddtoNZBThread("A", path("a.nzb"), "", "", "", "");
        // The seventh argument gives B a password that replaces the one in its head.
        t.AddtoNZBThread("B", path("b.nzb"), "", "", "", "", "given-pw");
        ASSERT_TRUE(t.waitIdle(std::chrono::seconds(10)));
        t.terminate();
    }
    ASSERT_EQ(q.collectionCount(), 2u);
    EXPECT_EQ(q.collectionAt(0)->UnrarPassword, "from-nzb");
    EXPECT_EQ(q.collectionAt(1)->UnrarPassword, "given-pw");
    for (const auto& l : logLines()) {
        EXPECT_EQ(l.find("from-nzb"), std::string::npos) << l;
        EXPECT_EQ(l.find("given-pw"), std::string::npos) << l;
    }
    // Saving and reloading the queue file keeps both passwords, and an empty keptAs is expected on
    // a normal load.
    ASSERT_TRUE(downloadtreeSave(q, dir.path(), "queue.vex"));
    Queue back;
    EXPECT_TRUE(downloadtreeLoad(back, dir / "queue.vex").keptAs.empty());
    ASSERT_EQ(back.collectionCount(), 2u);
    EXPECT_EQ(back.collectionAt(0)->UnrarPassword, "from-nzb");
    EXPECT_EQ(back.collectionAt(1)->UnrarPassword, "given-pw");
}
