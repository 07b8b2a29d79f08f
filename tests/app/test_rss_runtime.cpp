// The RSS runtime inside the controller: the list and filters read at start,
// the RSSTimer start action, the minute tick fetching an accepted item's NZB
// into the queue through the import thread, and both files written at exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <fstream>

#include "HttpFixture.h"
#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "queue/ImportnzbThread.h"
#include "search/rss/RssClient.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// NZB served for every path except /feed, so fetching the accepted item's link yields one
// collection.
const char* kNzb =
    "<?xml version=\"1.0\"?><nzb><file poster=\"p\" date=\"1191446045\" subject=\"a.bin (1/1)\">"
    "<groups><group>alt.test</group></groups><segments><segment number=\"1\" bytes=\"100\">a@b</segment>"
    "</segments></file></nzb>";

struct RssRuntime : ::testing::Test {
    int argc = 1;
    char arg0[8] = "vexlo";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    test::TempDir dir;
    QtMainThread mainThread;
    // The /feed reply has two items. The first links back to this fixture's own port, taken from
    // the part of the Host header after the colon. The second has a link without a port.
    test::HttpFixture http{[](const test::FixtureRequest& r) {
        test::FixtureReply reply;
        if (r.path() == "/feed")
            reply.body = "<rss><channel><item><title>Wanted.Show.S01E01</title><link>" +
                         QByteArray("http://127.0.0.1:") + r.headers.value("host").split(':').value(1) +
                         "/nzb/1</link></item><item><title>Other</title><link>http://127.0.0.1/x</link></item>"
                         "</channel></rss>";
        else
            reply.body = kNzb;
        return reply;
    }};
    std::unique_ptr<AppController> c;

    void SetUp() override { MainThread::install(&mainThread); }
    // The controller is torn down and destroyed while the main thread is still installed, and only
    // then is the main thread removed.
    void TearDown() override {
        if (c) c->teardown();
        c.reset();
        MainThread::install(nullptr);
    }
    fs::path misc() const { return dir / "data" / "misc"; }
    // Options are saved as config.vex in misc before the controller exists, so start() reads them.
    void startWith(const TOptions& o) {
        fs::create_directories(misc());
        ASSERT_TRUE(CFG_save(misc(), "config.vex", o));
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", po);
        ASSERT_TRUE(c->start());
    }
    // Pumps the Qt event loop in 10 ms slices for at most 10 seconds, then checks done() once
    // more.
    bool spinUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

TEST_F(RssRuntime, StartActionTimerAndMinuteTickQueueAcceptedItems) {
    TOptions o;
    o.Startup.RSSTimer = true;
    o.RSS.URL = (http.root() + "/feed").toStdString();
    o.RSS.Timermin = 1;  // 20 minutes
    o.RSS.Paused = true;
    o.NZBDir = (dir / "nzb").string();
    fs::create_directories(misc());
    // The filter line ends in CRLF on disk; the rules read back at start end in a plain LF.
    test::writeFile(misc() / "rssfilters.vex", "wanted* | A\r\n");
    RssItem old{"Old item", "kept", 45000.0, "http://127.0.0.1/old", false, false};
    // A saved old item, so the list loaded at start has exactly one row.
    ASSERT_TRUE(saveRssTree(misc() / "rsstree.vex", {old}));
    startWith(o);
    RssClient& rss = *c->rss();
    ASSERT_EQ(rss.items().size(), 1u);
    EXPECT_EQ(rss.rules(), "wanted* | A\n");

    // With Startup.RSSTimer set, deferredStart switches the timer on and a first fetch of the feed
    // runs.
    c->deferredStart();
    EXPECT_TRUE(rss.timerOn());
    ASSERT_TRUE(spinUntil([&] { return !rss.busy(); }));
    // Two new feed items plus the saved one. Wanted.Show.S01E01 matches the wanted* rule, is
    // marked accepted and waits in autoDownloads.
    ASSERT_EQ(rss.items().size(), 3u);
    EXPECT_EQ(rss.items()[0].name, "Other");  // new rows above the old one
    EXPECT_TRUE(rss.items()[1].accepted);
    ASSERT_EQ(rss.autoDownloads().size(), 1u);

    // The minute tick fetches the waiting item's NZB from the fixture and passes it through the
    // import thread. The queued collection takes the item's title, and autoDownloads empties.
    c->housekeepingTick();
    ASSERT_TRUE(spinUntil([&] { return !rss.busy() && c->importThread()->idle() && !c->queue().collections().empty(); }));
    ASSERT_EQ(c->queue().collections().size(), 1u);
    EXPECT_EQ(c->queue().collections().front()->Name, "Wanted.Show.S01E01");
    EXPECT_TRUE(rss.autoDownloads().empty());

    // Rules set after start are what teardown writes, byte for byte, with no line ending added.
    rss.setRules("other | A");
    c->teardown();
    const auto saved = loadRssTree(misc() / "rsstree.vex");
    ASSERT_EQ(saved.size(), 3u);
    // The old item stays below the new rows in the saved tree.
    EXPECT_EQ(saved[2].name, "Old item");
    std::ifstream in(misc() / "rssfilters.vex", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "other | A");
}

TEST_F(RssRuntime, NoTimerWithoutTheStartActionAndNoFilterFileWritten) {
    TOptions o;
    o.RSS.URL = (http.root() + "/feed").toStdString();
    startWith(o);
    c->deferredStart();
    // Without Startup.RSSTimer the timer stays off, and no request reaches the feed.
    EXPECT_FALSE(c->rss()->timerOn());
    EXPECT_TRUE(http.requests.empty());
    c->teardown();
    // The tree file is still written at exit, even though nothing was fetched.
    EXPECT_TRUE(fs::exists(misc() / "rsstree.vex"));
    // Without a file or an editor there are no rules to keep; the help text shows next time.
    EXPECT_FALSE(fs::exists(misc() / "rssfilters.vex"));
}

}  // namespace
