// `vexlo --search SITE` against a loopback HTTP fixture: rows as JSON, a
// chosen row's NZB into the queue file, and the errors of the command line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "HttpFixture.h"
#include "SitePages.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace vexlo::test {
namespace {

// Result of one child run: the exit status and both output streams, read in full after the run
// ends.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program runs as a child while this process serves its HTTP requests.
ProgramRun runWithLoop(const std::filesystem::path& data, const QStringList& args) {
    QProcess p;
    p.start(QString::fromStdString(vexloProgram().string()), QStringList{"--data-dir", QString::fromStdString(data.string())} + args);
    QElapsedTimer t;
    t.start();
    // Polls for up to 60 s and lets this process's event loop run in 20 ms slices, so the fixture
    // server can answer the child; waiting on the child alone would leave its requests unserved.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    ProgramRun r;
    // A crash gives -1 rather than an exit code, so no status check can pass by chance.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The application must exist before the fixture's server is made.
struct QtApp {
    QtApp() {
        // Several tests build a QtApp; only the first creates the application, which is never
        // deleted and lives until the process ends.
        if (QCoreApplication::instance()) return;
        // These are static because QCoreApplication keeps references to argc and argv, which must
        // outlive it.
        static int argc = 1;
        static char name[] = "site-search-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
};

struct HeadlessSiteSearch : ::testing::Test {
    // Declared first so it is built before dir and server, since members are constructed in
    // declaration order.
    QtApp app;
    void SetUp() override {
        // Runs after construction, so the fixture's root address is known; the binsearch root
        // setting sends every site search to it.
        writeSettings(dir / "data", {{"Services", {{"BinsearchRoot", server.root().toStdString()}}},
                                     {"Basic", {{"DownloadDir", (dir / "dl").string()}, {"NZBDir", (dir / "nzb").string()}}}});
    }
    TempDir dir;
    // Answers /feed with an RSS document of two items, any path holding action=nzb with an NZB
    // document, and anything else with a search page of two rows, ids 111 and 222.
    HttpFixture server{[](const FixtureRequest& r) {
        if (r.path() == "/feed")
            return FixtureReply{200, "<rss version=\"2.0\"><channel><item><title>Monk.S01E01.HDTV</title>"
                                     "<enclosure url=\"http://x/1.nzb\"/></item><item><title>Monk.S01E02.DVDRip</title>"
                                     "<link>http://x/2.nzb</link></item></channel></rss>"};
        if (r.path().contains("action=nzb")) return FixtureReply{200, QByteArray::fromStdString(nzbDocument("Film.Title"))};
        return FixtureReply{200, QByteArray::fromStdString(binsearchSearchPage(
                                     {{"111", "Film.Title &amp; more", "a@x.org", "alt.binaries.test", ""},
                                      {"222", "Other", "b@x.org", "alt.binaries.test", ""}},
                                     false, true))};
    }};
};

TEST_F(HeadlessSiteSearch, PrintsRowsAndQueuesAChosenRow) {
    // The search words are joined into the q parameter, and --max is passed on as max.
    ProgramRun r = runWithLoop(dir / "data", {"--search", "binsearch", "--max", "50", "film", "title"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"index\":1,\"subject\":\"Film.Title & more\",\"size\":1610612736,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"index\":2,"), std::string::npos);
    ASSERT_FALSE(server.requests.empty());
    EXPECT_EQ(server.requests.back().value("q"), "film title");
    EXPECT_EQ(server.requests.back().value("max"), "50");

    // Adding row 1 requests the NZB of its id 111, and the entity in its subject appears as & in
    // the queue.
    r = runWithLoop(dir / "data", {"--search", "binsearch", "--add", "1", "--paused", "film"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server.requests.back().path(), "/index.php?action=nzb&111=on");
    std::string queue;
    ASSERT_EQ(runVexlo(dir / "data", {"--dump-queue"}, &queue), 0);
    EXPECT_NE(queue.find("Film.Title & more"), std::string::npos) << queue;
}

// The answer comes from the import itself: a post merged into a collection of
// its name is queued too, although the number of collections stays the same.
TEST_F(HeadlessSiteSearch, AnAddMergedIntoACollectionIsQueued) {
    // writeSettings replaces the whole file, so the earlier keys are written again beside
    // MergeNZB.
    writeSettings(dir / "data", {{"Services", {{"BinsearchRoot", server.root().toStdString()}}},
                                 {"Basic", {{"DownloadDir", (dir / "dl").string()}, {"NZBDir", (dir / "nzb").string()},
                                            {"MergeNZB", "1"}}}});
    // Two adds of the same row: each must report queued on standard error, and the second is
    // merged into the collection the first made.
    for (int round = 0; round < 2; ++round) {
        const ProgramRun r = runWithLoop(dir / "data", {"--search", "binsearch", "--add", "1", "film"});
        ASSERT_EQ(r.status, 0) << "round " << round << ": " << r.err;
        EXPECT_NE(r.err.find("queued"), std::string::npos) << r.err;
    }
    std::string queue;
    ASSERT_EQ(runVexlo(dir / "data", {"--dump-queue"}, &queue), 0);
    const std::string name = "\"name\":\"Film.Title & more\"";
    ASSERT_NE(queue.find(name), std::string::npos) << queue;
    // Equal first and last positions mean the name occurs exactly once.
    EXPECT_EQ(queue.find(name), queue.rfind(name)) << "one collection: " << queue;
}

TEST_F(HeadlessSiteSearch, FeedItemsWithFilterVerdicts) {
    // Each filter line gives a pattern, a verdict and an optional folder. Episode 1 matches both
    // lines and comes out rejected; episode 2 matches only the first and takes its folder
    // /dl/monk.
    writeFile(dir / "data" / "misc" / "rssfilters.vex", "monk* | A | /dl/monk\r\n*hdtv* | D\r\n");
    const ProgramRun r = runWithLoop(dir / "data", {"--rss", QString::fromLatin1(server.root() + "/feed")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first item's link comes from its enclosure, the second's from its link element.
    EXPECT_NE(r.out.find("\"name\":\"Monk.S01E01.HDTV\",\"description\":\"\",\"link\":\"http://x/1.nzb\",\"accepted\":false"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"link\":\"http://x/2.nzb\",\"accepted\":true,\"downloadFolder\":\"/dl/monk\""), std::string::npos)
        << r.out;
    // An address that is not HTTP is refused with a message and a non-zero status.
    const ProgramRun bad = runWithLoop(dir / "data", {"--rss", "ftp://x/feed"});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("not an HTTP address"), std::string::npos) << bad.err;
}

TEST_F(HeadlessSiteSearch, ErrorsEndWithAMessageAndAStatus) {
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--search", "nosuchsite", "x"}, "unknown search kind"},
        {{"--search", "binsearch"}, "nothing to search for"},
        {{"--search", "binsearch", "--max"}, "needs a value"},
        {{"--search", "binsearch", "--bogus", "x"}, "unknown option --bogus"},
        {{"--search", "binsearch", "--add", "9", "x"}, "there is no row 9"},
        {{"--search", "yabse", "x"}, "yabse search failed"},
    };
    // Each case must fail and name its fault on standard error.
    for (const auto& c : cases) {
        const ProgramRun r = runWithLoop(dir / "data", c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Answers every request with a header announcing a large body and then one
// byte every 100 ms, so no request ever falls idle.
class DrippingPeer : public QObject {
public:
    DrippingPeer() {
        // Port 0 lets the system pick a free loopback port, which root reports.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Sockets delete themselves when the client hangs up.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    // Waits for the end of a request header and answers each socket at most once.
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    // The announced million bytes would take about 100000 s at one byte per 100
                    // ms, so no reply ever completes.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000000\r\n\r\n");
                    // The timer is owned by the socket and stops with it.
                    auto* drip = new QTimer(s);
                    connect(drip, &QTimer::timeout, s, [s] { s->write(" "); });
                    drip->start(100);
                });
            }
        });
    }
    QByteArray root() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }

private:
    QTcpServer server_;
};

TEST_F(HeadlessSiteSearch, EveryRequestEndsByTheDeadlineOfTheSettings) {
    DrippingPeer peer;
    const std::string root = peer.root().toStdString();
    // Only these keys change, and the settings from SetUp stay; the 2 s deadline applies alike to
    // the site search, the feed and the newznab indexer.
    patchSettings(dir / "data", {{"Connection", {{"HTTPRequestDeadline", "2"}}},
                                 {"Services", {{"BinsearchRoot", root}}},
                                 {"Newznab", {{"Count", "1"}, {"Indexer1Name", "Slow"}, {"Indexer1Url", root + "/api"},
                                              {"Indexer1ApiKey", "0123456789abcdef"}}}});
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"site search", {"--search", "binsearch", "film"}},
        {"feed", {"--rss", QString::fromStdString(root + "/feed")}},
        {"indexer", {"--search", "newznab", "show"}},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        const ProgramRun r = runWithLoop(dir / "data", c.args);
        const qint64 ms = t.elapsed();
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_NE(r.err.find("no complete reply within 2 s"), std::string::npos) << c.what << ": " << r.err;
        // The inactivity time-out (a minute) never fires: the deadline ends each request.
        EXPECT_GE(ms, 1900) << c.what;
        // The 1900 ms bound allows for timer rounding below 2 s, and 20 s is well short of the
        // minute-long time-out and of runWithLoop's 60 s limit.
        EXPECT_LT(ms, 20000) << c.what;
    }
}

}  // namespace
}  // namespace vexlo::test
