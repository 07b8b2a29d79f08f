// The RSS runtime against a loopback HTTP server: the timer with a fake minute
// tick (old items never fetched again, new accepted ones once, denied ones
// never), a failed NZB fetch retried the next minute, switching off dropping
// waiting downloads, manual refresh and add, the Newzleech and binindex POST
// forms, gzip only for the Binsearch host, and the two files.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <fstream>

#include "HttpFixture.h"
#include "QtLoop.h"
#include "base/Log.h"
#include "config/Options.h"
#include "queue/NzbNaming.h"
#include "search/rss/RssClient.h"
#include "support/TestSupport.h"

namespace vexlo {
namespace {

using namespace std::chrono_literals;

// Builds an RSS 2.0 document with one item per name, in the given order, each linked to
// root/nzb/<name>. Those links fall through to the fixture's NZB branch, so fetching one returns
// "<nzb>/nzb/<name></nzb>".
QByteArray feedOf(const QByteArray& root, std::initializer_list<const char*> names) {
    QByteArray x = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title>";
    for (const char* n : names)
        x += QByteArray("<item><title>") + n + "</title><link>" + root + "/nzb/" + n + "</link><description>d</description></item>";
    return x + "</channel></rss>";
}

// Counts recorded requests whose path, query included, equals the given one. This proves a link
// was fetched exactly once or never at all.
int countRequests(const test::HttpFixture& f, const QByteArray& path) {
    int n = 0;
    for (const auto& r : f.requests) n += r.path() == path;
    return n;
}

// Drains the shared LogQueue, so a second call sees only the lines logged after the first call.
std::string logText() {
    std::string lines;
    for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
    return lines;
}

// Each test gets a fresh temp directory, fresh options and a fresh client. Whatever the client
// hands over through its import sink lands in imports.
struct RssClientTest : ::testing::Test {
    static void SetUpTestSuite() { test::ensureQtApp(); }
    test::TempDir dir;
    TOptions o;
    std::vector<ImportRequest> imports;
    QByteArray feed;
    int nzbFailures = 0;  // NZB requests answered 500 before one succeeds
    // Paths starting with /feed or /binsearch.rss answer with the current feed member, which is
    // read at request time so a test can swap the feed between refreshes. Every other path counts
    // as an NZB: the first nzbFailures requests get 500, later ones a body that echoes the path.
    test::HttpFixture http{[this](const test::FixtureRequest& r) {
        test::FixtureReply reply;
        if (r.path().startsWith("/feed") || r.path().startsWith("/binsearch.rss")) {
            reply.body = feed;
        } else if (nzbFailures > 0) {
            --nzbFailures;
            reply.status = 500;
        } else {
            reply.body = "<nzb>" + r.path() + "</nzb>";
        }
        return reply;
    }};
    std::unique_ptr<RssClient> rss;

