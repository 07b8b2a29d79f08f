// The XPAT search without a server: the substring pattern, overview dates, hit
// batching and requests, the merge into rows, queue links, adding to the queue
// and the NZB export.
#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "engine/EngineControls.h"
#include "engine/SearchLists.h"
#include "engine/WorkerTask.h"
#include "queue/MakeKey.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "search/Rfc822Date.h"
#include "search/server/XpatDispatch.h"
#include "search/server/XpatImport.h"
#include "search/server/XpatPattern.h"
#include "search/server/XpatResults.h"
#include "search/server/ServerSearch.h"
#include "search/server/XpatSearch.h"
#include "support/TestSupport.h"

// Search parameters are written with designated initializers that leave the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vexlo {
namespace {

// Outside wildmat mode the text is split on whitespace and each word is wrapped in stars, so foo
// bar becomes *foo*bar*. Without case sensitivity each letter becomes a two-case bracket such as
// [Ff], while dots, dashes and digits stay as they are. Wildmat text is passed through unchanged,
// and empty text gives *, which matches everything.
TEST(XpatPattern, SubstringsBecomeWildmat) {
    struct Case {
        const char* text;
        bool wildmat, caseSensitive;
        const char* pattern;
    } cases[] = {
        {"foo bar", false, false, "*[Ff][Oo][Oo]*[Bb][Aa][Rr]*"},
        {"foo bar", false, true, "*foo*bar*"},
        {"  Foo   2007 ", false, false, "*[Ff][Oo][Oo]*2007*"},
        {"a.b-c", false, false, "*[Aa].[Bb]-[Cc]*"},
        {"*.R?? [ab]", true, false, "*.R?? [ab]"},
        {"", false, false, "*"},
    };
    for (const auto& c : cases) EXPECT_EQ(xpatPattern(c.text, c.wildmat, c.caseSensitive), c.pattern) << c.text;
}

// Half a second is added before the time is split into fields. This way a time that the day
// fraction holds just below a whole second still prints that second.
std::string utcText(std::string_view date) {
    TDateTime utc = 0;
    if (!parseRfc822Date(date, utc)) return "invalid";
    const CivilDate d = decodeDateTime(utc + 0.5 / 86400.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

// Zones may be named (EDT, GMT, UT, or pst in any case), numeric offsets, or single military
// letters. A is one hour ahead, so 10:00 A is 09:00 UTC; M is twelve ahead and crosses back to the
// previous day; N and Y lie behind. No zone means UTC and a trailing comment is ignored. Two-digit
// years land in 2007 or 1999. An impossible day, hour or minute, Feb 29 in 2007, or an overflowing
// year fails.
TEST(OverviewDate, EveryZoneFormAndGarbage) {
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"Tue, 25 Sep 2007 10:00:00 EDT", "2007-09-25 14:00:00"},
        {"25 Sep 2007 10:00:00 EDT", "2007-09-25 14:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 GMT", "2007-09-25 10:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 UT", "2007-09-25 10:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 Z", "2007-09-25 10:00:00"},
        {"Tue, 25 Sep 2007 10:00:00", "2007-09-25 10:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 +0200", "2007-09-25 08:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 -0430", "2007-09-25 14:30:00"},
        {"Tue, 25 Sep 2007 23:30:00 -0100", "2007-09-26 00:30:00"},
        {"Tue, 25 Sep 2007 10:00:00 +0000 (UTC)", "2007-09-25 10:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 A", "2007-09-25 09:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 M", "2007-09-24 22:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 N", "2007-09-25 11:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 Y", "2007-09-25 22:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 EST", "2007-09-25 15:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 CDT", "2007-09-25 15:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 CST", "2007-09-25 16:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 MDT", "2007-09-25 16:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 MST", "2007-09-25 17:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 PDT", "2007-09-25 17:00:00"},
        {"Tue, 25 Sep 2007 10:00:00 pst", "2007-09-25 18:00:00"},
        {"Tue, 25 sep 07 10:00 GMT", "2007-09-25 10:00:00"},
        {"Sat, 1 Jan 99 00:00:00 GMT", "1999-01-01 00:00:00"},
        {"Tue, 25 Xyz 2007 10:00:00 GMT", "2007-01-25 10:00:00"},  // an unknown month is January
        {"", "invalid"},
        {"garbage", "invalid"},
        {"Tue, 32 Sep 2007 10:00:00 GMT", "invalid"},
        {"Tue, 25 Sep 2007 25:00:00 GMT", "invalid"},
        {"Tue, 25 Sep 2007 10:xx:00 GMT", "invalid"},
        {"Tue, 25 Sep", "invalid"},
        {"Tue, 29 Feb 2007 10:00:00 GMT", "invalid"},
        {"Tue, 25 Sep 99999999999999999999 10:00:00 GMT", "invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(utcText(c.text), c.utc) << c.text;
}

// An unreadable date falls back to the given now. 12:00 at +0200 is 10:00 UTC, and the local value
// converts back to that same Unix time.
TEST(OverviewDate, UnreadableDateIsNowAndGoodOneIsLocal) {
    const TDateTime now = unixToLocalDateTime(1'700'000'000);
    EXPECT_EQ(overviewDateToLocal("not a date", now), now);
    // 1 July 2007 10:00 UTC.
    EXPECT_EQ(localDateTimeToUnix(overviewDateToLocal("Sun, 1 Jul 2007 12:00:00 +0200", now)), 1183284000);
}

// Drains every overview task into group:range:value strings. The third part is the value passed
// with the first hit of the range.
std::vector<std::string> takeRanges(SearchLists& lists) {
    std::vector<std::string> out;
    WorkerTask t;
    while (lists.takeOverviewTask(t)) out.push_back(t.args[0] + ":" + t.args[1] + ":" + t.args[2]);
    return out;
}

// Hits 100, 101 and 102 run on without a gap, so they join into the range 100-102; 105 starts its
// own task. A run longer than 100 is cut, so 1 to 150 gives 1-100 and 101-150. overviewsPending
// counts tasks handed out and not yet done, and extra overviewDone calls keep it at 0 rather than
// going below.
TEST(SearchHits, ConsecutiveNumbersMakeOverviewTasksOfAtMost100) {
    SearchLists lists;
    for (int n : {100, 101, 102, 105}) lists.addHit("g", std::to_string(n), n);
    EXPECT_EQ(lists.totalHits(), "105");
    WorkerTask t;
    ASSERT_TRUE(lists.takeOverviewTask(t));
    EXPECT_EQ(t.kind, WorkerTask::Xover);
    EXPECT_EQ(t.args, (std::vector<std::string>{"g", "100-102", "100", "105"}));
    EXPECT_EQ(takeRanges(lists), (std::vector<std::string>{"g:105:105"}));
    EXPECT_EQ(lists.overviewsPending(), 2);
    lists.overviewDone();
    lists.overviewDone();
    lists.overviewDone();
    EXPECT_EQ(lists.overviewsPending(), 0);

    for (int n = 1; n <= 150; ++n) lists.addHit("g", std::to_string(n), n);
    EXPECT_EQ(takeRanges(lists), (std::vector<std::string>{"g:1-100:1", "g:101-150:101"}));
}

// Empty, non-numeric, negative and overlong article numbers are dropped without stopping the hits
// after them. 9 and 10 join into one range, while a hit in group h stays apart from those in g.
// Once all tasks are taken, no hits remain.
TEST(SearchHits, HitsWithoutANumberAreDroppedAndOthersStillServed) {
    SearchLists lists;
    lists.addHit("g", "", 1);
    lists.addHit("g", "abc", 2);
    lists.addHit("g", "7", 3);
    lists.addHit("g", "-8", 4);
    lists.addHit("g", "9", 5);
    lists.addHit("g", "10", 6);
    lists.addHit("g", "123456789012345678901234", 7);
    lists.addHit("g", "11", 8);
    lists.addHit("h", "12", 9);  // another group is not joined
    EXPECT_EQ(takeRanges(lists), (std::vector<std::string>{"g:7:3", "g:9-10:5", "g:11:8", "h:12:9"}));
    EXPECT_EQ(lists.hitCount(), 0u);
}

// Each putBack goes to the very front, so the later 7 is served before 20-22, and both come before
// the hit added earlier. A range with a non-numeric end, or one longer than a batch, is not taken
// back.
TEST(SearchHits, PutBackGoesToTheFrontInOrder) {
    SearchLists lists;
    lists.addHit("g", "500", 9);
    lists.putBack("g", "20-22", "4");
    lists.putBack("g", "7", "2");
    lists.putBack("g", "x-9", "2");     // not ours: ignored
    lists.putBack("g", "1-100000", "2");  // not a batch: ignored
    EXPECT_EQ(takeRanges(lists), (std::vector<std::string>{"g:7:2", "g:20-22:4", "g:500:9"}));
}

// A given-back overview task returns to the hits in its old range and brings the pending count
// back to 0. Given-back requests go to the front one at a time, so the last one given back, the
// XPAT, leads. It comes ahead of the GetGroups taken earlier and the one pushed afterwards. An
// empty task is ignored.
TEST(SearchHits, TaskGivenBackIsServedAgainFirst) {
    SearchLists lists;
    for (int n : {3, 4, 5, 9}) lists.addHit("g", std::to_string(n), n);
    lists.pushRequest({"GetGroups", "", "", "", "", ""});
    lists.setSearchRunning(true);
    WorkerTask overview, groups;
    ASSERT_TRUE(lists.takeOverviewTask(overview));
    ASSERT_TRUE(lists.takeRequest(groups, true));
    lists.pushRequest({"XPAT", "h", "*b*", "from", "10", ""});
    WorkerTask xpat;
    ASSERT_TRUE(lists.takeRequest(xpat, true));
    lists.pushRequest({"GetGroups", "", "", "", "", ""});

    lists.giveBack(overview);
    lists.giveBack(groups);
    lists.giveBack(xpat);
    lists.giveBack(WorkerTask{});  // nothing: ignored
    EXPECT_EQ(lists.overviewsPending(), 0);
    EXPECT_EQ(takeRanges(lists), (std::vector<std::string>{"g:3-5:3", "g:9:9"}));
    const std::vector<SearchRequest> expected{{"XPAT", "h", "*b*", "from", "10", ""},
                                              {"GetGroups", "", "", "", "", ""},
                                              {"GetGroups", "", "", "", "", ""}};
    EXPECT_EQ(lists.requests(), expected);
}

// While no search runs, an XPAT at the head is held back and also holds the GetGroups behind it.
// dispatch still returns true with no task, so the caller does not go on to the download queue.
// Once a search runs, the XPAT args are the request fields after its kind.
TEST(SearchRequests, XpatWaitsWhileNoSearchRunsAndBlocksTheQueueBehindIt) {
    Queue queue;
    SearchLists lists;
    XpatDispatch dispatch(queue, lists);
    lists.pushRequest({"XPAT", "g", "*a*", "subject", "", ""});
    lists.pushRequest({"GetGroups", "", "", "", "", ""});
    WorkerTask t;
    EXPECT_TRUE(dispatch.dispatch(t));  // settled: nothing handed out, the queue is not walked
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(lists.requestCount(), 2u);
    lists.setSearchRunning(true);
    EXPECT_TRUE(dispatch.dispatch(t));
    EXPECT_EQ(t.kind, WorkerTask::Xpat);
    EXPECT_EQ(t.args, (std::vector<std::string>{"g", "*a*", "subject", "", ""}));
    t.clear();
    EXPECT_TRUE(dispatch.dispatch(t));
    EXPECT_EQ(t.kind, WorkerTask::GetGroups);
    t.clear();
    EXPECT_FALSE(dispatch.dispatch(t));  // nothing left: the queue walk follows
}

// start refuses an empty group or blank text. byPoster searches the from header, the text is made
// case-insensitive, and last passes through unchanged. With searchFinished set, a waiting hit is
// still handed out first and clears QueueExhausted. The search only ends at the next dispatch that
// finds nothing left, and the buttons callback fires at least twice along the way.
TEST(SearchRequests, SearchEndsOnceFinishedAndNoHitsWait) {
    Queue queue;
    SearchLists lists;
    EngineControls controls;
    XpatDispatch dispatch(queue, lists);
    XpatSearch search(lists, controls);
    int buttons = 0;
    lists.onButtonsChanged = [&] { ++buttons; };
    EXPECT_FALSE(search.start({.group = "", .text = "x"}));
    EXPECT_FALSE(search.start({.group = "g", .text = "  "}));
    ASSERT_TRUE(search.start({.group = "g", .text = "foo", .byPoster = true, .last = "10"}));
    EXPECT_TRUE(lists.searchRunning);
    WorkerTask t;
    ASSERT_TRUE(dispatch.dispatch(t));
    EXPECT_EQ(t.args, (std::vector<std::string>{"g", "*[Ff][Oo][Oo]*", "from", "10", ""}));
    lists.addHit("g", "5", 1);
    lists.searchFinished = true;
    t.clear();
    queue.QueueExhausted = true;
    ASSERT_TRUE(dispatch.dispatch(t));  // the hit first
    EXPECT_FALSE(queue.QueueExhausted);
    EXPECT_EQ(t.kind, WorkerTask::Xover);
    EXPECT_TRUE(lists.searchRunning);
    t.clear();
    EXPECT_FALSE(dispatch.dispatch(t));
    EXPECT_FALSE(lists.searchRunning);
    EXPECT_GE(buttons, 2);
}

// abort raises AbortSearch, drops the pending XPAT request and all hits, and ends the search.
TEST(SearchRequests, AbortDropsTheFirstRequestAndTheHits) {
    SearchLists lists;
    EngineControls controls;
    XpatSearch search(lists, controls);
    ASSERT_TRUE(search.start({.group = "g", .text = "foo"}));
    lists.addHit("g", "1", 1);
    search.abort();
    EXPECT_TRUE(controls.AbortSearch.load());
    EXPECT_EQ(lists.requestCount(), 0u);
    EXPECT_EQ(lists.hitCount(), 0u);
    EXPECT_FALSE(lists.searchRunning);
}

// Builds one tab-separated overview line: number, subject, from, date, message-id, an empty
// references field, bytes, and a line count of 10.
std::string overview(int number, const std::string& subject, const std::string& id, std::int64_t bytes,
                     const std::string& date = "Tue, 25 Sep 2007 10:00:00 GMT", const std::string& from = "me <me@x>") {
    return std::to_string(number) + "\t" + subject + "\t" + from + "\t" + date + "\t" + id + "\t\t" +
           std::to_string(bytes) + "\t10";
}

// A row's parts as full lists over its announced total ("" and 1 where none was found).
std::vector<std::string> denseIds(const XpatRow& r) {
    std::vector<std::string> out(r.PartTotal);
    // Part indexes are zero-based, so part 2 of 3 sits at index 1. at() throws for an index past
    // PartTotal.
    for (const auto& [g, part] : r.Parts) out.at(g) = part.MessageId;
    return out;
}
std::vector<std::uint32_t> denseSizes(const XpatRow& r) {
    std::vector<std::uint32_t> out(r.PartTotal, 1);
    for (const auto& [g, part] : r.Parts) out.at(g) = part.Size;
    return out;
}

// SetUp empties the shared log queue so that each test reads only the lines it caused.
struct Merge : ::testing::Test {
    Queue queue;
    TOptions options;
    SearchLists lists;
    XpatResults results{queue, options};
    TDateTime now = unixToLocalDateTime(1'190'800'000);
    void SetUp() override { LogQueue::instance().takeAll(); }
};

// The (n/m) suffix is cut from the subject, and the three lines make one row. A second part 3
// keeps the first message-id and size, so TotalSize is 1000 + 500 = 1500, and merge returns 3, the
// number of lines it took. Angle brackets are removed from ids, and a1@x, which arrives without
// them, is taken as it is. The row stays incomplete until part 1 arrives in a later merge.
TEST_F(Merge, PartsOfOnePostingMakeOneRow) {
    lists.addResults({overview(1, "post.rar (2/3)", "<a2@x>", 1000), overview(2, "post.rar (3/3)", "<a3@x>", 500),
                      overview(3, "post.rar (3/3)", "<again@x>", 700)},
                     "alt.test");
    EXPECT_EQ(results.merge(lists, now), 3u);
    ASSERT_EQ(results.rows().size(), 1u);
    const XpatRow& r = *results.rows()[0];
    EXPECT_EQ(r.Subject, "post.rar");
    EXPECT_EQ(r.PartsText, "2/3");
    EXPECT_EQ(r.PresentCount, 2);
    EXPECT_TRUE(r.Incomplete);
    EXPECT_EQ(xpatStatusText(r), "Incomplete");
    EXPECT_EQ(r.TotalSize, 1500);
    EXPECT_EQ(r.SizeText, "1 KB");
    EXPECT_EQ(denseIds(r), (std::vector<std::string>{"", "a2@x", "a3@x"}));
    EXPECT_EQ(denseSizes(r), (std::vector<std::uint32_t>{1, 1000, 500}));
    EXPECT_EQ(r.Group, "alt.test");
    EXPECT_EQ(r.Poster, "me <me@x>");
    EXPECT_EQ(r.Key, fileKey("post.rar", 3));
    EXPECT_EQ(r.SubjectId.size(), 32u);
    EXPECT_EQ(localDateTimeToUnix(r.PostDate), 1190714400);

    lists.addResults({overview(4, "post.rar (1/3)", "a1@x", 10)}, "alt.test");
    results.merge(lists, now);
    EXPECT_EQ(results.rows()[0]->PartsText, "3/3");
    EXPECT_FALSE(results.rows()[0]->Incomplete);
    EXPECT_EQ(xpatStatusText(*results.rows()[0]), "OK");
}

// A subject without a part suffix counts as part 1 of 1. A second line with that subject only
// repeats the part and keeps the first id.
TEST_F(Merge, SinglePartPostingSeenTwiceIsOneRow) {
    lists.addResults({overview(1, "readme.nfo", "<n1@x>", 80), overview(2, "readme.nfo", "<n2@x>", 90)}, "g");
    results.merge(lists, now);
    ASSERT_EQ(results.rows().size(), 1u);
    EXPECT_EQ(results.rows()[0]->PartsText, "1/1");
    EXPECT_EQ(denseIds(*results.rows()[0]), (std::vector<std::string>{"n1@x"}));
}

// The line with three fields, the one with a non-numeric size, and the one claiming 4000000 parts
// each end a merge round and log one XOVER exception. That is why the eight lines take four
// rounds. The 200000-character subject is kept, and the unreadable date gives its row the merge's
// now.
TEST_F(Merge, BadLinesEndTheMergeAndTheRestFollowsNextTime) {
    const std::string longSubject(200'000, 's');
    lists.addResults({overview(1, "a (1/2)", "<a1@x>", 10), "12\tonly\tthree", overview(2, "b", "<b@x>", 10),
                      "13\tx\ty\tz\t<i@x>\t\tnot-a-number", overview(3, longSubject + " (1/1)", "<l@x>", 10),
                      overview(4, "huge (1/4000000)", "<h@x>", 10), overview(5, "c", "<c@x>", 10),
                      overview(6, "bad date", "<d@x>", 10, "yesterday-ish")},
                     "g");
    int rounds = 0;
    while (lists.resultCount() > 0 && rounds < 10) {
        results.merge(lists, now);
        ++rounds;
    }
    EXPECT_EQ(rounds, 4);
    std::vector<std::string> subjects;
    for (const auto& r : results.rows()) subjects.push_back(r->Subject.size() > 20 ? "long" : r->Subject);
    EXPECT_EQ(subjects, (std::vector<std::string>{"a", "b", "long", "c", "bad date"}));
    EXPECT_EQ(results.find(results.rows()[4]->SubjectId)->PostDate, now);
    int exceptions = 0;
    for (const auto& n : LogQueue::instance().takeAll())
        if (endsWith(n.text, " [Main] XOVER exception") && n.level == LogError && !n.detail) ++exceptions;
    EXPECT_EQ(exceptions, 3);
}

// setFilter with true keeps matching rows and with false hides them; both ignore case here because
// of the option. Sizes are 300, 100, 200 and 1, so the first size click puts the 1-byte row first
// and the second puts Linux ISO first. Age order puts the 24 Sep posting first. age() rewrites
// AgeText against the new now and logs how long it took as a detail line.
TEST_F(Merge, FilterSortAndAgeing) {
    options.CaseInsensitiveSubjectfilters = true;
    lists.addResults({overview(1, "Linux ISO", "<1@x>", 300, "Tue, 25 Sep 2007 10:00:00 GMT", "b"),
                      overview(2, "other stuff", "<2@x>", 100, "Mon, 24 Sep 2007 10:00:00 GMT", "A"),
                      overview(3, "linux docs", "<3@x>", 200, "Wed, 26 Sep 2007 10:00:00 GMT", "c")},
                     "g");
    results.merge(lists, now);
    auto visible = [&] {
        std::vector<std::string> out;
        for (const auto& r : results.rows())
            if (!r->hidden) out.push_back(r->Subject);
        return out;
    };
    results.setFilter("LINUX", true);
    EXPECT_EQ(visible(), (std::vector<std::string>{"Linux ISO", "linux docs"}));
    results.setFilter("linux iso", false);
    EXPECT_EQ(visible(), (std::vector<std::string>{"other stuff", "linux docs"}));
    lists.addResults({overview(4, "linux iso again", "<4@x>", 1)}, "g");
    results.merge(lists, now);
    EXPECT_TRUE(results.rows()[3]->hidden);  // a new row meets the filter at once
    results.setFilter("", true);
    results.sortBy(XpatResults::SizeColumn);
    EXPECT_EQ(results.rows()[0]->Subject, "linux iso again");
    results.sortBy(XpatResults::SizeColumn);
    EXPECT_EQ(results.rows()[0]->Subject, "Linux ISO");
    results.sortBy(XpatResults::AgeColumn);
    EXPECT_EQ(results.rows()[0]->Subject, "other stuff");
    results.sortBy(XpatResults::PosterColumn);
    EXPECT_EQ(results.rows()[0]->Poster, "A");
    results.age(now + 1);
    EXPECT_EQ(results.rows()[0]->AgeText, FormatAge(results.rows()[0]->PostDate, now + 1));
    bool logged = false;
    for (const auto& n : LogQueue::instance().takeAll())
        logged = logged || (n.text.find(" [Main] XPAT list ageing done in ") != std::string::npos && endsWith(n.text, "ms") && n.detail);
    EXPECT_TRUE(logged);
}

// Parts 1 and 3 of post.rar become one file of three segments, with part 2 marked missing and
// FileBytes of 1000 + 500. A paused collection leaves QueueRemainingBytes as it was. A queued row
// and its queue file point at each other: clear drops the file's link, and a later merge that
// finds the same posting links it again and shows it as queued.
TEST_F(Merge, AddToQueueLinksRowsAndPausedLeavesRemainingBytes) {
    options.DownloadDir = "/tmp/dl/";
    lists.addResults({overview(1, "post.rar (1/3)", "<p1@x>", 1000), overview(2, "post.rar (3/3)", "<p3@x>", 500),
                      overview(3, "single.nfo", "<s@x>", 77)},
                     "alt.test");
    results.merge(lists, now);
    results.sortBy(XpatResults::SubjectColumn);
    std::vector<XpatRow*> rows{results.rows()[0].get(), results.rows()[1].get()};
    const std::int64_t before = queue.QueueRemainingBytes;
    QueueEntry* c = xpatAddToQueue(queue, options, results, rows, {XpatQueueRequest::Paused, "post", "/tmp/dl/post", ""});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Status, CollectionPaused);
    EXPECT_EQ(queue.QueueRemainingBytes, before);
    ASSERT_EQ(c->Children.size(), 2u);
    const QueueEntry& f = *c->Children[0];
    EXPECT_EQ(f.Name, "post.rar");
    EXPECT_EQ(f.segmentCount(), 3u);
    EXPECT_EQ(f.SegmentStates[0], SegWaiting);
    EXPECT_EQ(f.SegmentStates[1], SegMissing);
    EXPECT_EQ(f.MessageIds[2], "p3@x");
    EXPECT_EQ(f.FileBytes, 1500);
    EXPECT_TRUE(results.rows()[0]->Queued);
    EXPECT_EQ(xpatStatusText(*results.rows()[0]), "Queued");
    EXPECT_EQ(f.XpatResult != nullptr, true);

    // A new search finds the queued posting: its row shows the queue state at once.
    results.clear();
    EXPECT_EQ(c->Children[0]->XpatResult, nullptr);
    lists.addResults({overview(1, "post.rar (1/3)", "<p1@x>", 1000)}, "alt.test");
    results.merge(lists, now);
    EXPECT_TRUE(results.rows()[0]->Queued);
    EXPECT_NE(c->Children[0]->XpatResult, nullptr);
}

// Only parts present in the row are written, so parts 1 and 3 appear and no segment is numbered 2.
// The ampersand is escaped, and the file subject carries the first part's (1/3) suffix.
TEST_F(Merge, ExportWritesPresentPartsOnly) {
    lists.addResults({overview(1, "post & more.rar (1/3)", "<p1@x>", 1000), overview(2, "post & more.rar (3/3)", "<p3@x>", 500)},
                     "alt.test");
    results.merge(lists, now);
    test::TempDir tmp;
    std::vector<XpatRow*> rows{results.rows()[0].get()};
    ASSERT_TRUE(xpatExportNzb(rows, tmp / "out.nzb", "Vexlo test"));
    const std::string doc = test::readFile(tmp / "out.nzb");
    EXPECT_NE(doc.find("subject=\"post &amp; more.rar (1/3)\""), std::string::npos) << doc;
    EXPECT_NE(doc.find(">p1@x</segment>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("number=\"3\">p3@x</segment>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("number=\"2\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("<group>alt.test</group>"), std::string::npos) << doc;
}

// With PauseNZBFiles on, Open queues the posted NZB as FileQueued and marks it to open when done.
// A Normal add of the same row leaves it paused.
TEST_F(Merge, OpenTakesAPostedNzbUnpausedWhileAddPausesIt) {
    options.PauseNZBFiles = true;
    lists.addResults({overview(1, "list.nzb (1/1)", "<n@x>", 900)}, "alt.test");
    results.merge(lists, now);
    std::vector<XpatRow*> rows{results.rows()[0].get()};
    QueueEntry* opened = xpatAddToQueue(queue, options, results, rows, {XpatQueueRequest::Open, "Open", "/tmp/dl", ""});
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->Children.size(), 1u);
    EXPECT_EQ(opened->Children[0]->Status, FileQueued);
    EXPECT_TRUE(opened->Children[0]->OpenWhenDone);
    QueueEntry* added = xpatAddToQueue(queue, options, results, rows, {XpatQueueRequest::Normal, "list", "/tmp/dl", ""});
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Children.back()->Status, FilePaused);
}

// Parts are stored only for those seen, so a row claiming 999999 parts holds one entry. 100 such
// rows stay under 409600 bytes.
TEST_F(Merge, MillionPartSubjectsTakeMemoryForTheirPartsOnly) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i)
        lines.push_back(overview(i + 1, "flood" + std::to_string(i) + " (1/999999)", "<f" + std::to_string(i) + "@x>", 100));
    lists.addResults(lines, "alt.test");
    results.merge(lists, now);
    ASSERT_EQ(results.rows().size(), 100u);
    const XpatRow& r = *results.rows()[0];
    EXPECT_EQ(r.PartTotal, 999999u);
    EXPECT_EQ(r.Parts.size(), 1u);
    EXPECT_EQ(r.PartsText, "1/999999");
    EXPECT_LT(results.memoryBytes(), 100u * 4096);
}

// With a 1 MB limit, 4000 subjects padded by 400 characters cannot all fit. The merge stops with
// between 100 and 4000 rows and memory at or under 1 MB. It raises AbortSearch, ends the search,
// sets searchFailure and logs the same text. The limit stays reached until the results are
// cleared: late lines are dropped, and a new search ends at its first lines with limitText as its
// failure.
TEST_F(Merge, SearchPastItsMemoryLimitStopsWithALogLine) {
    EngineControls controls;
    ServerSearch search(queue, options, controls);
    bool limitSeen = false;
    search.onLimitReached = [&] { limitSeen = true; };
    options.XPATMemoryLimit = 1;  // MB
    const std::string padding(400, 'p');
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i)
        lines.push_back(
            overview(i + 1, "post" + std::to_string(i) + padding + ".rar (1/2)", "<m" + std::to_string(i) + "@x>", 100));
    search.lists().addResults(lines, "alt.test");
    search.lists().setSearchRunning(true);
    search.updatexpatlist();
    EXPECT_TRUE(limitSeen);
    EXPECT_TRUE(search.results().limitReached());
    EXPECT_TRUE(controls.AbortSearch.load());
    EXPECT_FALSE(search.lists().searchRunning);
    EXPECT_EQ(search.lists().searchFailure, "XPAT search stopped: its results would take more than 1 MB");
    EXPECT_LE(search.results().memoryBytes(), std::size_t(1) << 20);
    EXPECT_GT(search.results().rows().size(), 100u);
    EXPECT_LT(search.results().rows().size(), 4000u);
    bool logged = false;
    for (const auto& line : LogQueue::instance().takeAll())
        if (line.text.find("XPAT search stopped: its results would take more than 1 MB") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    // Lines that still arrive are dropped; a new search starts from nothing.
    const std::size_t kept = search.results().rows().size();
    search.lists().addResults({overview(9999, "late.rar (1/1)", "<late@x>", 5)}, "alt.test");
    search.updatexpatlist();
    EXPECT_EQ(search.results().rows().size(), kept);
    // A later search stops as soon as its lines arrive, until the list is cleared.
    search.lists().searchFailure.clear();
    search.lists().setSearchRunning(true);
    search.lists().addResults({overview(10000, "later.rar (1/1)", "<later@x>", 5)}, "alt.test");
    search.updatexpatlist();
    EXPECT_FALSE(search.lists().searchRunning);
    EXPECT_EQ(search.lists().searchFailure, search.results().limitText());
    EXPECT_EQ(search.results().rows().size(), kept);
    search.results().clear();
    EXPECT_FALSE(search.results().limitReached());
    EXPECT_EQ(search.results().memoryBytes(), 0u);
}

}  // namespace
}  // namespace vexlo
