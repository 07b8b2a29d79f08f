// The NL SS result list: grouping into collections, filters, queue links,
// message ids, queue entries and NZB export.
#include <gtest/gtest.h>

#include "base/Strings.h"
#include "config/Options.h"
#include "queue/MakeKey.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"
#include "search/nlss/NlssImport.h"
#include "search/nlss/NlssResults.h"
#include "support/TestSupport.h"

namespace vexlo {
namespace {

// Builds a row the way a parsed result line would fill it, with defaults of 1000 bytes, 2 of 2
// parts and service time 1'700'000'000, a fixed group and poster, and extraKey "k" plus the id;
// each test passes only the fields it checks.
NlssRow result(const std::string& id, const std::string& subject, std::int64_t size = 1000, int found = 2,
               int total = 2, std::int64_t secs = 1'700'000'000) {
    NlssRow r;
    r.resultId = id;
    r.subject = subject;
    r.size = size;
    r.partsFound = found;
    r.totalParts = total;
    r.serviceSeconds = secs;
    r.group = "alt.binaries.test";
    r.poster = "poster <p@x>";
    r.extraKey = "k" + id;
    return r;
}

template <class... R>
std::vector<NlssRow> rowsOf(R&&... r) {
    std::vector<NlssRow> v;
    (v.push_back(std::forward<R>(r)), ...);
    return v;
}

// A collection row gets " [partsText]" appended, so the expected lists show both the grouping and
// its count, e.g. "Movie.2007.avi [2 files]", while single rows appear as the bare subject.
std::vector<std::string> rootSubjects(const NlssResults& list) {
    std::vector<std::string> out;
    for (const auto& r : list.roots()) out.push_back(r->subject + (r->collection ? " [" + r->partsText + "]" : ""));
    return out;
}

// Members are built in declaration order, so queue and options exist before list takes them; now
// lies 100 000 s after the default service time of result().
struct ListTest : ::testing::Test {
    Queue queue;
    TOptions options;
    NlssResults list{queue, options};
    TDateTime now = unixToLocalDateTime(1'700'100'000);
};

TEST_F(ListTest, RowsGetTextsKeysAndEmptyIdLists) {
    // 2 of 3 parts found gives "2/3" and incomplete; 3 * 1024 * 1024 bytes shows as "3,072 KB";
    // messageIds and partSizes get one empty slot per total part until an ids reply fills them.
    auto rows = rowsOf(result("1", "Post (1/3)", 3 * 1024 * 1024, 2, 3));
    list.add(std::move(rows), now);
    ASSERT_EQ(list.roots().size(), 1u);
    const NlssRow& r = *list.roots()[0];
    EXPECT_EQ(r.partsText, "2/3");
    EXPECT_TRUE(r.incomplete);
    EXPECT_EQ(r.sizeText, "3,072 KB");
    EXPECT_EQ(r.ageText, "1.1d");  // 100 000 s with the one-hour Berlin offset
    EXPECT_EQ(r.messageIds.size(), 3u);
    EXPECT_EQ(r.partSizes, (std::vector<std::uint32_t>{0, 0, 0}));
    EXPECT_EQ(r.historyKey, fileKey("Post (1/3)", 3));
    EXPECT_EQ(queue.NlssList.count(), 1u);
}

TEST_F(ListTest, FirstModeGroupsRarVolumes) {
    // Rows 1 and 3 share the RAR set name, so they join under a parent that takes row 1's subject,
    // sums 100 + 50 = 150 bytes and is incomplete because row 3 has 1 of 2 parts; the lone row
    // sorts first.
    auto rows = rowsOf(result("1", "My.Holiday.part01.rar", 100), result("2", "Other thing"),
                              result("3", "My.Holiday.part02.rar", 50, 1, 2));
    list.add(std::move(rows), now);
    list.group({true, true, false}, now);
    ASSERT_EQ(list.roots().size(), 2u);
    EXPECT_EQ(list.roots()[0]->subject, "Other thing");
    const NlssRow& parent = *list.roots()[1];
    EXPECT_TRUE(parent.collection);
    EXPECT_EQ(parent.partsText, "2 files");
    EXPECT_EQ(parent.subject, "My.Holiday.part01.rar");
    EXPECT_EQ(parent.size, 150);
    EXPECT_TRUE(parent.incomplete);
    ASSERT_EQ(parent.children.size(), 2u);
    EXPECT_EQ(parent.children[0]->resultId, "1");
    EXPECT_EQ(parent.children[1]->parent, &parent);
    // resultCount counts the three results, not the two roots.
    EXPECT_EQ(list.resultCount(), 3u);

    // Ungrouping returns the rows to their order of arrival and clears their parent links.
    list.ungroup();
    EXPECT_EQ(rootSubjects(list), (std::vector<std::string>{"My.Holiday.part01.rar", "Other thing", "My.Holiday.part02.rar"}));
    EXPECT_EQ(list.roots()[0]->parent, nullptr);
}

TEST_F(ListTest, PassesAndModes) {
    struct Case {
        std::vector<std::string> subjects;
        NlssGroupingModes modes;
        std::vector<std::string> roots;
    } cases[] = {
        // Sample files join the set only when "samples" is ticked.
        {{"Movie.2007.avi", "Movie.2007-sample.avi"}, {true, true, false}, {"Movie.2007.avi [2 files]"}},
        {{"Movie.2007.avi", "Movie.2007-sample.avi"}, {true, false, false}, {"Movie.2007.avi", "Movie.2007-sample.avi"}},
        // The second mode cuts part counters, sizes and quoted file names.
        {{"Album [01/12] \"song one.mp3\" 5 mb yEnc", "Album [02/12] \"song two.mp3\" 6 mb yEnc"},
         {false, false, true},
         {"Album [01/12] \"song one.mp3\" 5 mb yEnc [2 files]"}},
        // The third pass: an unquoted file name between blanks.
        {{"Pics 1 of 2 beach-01.jpg here", "Pics 2 of 2 beach-02.jpg here"},
         {false, false, true},
         {"Pics 1 of 2 beach-01.jpg here [2 files]"}},
        // Without a mode nothing is grouped.
        {{"a.part01.rar", "a.part02.rar"}, {false, false, false}, {"a.part01.rar", "a.part02.rar"}},
        // Par2 volumes group with their set.
        {{"Set.vol00+01.par2", "Set.vol01+02.par2", "Set.par2"}, {true, true, false}, {"Set.vol00+01.par2 [3 files]"}},
    };
    // Each case gets its own list so the grouping of one case cannot carry into the next; rows are
    // numbered "0", "1", ... in subject order.
    for (const auto& c : cases) {
        NlssResults l(queue, options);
        std::vector<NlssRow> rows;
        for (std::size_t i = 0; i < c.subjects.size(); ++i) rows.push_back(result(std::to_string(i), c.subjects[i]));
        l.add(std::move(rows), now);
        l.group(c.modes, now);
        EXPECT_EQ(rootSubjects(l), c.roots) << c.subjects[0];
    }
}

TEST_F(ListTest, ParentDateIsTheOldestAndHiddenOnlyWhenAllMembersAre) {
    // Child 2 is the older post (1'690'000'000), so the parent's date equals child 2's date.
    auto rows = rowsOf(result("1", "x.part1.rar", 1, 1, 1, 1'699'000'000),
                              result("2", "x.part2.rar", 1, 1, 1, 1'690'000'000));
    list.add(std::move(rows), now);
    list.group({true, true, false}, now);
    ASSERT_EQ(list.roots().size(), 1u);
    const NlssRow& p = *list.roots()[0];
    EXPECT_EQ(p.date, p.children[1]->date);
    NlssFilter f;
    // "part1" matches only child 1: child 2 is hidden but the parent stays visible; a word
    // matching neither child hides the parent too.
    f.setWords("part1");
    list.setFilter(f, now);
    EXPECT_FALSE(p.hidden);
    EXPECT_TRUE(p.children[1]->hidden);
    f.setWords("nothing-like-this");
    list.setFilter(f, now);
    EXPECT_TRUE(p.hidden);
}

TEST_F(ListTest, WordAndAgeFilters) {
    // Each time is now minus an age plus 3600, so that after the one-hour service offset the ages
    // come out as 2 days, 10 days and 0.
    auto rows = rowsOf(result("1", "Linux Mint ISO", 1, 1, 1, 1'700'100'000 - 2 * 86400 + 3600),
                              result("2", "linux kernel", 1, 1, 1, 1'700'100'000 - 10 * 86400 + 3600),
                              result("3", "Windows", 1, 1, 1, 1'700'100'000 - 3600 + 3600));
    list.add(std::move(rows), now);
    // Concatenates the ids of the roots left visible, e.g. "13".
    auto visible = [&] {
        std::string s;
        for (const auto& r : list.roots())
            if (!r->hidden) s += r->resultId;
        return s;
    };
    struct Case {
        const char* words;
        bool exclude, caseInsensitive;
        const char *from, *to;
        const char* shown;
    } cases[] = {
        {"", false, true, "", "", "123"},
        {"linux", false, true, "", "", "12"},
        {"linux", false, false, "", "", "2"},
        {"linux iso", false, true, "", "", "1"},
        {"linux iso", true, true, "", "", "23"},
        {"", false, true, "1d", "", "12"},   // hide rows younger than a day
        {"", false, true, "", "5d", "13"},   // hide rows older than five days
        {"", false, true, "12h", "3", "1"},
    };
    // Each case sets a whole new filter on the same list; the "12" after the exclude case shows
    // that nothing of the previous filter is kept.
    for (const auto& c : cases) {
        NlssFilter f;
        f.setWords(c.words);
        f.exclude = c.exclude;
        f.caseInsensitive = c.caseInsensitive;
        // With case sensitivity on, "linux" misses row 1's "Linux"; several words must all match,
        // and exclude inverts the match; "12h" to "3" keeps only the two-day-old row 1.
        f.fromDays = nlssParseAgeDays(c.from);
        f.toDays = nlssParseAgeDays(c.to);
        list.setFilter(f, now);
        EXPECT_EQ(visible(), c.shown) << c.words << " " << c.from << " " << c.to;
    }
}

TEST_F(ListTest, FetchRowsExpandCollectionsOnceInSelectionOrder) {
    auto rows = rowsOf(result("1", "a.part1.rar"), result("2", "single"), result("3", "a.part2.rar"));
    list.add(std::move(rows), now);
    list.group({true, true, false}, now);
    NlssRow* single = list.roots()[0].get();
    NlssRow* parent = list.roots()[1].get();
    // The selection names the parent and then its first child again: the parent expands in place
    // to 1 and 3, and the repeated child 1 is not added a second time, giving 2, 1, 3.
    const auto got = NlssResults::fetchRows({single, parent, parent->children[0].get()});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->resultId, "2");
    EXPECT_EQ(got[1]->resultId, "1");
    EXPECT_EQ(got[2]->resultId, "3");
}

TEST_F(ListTest, IdsFillOnlyRowsWithMatchingRecordCounts) {
    // Row 1 has 3 parts and gets 3 ids, so it is filled; row 2 has 2 parts but only 1 id, so it is
    // left untouched and the call reports one filled row.
    auto rows = rowsOf(result("1", "a", 1000, 3, 3), result("2", "b", 10, 2, 2));
    list.add(std::move(rows), now);
    NlssIdsReply reply;
    reply.results.push_back({"1", {"x@1", "x@2", "x@3"}, true});
    reply.results.push_back({"2", {"y@1"}, true});
    EXPECT_EQ(list.applyIds(reply, list.results()), 1u);
    const NlssRow& a = *list.roots()[0];
    EXPECT_EQ(a.messageIds[2], "x@3");
    // 1000 bytes over 3 found parts: 333 each, the last taking the remainder to make 334.
    EXPECT_EQ(a.partSizes, (std::vector<std::uint32_t>{333, 333, 334}));
    EXPECT_EQ(list.roots()[1]->messageIds, (std::vector<std::string>{"", ""}));
}

struct QueueTest : ListTest {
    // Adds one row whose found and total equal the id count, then writes ids and part sizes
    // directly as an ids reply would; the row is the last root only while the list is ungrouped.
    NlssRow* filled(const std::string& id, const std::string& subject, std::vector<std::string> ids,
                    std::int64_t size = 3000) {
        auto rows = rowsOf(result(id, subject, size, static_cast<int>(ids.size()), static_cast<int>(ids.size())));
        list.add(std::move(rows), now);
        NlssRow* r = list.roots().back().get();
        r->messageIds = std::move(ids);
        r->partSizes = nlssPartSizes(r->size, r->partsFound, r->messageIds);
        return r;
    }
};

TEST_F(QueueTest, AddToQueueBuildsOneCollectionAndLinksRows) {
    // 3000 bytes over 3 parts gives 1000 per part; the empty third id becomes a missing segment
    // with size 0.
    NlssRow* a = filled("1", "Set.part1.rar", {"a1@x", "a2@x", ""});
    NlssRow* b = filled("2", "Set.nfo", {"n@x"}, 500);
    options.SortNZBWhileImporting = false;
    QueueEntry* c = nlssAddToQueue(queue, options, {a, b}, {NlssQueueRequest::Normal, "Set", "/dl/Set", "/un/Set"});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, "Set");
    EXPECT_EQ(c->DownloadFolder, "/dl/Set");
    EXPECT_EQ(c->UnrarFolder, "/un/Set");
    ASSERT_EQ(c->Children.size(), 2u);
    // The NFO is moved ahead by the import's file rules.
    const QueueEntry* rar = c->Children[0]->Name == "Set.part1.rar" ? c->Children[0].get() : c->Children[1].get();
    EXPECT_EQ(rar->segmentCount(), 3u);
    EXPECT_EQ(rar->SegmentsPresent, 2);
    EXPECT_EQ(rar->SegmentStates[2], SegMissing);
    EXPECT_EQ(rar->MessageIds[1], "a2@x");
    EXPECT_EQ(rar->SegmentSizes[0], 1000u);
    EXPECT_EQ(rar->Key, a->historyKey);
    EXPECT_EQ(rar->Group, "alt.binaries.test");
    EXPECT_TRUE(a->queued);
    EXPECT_TRUE(b->queued);
    // The missing part adds nothing: 1000 + 1000 from the RAR and 500 from the NFO.
    EXPECT_EQ(queue.QueueRemainingBytes, 2000 + 500);
}

TEST_F(QueueTest, PausedAndOpenModes) {
    NlssRow* a = filled("1", "one", {"a@x"});
    QueueEntry* c = nlssAddToQueue(queue, options, {a}, {NlssQueueRequest::Paused, "P", "/dl", "/dl"});
    ASSERT_NE(c, nullptr);
    // A paused collection adds nothing to the remaining bytes.
    EXPECT_EQ(c->Status, CollectionPaused);
    EXPECT_EQ(queue.QueueRemainingBytes, 0);

    NlssRow* b = filled("2", "two", {"b@x"});
    options.MergeNZB = false;  // "Open" merges anyway
    // Both Open fetches land in one collection placed at the front; remaining bytes are 3000 +
    // 3000 from its two files, the paused one still excluded.
    QueueEntry* o1 = nlssAddToQueue(queue, options, {b}, {NlssQueueRequest::Open, "Open", "/dl", ""});
    NlssRow* d = filled("3", "three", {"d@x"});
    QueueEntry* o2 = nlssAddToQueue(queue, options, {d}, {NlssQueueRequest::Open, "Open", "/dl", ""});
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(queue.collectionAt(0), o1);  // first in the queue
    ASSERT_EQ(o1->Children.size(), 2u);
    EXPECT_TRUE(o1->Children[0]->OpenWhenDone);
    EXPECT_EQ(queue.QueueRemainingBytes, 6000);
}

TEST_F(QueueTest, MergingNeedsTheSameNameAndTheSameOpenMark) {
    options.MergeNZB = true;
    NlssRow* a = filled("1", "one", {"a@x"});
    // Same name but different open mark keeps the Normal and the Open collections apart.
    QueueEntry* plain = nlssAddToQueue(queue, options, {a}, {NlssQueueRequest::Normal, "Open", "/dl", ""});
    NlssRow* b = filled("2", "two", {"b@x"});
    QueueEntry* opened = nlssAddToQueue(queue, options, {b}, {NlssQueueRequest::Open, "Open", "/dl", ""});
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(plain, opened);
    EXPECT_EQ(plain->Children.size(), 1u);
    EXPECT_FALSE(plain->Children[0]->OpenWhenDone);
    NlssRow* c = filled("3", "three", {"c@x"});
    // The name is matched without regard to case, so "OPEN" and "open" each join the collection
    // with their own mark.
    EXPECT_EQ(nlssAddToQueue(queue, options, {c}, {NlssQueueRequest::Normal, "OPEN", "/dl", ""}), plain);
    NlssRow* d = filled("4", "four", {"d@x"});
    EXPECT_EQ(nlssAddToQueue(queue, options, {d}, {NlssQueueRequest::Open, "open", "/dl", ""}), opened);
    EXPECT_EQ(plain->Children.size(), 2u);
    EXPECT_EQ(opened->Children.size(), 2u);
}

TEST_F(QueueTest, ExportWritesTheNzbLayout) {
    // The subject gains " (1/3)" in the NZB, "&" is escaped, angle brackets are dropped from
    // "<a1@x>", the date attribute holds the row's Unix seconds, and the empty second id writes no
    // segment 2.
    NlssRow* a = filled("1", "Post & more", {"<a1@x>", "", "a3@x"}, 900);
    test::TempDir dir;
    const auto path = dir / "out.nzb";
    ASSERT_TRUE(nlssExportNzb({a}, path, "0.25"));
    const std::string doc = test::readFile(path);
    EXPECT_NE(doc.find("subject=\"Post &amp; more (1/3)\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("date=\"" + std::to_string(localDateTimeToUnix(a->date)) + "\""), std::string::npos);
    EXPECT_NE(doc.find(">a1@x</segment>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("number=\"3\">a3@x</segment>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("number=\"2\""), std::string::npos);
    // The document reads back as the same file.
    ParsedNzb back = NzbReader::parse(doc);
    ASSERT_EQ(back.files.size(), 1u);
    EXPECT_EQ(back.files[0].entry->Name, "Post & more");
    EXPECT_EQ(back.files[0].entry->SegmentsPresent, 2);
    // ".nzb" is appended to a bare name; a name already ending in ".NZB" is left as it is.
    EXPECT_EQ(nlssAutoExportPath(options, "Name").filename(), "Name.nzb");
    EXPECT_EQ(nlssAutoExportPath(options, "Name.NZB").filename(), "Name.NZB");
}

TEST_F(QueueTest, ClearDetachesQueueEntries) {
    NlssRow* a = filled("1", "one", {"a@x"});
    QueueEntry* c = nlssAddToQueue(queue, options, {a}, {NlssQueueRequest::Normal, "C", "/dl", "/dl"});
    ASSERT_NE(c->Children[0]->NlssResult, nullptr);
    // Clearing drops the queue entry's back link to the row and empties the queue's list of
    // results.
    list.clear();
    EXPECT_EQ(c->Children[0]->NlssResult, nullptr);
    EXPECT_EQ(queue.NlssList.count(), 0u);
    // A new search links to the queued entry again and shows it queued.
    auto rows = rowsOf(result("1", "one", 3000, 1, 1));
    list.add(std::move(rows), now);
    EXPECT_TRUE(list.roots()[0]->queued);
    EXPECT_NE(c->Children[0]->NlssResult, nullptr);
}

}  // namespace
}  // namespace vexlo