    // Empties the log queue first, so logText only ever sees lines from this test.
    void SetUp() override {
        LogQueue::instance().takeAll();
        // The NZB and download folders are set before the client is built, and both point inside
        // the temp directory.
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        // The misc directory is where rssfilters.vex and rsstree.vex are written and read (see
        // ListAndFiltersFiles).
        rss = std::make_unique<RssClient>(o, dir / "misc", dir / "fallback");
        rss->setImportSink([this](const ImportRequest& r) { imports.push_back(r); });
    }
    QByteArray root() const { return http.root(); }
    std::string url(const char* path) const { return (root() + path).toStdString(); }
    // Spins the Qt loop until no request runs, and fails after 10 s. A failed ASSERT here only
    // leaves the helper; the calling test goes on.
    void settle() { ASSERT_TRUE(test::spinUntil([&] { return !rss->busy(); }, 10s)); }
    // One simulated minute, then a wait for whatever request that minute started.
    void tick() {
        rss->minuteTick();
        settle();
    }
};

TEST_F(RssClientTest, TimerDownloadsNewAcceptedItemsOnce) {
    o.RSS.FirstinQueue = true;
    // The last matching line decides. Monk.S01E01.HDTV matches monk* and then *hdtv*, so it is
    // denied. "Other" matches no line, and no match also denies.
    rss->setRules("monk* | A\n*hdtv* | D\n");
    feed = feedOf(root(), {"Monk.S01E01.DVDRip", "Monk.S01E01.HDTV", "Other"});
    // Switching on starts a refresh at once, which is why busy() is already true on the next line.
    ASSERT_TRUE(rss->switchTimerOn(url("/feed"), 10));
    EXPECT_TRUE(rss->busy());
    settle();
    ASSERT_EQ(rss->items().size(), 3u);
    EXPECT_EQ(rss->items()[0].name, "Monk.S01E01.DVDRip");
    EXPECT_TRUE(rss->items()[0].accepted);
    EXPECT_TRUE(rss->items()[1].denied);
    EXPECT_TRUE(rss->items()[2].denied);
    // Only the one accepted item waits to be fetched; denied rows never enter this list.
    ASSERT_EQ(rss->autoDownloads().size(), 1u);
    const std::string log = logText();
    EXPECT_NE(log.find(" [RSS] Refreshing " + url("/feed")), std::string::npos) << log;
    EXPECT_NE(log.find(" [RSS] Monk.S01E01.DVDRip"), std::string::npos) << log;

    // Minute 1: the waiting entry is fetched, saved and handed over as first in queue.
    tick();
    // Mode "f" comes from FirstinQueue. With Paused as well it becomes "fp" (see
    // FailedFetchIsRetriedTheNextMinute).
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].name, "Monk.S01E01.DVDRip");
    // The NZB is saved under NZBDir as <name>.nzb.
    EXPECT_EQ(imports[0].path, (dir / "nzb" / "Monk.S01E01.DVDRip.nzb").string());
    EXPECT_EQ(imports[0].mode, "f");
    EXPECT_EQ(imports[0].move, "");
    EXPECT_EQ(imports[0].downloadFolder, collectionFolders("Monk.S01E01.DVDRip", o).download);
    EXPECT_EQ(imports[0].unrarFolder, collectionFolders("Monk.S01E01.DVDRip", o).unrar);
    EXPECT_TRUE(std::filesystem::exists(imports[0].path));
    EXPECT_TRUE(rss->autoDownloads().empty());

    // Minutes 2..10: the tenth minute since the fetch refreshes; the feed has two new items.
    feed = feedOf(root(), {"Monk.S01E02.DVDRip", "Monk.S01E02.HDTV", "Monk.S01E01.DVDRip", "Monk.S01E01.HDTV", "Other"});
    // The fetch in minute 1 restarted the count, and that minute counts as the first. Minutes 2..9
    // bring the count to 9 and make no request; minute 10 reaches 10 and refreshes.
    const std::size_t before = http.requests.size();
    for (int minute = 2; minute <= 9; ++minute) tick();
    EXPECT_EQ(http.requests.size(), before);
    tick();
    EXPECT_EQ(http.requests.size(), before + 1);
    // The three known rows stay and the two new ones are added. Unlike the first fill, which kept
    // feed order, the new rows sit on top with the later feed entry first.
    ASSERT_EQ(rss->items().size(), 5u);
    EXPECT_EQ(rss->items()[0].name, "Monk.S01E02.HDTV");  // new rows on top
    EXPECT_EQ(rss->items()[1].name, "Monk.S01E02.DVDRip");
    // Monk.S01E01.DVDRip is already a known row, so it is not queued again; only S01E02.DVDRip
    // waits.
    ASSERT_EQ(rss->autoDownloads().size(), 1u);
    tick();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].name, "Monk.S01E02.DVDRip");
    // Each accepted link was fetched exactly once in the whole run, and neither denied link ever
    // was.
    EXPECT_EQ(countRequests(http, "/nzb/Monk.S01E01.DVDRip"), 1);
    EXPECT_EQ(countRequests(http, "/nzb/Monk.S01E02.DVDRip"), 1);
    EXPECT_EQ(countRequests(http, "/nzb/Monk.S01E01.HDTV") + countRequests(http, "/nzb/Monk.S01E02.HDTV"), 0);
}

// Interval 60 keeps any refresh out of the two ticks. Paused together with FirstinQueue gives mode
// "fp".
TEST_F(RssClientTest, FailedFetchIsRetriedTheNextMinute) {
    o.RSS.Paused = true;
    o.RSS.FirstinQueue = true;
    rss->setRules("* | A\n");
    feed = feedOf(root(), {"One"});
    ASSERT_TRUE(rss->switchTimerOn(url("/feed"), 60));
    settle();
    // The next NZB request gets a 500.
    nzbFailures = 1;
    tick();
    EXPECT_TRUE(imports.empty());
    // The failed entry stays at the head of the waiting list.
    ASSERT_EQ(rss->autoDownloads().size(), 1u);
    tick();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].mode, "fp");
    EXPECT_TRUE(rss->autoDownloads().empty());
    // Two requests: the failed one and the retry that worked.
    EXPECT_EQ(countRequests(http, "/nzb/One"), 2);
}

TEST_F(RssClientTest, SwitchingOffDropsWaitingDownloads) {
    rss->setRules("* | A\n");
    feed = feedOf(root(), {"One", "Two"});
    ASSERT_TRUE(rss->switchTimerOn(url("/feed"), 10));
    settle();
    EXPECT_EQ(rss->autoDownloads().size(), 2u);
    // Switching off clears the waiting downloads at once but leaves the listed rows in place.
    rss->switchTimerOff();
    EXPECT_FALSE(rss->timerOn());
    EXPECT_TRUE(rss->autoDownloads().empty());
    const std::size_t before = http.requests.size();
    // minuteTick is called without settle here, because no request may start while the timer is
    // off.
    for (int minute = 0; minute < 12; ++minute) rss->minuteTick();
    EXPECT_FALSE(rss->busy());
    EXPECT_EQ(http.requests.size(), before);
    EXPECT_EQ(rss->items().size(), 2u);  // the rows stay
}

// A manual refresh still running blocks switching the timer on, and the timer stays off. Once the
// request settles, switching on works.
TEST_F(RssClientTest, TimerRefusedWhileARequestRuns) {
    feed = feedOf(root(), {"One"});
    ASSERT_TRUE(rss->refresh(url("/feed")));
    EXPECT_FALSE(rss->switchTimerOn(url("/feed"), 10));
    EXPECT_FALSE(rss->timerOn());
    settle();
    EXPECT_TRUE(rss->switchTimerOn(url("/feed"), 10));
    settle();
    EXPECT_FALSE(rss->refresh(url("/feed")));  // manual refresh is off while the timer runs
}

// No rules are set, and a manual refresh leaves each row neither accepted nor denied. It also
// queues nothing.
TEST_F(RssClientTest, ManualRefreshReplacesTheListAndAddsHandOver) {
    feed = feedOf(root(), {"Alpha", "Beta"});
    ASSERT_TRUE(rss->refresh(url("/feed")));
    EXPECT_FALSE(rss->refresh(url("/feed")));  // one request at a time
    settle();
    ASSERT_EQ(rss->items().size(), 2u);
    EXPECT_FALSE(rss->items()[0].accepted || rss->items()[0].denied);
    feed = feedOf(root(), {"Gamma"});
    ASSERT_TRUE(rss->refresh(url("/feed")));
    EXPECT_TRUE(rss->items().empty());  // cleared at once
    settle();
    ASSERT_EQ(rss->items().size(), 1u);
    EXPECT_TRUE(rss->autoDownloads().empty());

    // The row is copied, because the list is later cleared by a refresh.
    const RssItem item = rss->items()[0];
    // Adding the same item twice gives two files: the second gets an x appended (Gamma.nzb, then
    // Gammax.nzb), so the first is not overwritten. The import name stays Gamma both times.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rss->addToQueue(item, RssClient::defaultAddRequest(item, o, true)));
        settle();
    }
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].mode, "p");
    EXPECT_EQ(imports[0].path, (dir / "nzb" / "Gamma.nzb").string());
    EXPECT_EQ(imports[1].path, (dir / "nzb" / "Gammax.nzb").string());
    EXPECT_EQ(imports[1].name, "Gamma");
    // With false as the last argument, defaultAddRequest gives mode "" instead of "p".
    ASSERT_TRUE(rss->addToQueue(item, RssClient::defaultAddRequest(item, o, false)));
    settle();
    EXPECT_EQ(imports.back().mode, "");

    // An address that is no HTTP address keeps the list.
    EXPECT_FALSE(rss->refresh("file:///etc/passwd"));
    // A refused refresh returns false and keeps the list. An accepted refresh clears the list as
    // soon as it starts.
    EXPECT_EQ(rss->items().size(), 1u);

    // A failed refresh adds nothing; a reply that is no feed gives no rows.
    feed = "<html>no feed</html>";
    // The refresh is accepted and the list cleared; the HTML reply then parses to no rows.
    ASSERT_TRUE(rss->refresh(url("/feed")));
    settle();
    EXPECT_TRUE(rss->items().empty());
}

// Both service addresses point at the loopback fixture, so the POST forms can be inspected.
TEST_F(RssClientTest, NewzleechAndBinindexLinksArePosted) {
    o.Services.NewzleechRoot = root().toStdString() + "/";
    o.Services.BinindexNZBUrl = url("/bi/nzb.php");
    // RssItem fields in order: name, description, date, link, accepted, denied.
    const RssItem leech{"Leech", "", 0, "http://www.newzleech.com/?p=12345", false, false};
    const RssItem bindex{"Bindex", "", 0, "http://binindex.example/view.php?c=77&x", false, false};
    const RssItem plain{"Plain", "", 0, url("/get/plain.nzb?id=1"), false, false};
    for (const RssItem* i : {&leech, &bindex, &plain}) {
        ASSERT_TRUE(rss->addToQueue(*i, RssClient::defaultAddRequest(*i, o, false))) << i->name;
        settle();
    }
    ASSERT_EQ(http.requests.size(), 3u);
    const auto& a = http.requests[0];
    EXPECT_EQ(a.method, "POST");
    EXPECT_EQ(a.path(), "/index.php");
    // The p value from the Newzleech link goes into binary[], with the brackets percent-encoded.
    // The form is posted to the root plus index.php.
    EXPECT_EQ(a.body, "getnzb=Get+NZB&binary%5B%5D=12345");
    EXPECT_EQ(a.headers.value("content-type"), "application/x-www-form-urlencoded");
    const auto& b = http.requests[1];
    EXPECT_EQ(b.method, "POST");
    EXPECT_EQ(b.path(), "/bi/nzb.php");
    // The id from the feed cannot add form fields of its own.
    EXPECT_EQ(b.body, "category=all&collection=collections&search=vexlo&ids%5B%5D=77%26x");
    // A plain link is fetched with GET, query kept.
    EXPECT_EQ(http.requests[2].method, "GET");
    EXPECT_EQ(http.requests[2].path(), "/get/plain.nzb?id=1");
    // Every request, GET or POST, carries the same user-agent.
    for (const auto& r : http.requests) EXPECT_EQ(r.headers.value("user-agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(imports.size(), 3u);
}

// A file: link is accepted and queued like any other.
TEST_F(RssClientTest, OnlyHttpLinksAreFetched) {
    rss->setRules("* | A\n");
    feed = "<rss><channel><item><title>Local</title><link>file:///etc/passwd</link></item></channel></rss>";
    ASSERT_TRUE(rss->switchTimerOn(url("/feed"), 10));
    settle();
    ASSERT_EQ(rss->autoDownloads().size(), 1u);
    const std::size_t before = http.requests.size();
    // No settle is needed here, since no request starts.
    rss->minuteTick();
    EXPECT_FALSE(rss->busy());
    EXPECT_TRUE(rss->autoDownloads().empty());  // dropped with a log line, not retried forever
    EXPECT_EQ(http.requests.size(), before);
    EXPECT_TRUE(imports.empty());
    EXPECT_NE(logText().find("cannot be requested: Local"), std::string::npos);
    // A manual add of the same row is refused as well.
    EXPECT_FALSE(rss->addToQueue(rss->items()[0], RssClient::defaultAddRequest(rss->items()[0], o, false)));
}

TEST_F(RssClientTest, GzipOnlyForTheBinsearchHost) {
    o.Services.BinsearchRoot = "http://www.binsearch.info";
    struct Case {
        const char* url;
        bool gzip;
    } cases[] = {{"http://www.binsearch.info/rss.php?g=x", true},
                 {"HTTP://BINSEARCH.INFO/rss", true},
                 {"http://www.nzbindex.nl/rss/", false},
                 {"http://binsearch/rss", false}};
    for (const Case& c : cases) EXPECT_EQ(rssWantsGzip(c.url, o), c.gzip) << c.url;
    feed = feedOf(root(), {"One"});
    ASSERT_TRUE(rss->refresh(url("/binsearch.rss")));
    settle();
    ASSERT_TRUE(rss->refresh(url("/feed")));
    settle();
    // The request to /binsearch.rss does not ask for identity encoding; the plain /feed request
    // does.
    ASSERT_EQ(http.requests.size(), 2u);
    EXPECT_NE(http.requests[0].headers.value("accept-encoding"), "identity");
    EXPECT_EQ(http.requests[1].headers.value("accept-encoding"), "identity");
}

// The fixture never answers. Waiting until the request reaches the server means abort cuts a live
// request. The mode then returns to None and no rows are added.
TEST_F(RssClientTest, AbortEndsTheRequestAndAddsNothing) {
    test::HttpFixture stall([](const test::FixtureRequest&) {
        test::FixtureReply r;
        r.stall = true;
        return r;
    });
    ASSERT_TRUE(rss->refresh((stall.root() + "/feed").toStdString()));
    ASSERT_TRUE(test::spinUntil([&] { return !stall.requests.empty(); }, 5s));
    rss->abort();
    settle();
    EXPECT_TRUE(rss->items().empty());
    EXPECT_EQ(rss->mode(), RssClient::Mode::None);
}

TEST_F(RssClientTest, AFeedThatNeverAnswersEndsByTheDeadlineOfTheSettings) {
    test::HttpFixture stall([](const test::FixtureRequest&) {
        test::FixtureReply r;
        r.stall = true;
        return r;
    });
    // The options as the setup dialog leaves them; the client takes them up when told.
    o.HTTPRequestDeadline = 1;
    // The new 1 s deadline only takes effect after applyOptions.
    rss->applyOptions();
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(rss->refresh((stall.root() + "/feed").toStdString()));
    settle();
    // The elapsed time must land between 0.9 s and 5 s. This shows the deadline was applied and
    // neither skipped nor ignored.
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(rss->items().empty());
    std::string lines;
    for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
    EXPECT_NE(lines.find("no complete reply within 1 s"), std::string::npos) << lines;
}

TEST_F(RssClientTest, ListAndFiltersFiles) {
    // No filters file exists yet, so loading fails.
    EXPECT_FALSE(rss->loadFilters());
    rss->setRules("monk* | A\n24.* | D");
    ASSERT_TRUE(rss->saveFilters());
    std::ifstream in(dir / "misc" / "rssfilters.vex", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Lines are saved with CRLF and no trailing line end. Loading turns them back into LF.
    EXPECT_EQ(text, "monk* | A\r\n24.* | D");
    RssClient other(o, dir / "misc", dir / "fallback");
    ASSERT_TRUE(other.loadFilters());
    EXPECT_EQ(other.rules(), "monk* | A\n24.* | D");

    // items() gives a writable list, so rows can be set directly.
    rss->items() = {RssItem{"A", "desc", 45000.5, "http://x/a", true, false}, RssItem{"B", "", 45000.25, "http://x/b", false, true}};
    ASSERT_TRUE(rss->saveList());
    other.loadList();
    ASSERT_EQ(other.items().size(), 2u);
    EXPECT_EQ(other.items()[1].name, "B");
    EXPECT_TRUE(other.items()[1].denied);
    // The date survives the round trip exactly.
    EXPECT_EQ(other.items()[0].date, 45000.5);

    // A list that cannot be read is kept beside before anything overwrites it.
    {
        std::ofstream bad(dir / "misc" / "rsstree.vex", std::ios::binary | std::ios::trunc);
        bad << "Ver\x01" << std::string("\x10\x00\x00\x00" "ab", 6);
    }
    RssClient third(o, dir / "misc", dir / "fallback");
    third.loadList();
    EXPECT_TRUE(third.items().empty());
    // The unreadable list is kept as rsstree.vex.bad, and the client starts empty.
    EXPECT_TRUE(std::filesystem::exists(dir / "misc" / "rsstree.vex.bad"));
    EXPECT_NE(logText().find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace vexlo
