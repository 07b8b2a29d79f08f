// The NL SS search and fetch operations against vexlo-nlss-mock on loopback:
// results, collections, message ids into the queue and NZB files, the time-out,
// repeat mode and malformed replies.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sstream>

#include "QtLoop.h"
#include "SocksProxy.h"
#include "support/NlssMockProcess.h"
#include "base/Log.h"
#include "config/Options.h"
#include "queue/Queue.h"
#include "search/nlss/NlssSearch.h"
#include "search/nlss/NlssStatusPage.h"
#include "support/TestSupport.h"

namespace vexlo {
namespace {

using namespace std::chrono_literals;

// Mock reply fixture: msg= is a notice that the search test expects back as "Hello\nthere", each
// res= row is one result whose fields are split at \t, and each ids= row gives the message ids of
// the result named in its first field, with "-" for a part that has none. Row 101 has 3000 bytes
// in 3 parts, 102 has 2000 in 2, and 103 has one part but two ids.
const char* kFixture =
    "msg=Hello<br><br>there\n"
    "res=101\\tLinux.Dist.part01.rar (01/03)\\t3000\\t3\\t3\\t1700000000\\talt.binaries.linux\\tme <me@x>\\tx101\n"
    "res=102\\tLinux.Dist.part02.rar (01/02)\\t2000\\t2\\t2\\t1700000000\\talt.binaries.linux\\tme <me@x>\\tx102\n"
    "res=103\\tLinux notes caf\\xE9 (1/\\xA7)\\t10\\t1\\t1\\t1700000000\\talt.binaries.linux\\tme\\tx103\n"
    "ids=101\\t<a1@x>\\ta2@x\\ta3@x\n"
    "ids=102\\tb1@x\\t-\n"
    "ids=103\\tc1@x\\tc2@x\n";

// Shared by each test: a fresh temp dir holds the mock's files and any NZB output, options carry
// the test key and IV, and every statusChanged text is kept in statuses in the order it came.
struct NlssService : ::testing::Test {
    test::TempDir dir;
    test::NlssMock mock;
    Queue queue;
    TOptions options;
    std::unique_ptr<NlssSearch> search;
    std::vector<std::string> statuses;

    // serve() sets the host only after this runs, so these tests rely on NlssSearch reading
    // options when a request starts rather than when it is built.
    void SetUp() override {
        test::ensureQtApp();
        options.Services.NLSSKey = test::kNlssTestKey;
        options.Services.NLSSIV = test::kNlssTestIv;
        options.NLSSLicenseID = "LIC-1";
        options.NLSSTimeout = 20;
        options.NZBDir = dir.path().string();
        search = std::make_unique<NlssSearch>(queue, options, "0.25");
        QObject::connect(search.get(), &NlssSearch::statusChanged,
                         [this](const QString& s) { statuses.push_back(s.toStdString()); });
    }
    // Starts the mock with one of its behaviours (normal, gzip, silent, hangup:N or a malformed
    // reply kind) and points the host setting at its loopback port.
    void serve(const std::string& behave = "normal") {
        ASSERT_TRUE(mock.start(dir.path(), kFixture, behave));
        options.Services.NLSSGeneralHost = mock.hostSetting();
    }
    // Starts a search and drives the Qt event loop until busy() turns false, returning false if
    // the limit passes first; an empty text becomes "linux dist", so callers may pass {}.
    bool run(NlssSearch::SearchParams p = {}, std::chrono::milliseconds limit = 20s) {
        if (p.text.empty()) p.text = "linux dist";
        std::string error;
        EXPECT_TRUE(search->search(p, error)) << error;
        return test::spinUntil([&] { return !search->busy(); }, limit);
    }
    // Same wait without starting anything, for fetches the test starts itself.
    bool wait(std::chrono::milliseconds limit = 20s) {
        return test::spinUntil([&] { return !search->busy(); }, limit);
    }
    // Finds a result by the id in its res= row; null when no row has it.
    NlssRow* row(const std::string& id) { return search->results().findResult(id); }
};

TEST_F(NlssService, SearchListsResultsAndSendsTheRequest) {
    serve();
    NlssSearch::SearchParams p;
    p.text = "linux dist";
    p.days = 7;
    ASSERT_TRUE(run(p));
    EXPECT_EQ(search->statusText(), "3 results");
    ASSERT_NE(row("103"), nullptr);
    // Row 103's fixture subject holds a byte above 0x7F and a "(1/…)" tail; the expected value is
    // the UTF-8 subject with that tail removed.
    EXPECT_EQ(row("103")->subject, "Linux notes caf\xC3\xA9");
    // Built from the two part fields of row 101, here 3 and 3.
    EXPECT_EQ(row("101")->partsText, "3/3");
    EXPECT_EQ(search->messages(), "Hello\nthere");
    // The request size shows as 0 bytes in this status text.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Sending request [0 bytes]"), statuses.end());
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [](const std::string& s) { return s.rfind("Receiving data [", 0) == 0; }));
    const std::string log = mock.log();
    // The mock logs the request it received line by line, ended by "----"; 7 days goes out
    // zero-padded as 07 and the license id as ssUser.
    EXPECT_NE(log.find("req=search\nsearchfor=linux dist\nssCliVer=39002\nssCat=other\nssDays=07\nssUser=LIC-1\n----"),
              std::string::npos)
        << log;
}

// The mock's gzip mode must still yield all three rows.
TEST_F(NlssService, GzipRepliesAreAccepted) {
    serve("gzip");
    ASSERT_TRUE(run());
    EXPECT_EQ(search->results().resultCount(), 3u);
}

TEST_F(NlssService, CollectionParentAddsAllItsMembersToTheQueue) {
    serve();
    NlssSearch::SearchParams p;
    p.collections = true;
    p.modes = {true, true, false};
    p.category = NlssCategory::General;
    p.days = 15;
    // The three rows come back as two roots here; the test takes the second as the collection, and
    // the getids request checked below shows its members are 101 and 102.
    ASSERT_TRUE(run(p));
    const auto& roots = search->results().roots();
    ASSERT_EQ(roots.size(), 2u);
    NlssRow* parent = roots[1].get();
    ASSERT_TRUE(parent->collection);
    EXPECT_EQ(parent->partsText, "2 files");

    // Set after the search, so the flag is read when the fetch runs.
    options.NLSSExporttoNZB = true;
    std::string error;
    QString done;
    // On success fetchDone carries the name given in the queue request.
    QObject::connect(search.get(), &NlssSearch::fetchDone, [&](bool ok, const QString& where) {
        if (ok) done = where;
    });
    // The request holds a kind, the collection name and two paths; only the name is checked,
    // through fetchDone.
    ASSERT_TRUE(search->fetchToQueue({parent}, {NlssQueueRequest::Normal, "Linux Dist", "/dl/LD", "/dl/LD"}, error))
        << error;
    ASSERT_TRUE(wait());
    EXPECT_EQ(done, "Linux Dist");
    EXPECT_EQ(search->statusText(), "Export to queue done");
    // Each getids entry is the row id, the row's last field and its part count, joined by commas
    // and separated by |; ssDays repeats the search's 15.
    EXPECT_NE(mock.log().find("req=getids\ncrcs=101,x101,3|102,x102,2\nssCliVer=39002\nssCat=other\nssDays=15\n"),
              std::string::npos)
        << mock.log();
    ASSERT_EQ(queue.collectionCount(), 1u);
    const QueueEntry* c = queue.collectionAt(0);
    ASSERT_EQ(c->Children.size(), 2u);
    // Child order is not assumed; the part01 name picks row 101's entry.
    const QueueEntry* first = c->Children[0]->Name.find("part01") != std::string::npos ? c->Children[0].get()
                                                                                         : c->Children[1].get();
    // The queue keeps the angle brackets the fixture gave this id, while the NZB below holds ids
    // without them.
    EXPECT_EQ(first->MessageIds[0], "<a1@x>");
    // 3000 bytes over 3 parts gives 1000 per segment, so the third size is 1000.
    EXPECT_EQ(first->SegmentSizes[2], 1000u);
    EXPECT_TRUE(row("101")->queued);
    // The second result's missing part stays missing; its one part carries the size.
    const QueueEntry* second = first == c->Children[0].get() ? c->Children[1].get() : c->Children[0].get();
    EXPECT_EQ(second->SegmentsPresent, 1);
    // 2000 bytes over 2 parts gives 1000 for the one part that is present.
    EXPECT_EQ(second->SegmentSizes[0], 1000u);
    // NLSSExporttoNZB wrote the same results into the NZB folder.
    const std::string nzb = test::readFile(dir / "Linux Dist.nzb");
    EXPECT_NE(nzb.find(">a1@x</segment>"), std::string::npos);
    EXPECT_NE(nzb.find(">b1@x</segment>"), std::string::npos);
}

// Only 103 and 101 go out here, straight to a named NZB file and not into the queue.
TEST_F(NlssService, ExportToNzbLeavesMismatchedRowsWithoutIds) {
    serve();
    ASSERT_TRUE(run());
    std::string error;
    ASSERT_TRUE(search->fetchToNzb({row("103"), row("101")}, dir / "pick.nzb", error)) << error;
    ASSERT_TRUE(wait());
    EXPECT_EQ(search->statusText(), "Export to NZB done");
    const std::string nzb = test::readFile(dir / "pick.nzb");
    // Two records for a one-part result: no ids for it.
    EXPECT_EQ(nzb.find("c1@x"), std::string::npos);
    // Row 103 still gets an entry whose subject ends in its part count (1/1), though no ids are
    // written for it.
    EXPECT_NE(nzb.find("subject=\"Linux notes caf\xC3\xA9 (1/1)\""), std::string::npos) << nzb;
    // Segment numbers start at 1, and the id is written without brackets.
    EXPECT_NE(nzb.find("number=\"1\">a1@x</segment>"), std::string::npos) << nzb;
    // The mismatch also leaves the row's own first id empty.
    EXPECT_TRUE(row("103")->messageIds[0].empty());
    EXPECT_EQ(queue.collectionCount(), 0u);
}

// The silent mock accepts the connection and never answers.
TEST_F(NlssService, SilentServiceTimesOut) {
    serve("silent");
    // Set before run, so the 1-second limit applies; the 900 ms floor leaves room for timer slack
    // and the 5000 ms ceiling shows the 20-second setting was not used.
    options.NLSSTimeout = 1;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(run({}, 10s));
    EXPECT_EQ(search->statusText(), "Timed out!");
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(search->results().resultCount(), 0u);
}

TEST_F(NlssService, RepeatModeRetriesOncePerSecondUntilAnswered) {
    // With hangup:2 the first two connections are dropped and the third is answered, hence two
    // "Hammering!" statuses and three connections.
    serve("hangup:2");
    NlssSearch::SearchParams p;
    p.repeat = true;
    ASSERT_TRUE(run(p, 15s));
    EXPECT_EQ(search->statusText(), "3 results");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Hammering!"), 2);
    // Three connections, each at least about a second after the previous one.
    std::istringstream in(mock.log());
    std::vector<long long> times;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("connection ", 0) == 0) times.push_back(std::stoll(line.substr(11)));
    ASSERT_EQ(times.size(), 3u);
    // Half a second is the floor checked, looser than the one-second spacing, to tolerate
    // scheduling delays.
    EXPECT_GE(times[1] - times[0], 500);
    EXPECT_GE(times[2] - times[1], 500);
    // Repeat state is cleared once an answer has come.
    EXPECT_FALSE(search->client().repeating());
}

TEST_F(NlssService, HangUpWithoutRepeatIsServiceDown) {
    // A single hang-up without repeat ends the request with no retry status.
    serve("hangup:1");
    ASSERT_TRUE(run());
    EXPECT_EQ(search->statusText(), "SS down!");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Hammering!"), 0);
}

// Repeat is on and the mock silent, so only abort can end this request.
TEST_F(NlssService, AbortEndsTheRequest) {
    serve("silent");
    std::string error;
    NlssSearch::SearchParams p;
    p.text = "x";
    p.repeat = true;
    ASSERT_TRUE(search->search(p, error));
    // "----" in the mock log shows the whole request arrived, so the abort meets a request in
    // flight; the result of this wait is not asserted.
    test::spinUntil([&] { return mock.log().find("----") != std::string::npos; }, 5s);
    search->abort();
    // abort() clears busy at once, without an event-loop turn.
    EXPECT_FALSE(search->busy());
    EXPECT_EQ(search->statusText(), "Aborted!");
    // A new search may start at once.
    EXPECT_TRUE(search->search(p, error)) << error;
    // Aborted again so no request is left running when the fixture is torn down.
    search->abort();
}

TEST_F(NlssService, DestroyedWhileARequestIsInFlight) {
    serve("silent");
    std::string error;
    NlssSearch::SearchParams p;
    p.text = "x";
    ASSERT_TRUE(search->search(p, error));
    ASSERT_TRUE(test::spinUntil([&] { return mock.log().find("----") != std::string::npos; }, 5s));
    search.reset();  // closes the connection; no handler may run on the parts already gone
    // Runs the event loop for 100 ms with a condition that never holds, so any queued socket
    // handler gets its chance to fire after the reset.
    test::spinUntil([] { return false; }, 100ms);
}

TEST_F(NlssService, MalformedRepliesGiveAnEmptyListAndALogLine) {
    struct Case {
        const char* behave;
        const char* why;
    } cases[] = {
        {"garbage", "does not decompress"},
        {"base64", "does not decompress"},
        {"truncated", "truncated"},
        {"bomb:4", "inflates to more than 67108864 bytes"},  // 4 GB of zeros
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behave);
        serve(c.behave);
        // Drains earlier log lines so only this case's lines are checked.
        LogQueue::instance().takeAll();
        // A longer limit than the default 20 s leaves time for the bomb case; its expected cap,
        // 67108864 bytes, is 64 × 1048576.
        ASSERT_TRUE(run({}, 60s));
        EXPECT_EQ(search->statusText(), "Error parsing results!");
        EXPECT_EQ(search->results().resultCount(), 0u);
        std::string lines;
        for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
        EXPECT_NE(lines.find("NL SS reply dropped: "), std::string::npos) << lines;
        EXPECT_NE(lines.find(c.why), std::string::npos) << lines;
    }
}

TEST_F(NlssService, NoServiceIsServiceDown) {
    // Starting and then stopping the mock leaves a loopback host and port with no listener.
    serve();
    const std::string host = mock.hostSetting();
    mock.stop();
    options.Services.NLSSGeneralHost = host;
    ASSERT_TRUE(run());
    EXPECT_EQ(search->statusText(), "SS down!");
}

// The service through the tests' SOCKS proxy at every level the setup dialog offers.
TEST_F(NlssService, SearchGoesThroughEverySocksLevel) {
    serve();
    const std::string port = std::to_string(mock.port());
    struct Case {
        int level;  // Proxy_level: 0 SOCKS 4, 1 SOCKS 4a, 2 SOCKS 5
        const char* host;
        bool login;
        int version;
        const char* hostAsked;
    } cases[] = {
        {0, "127.0.0.1", false, 4, "127.0.0.1"}, {0, "localhost", true, 4, "127.0.0.1"},
        {1, "localhost", false, 4, "localhost"}, {1, "127.0.0.1", true, 4, "127.0.0.1"},
        {2, "localhost", false, 5, "localhost"}, {2, "127.0.0.1", true, 5, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " " + c.host + (c.login ? " with login" : ""));
        test::SocksSeen seen;
        // The proxy asks for a login only at level 2; SOCKS 4 carries just a user id, so a
        // password is expected only there.
        test::ScriptServer proxy(test::socksProxy(seen, {c.login && c.level == 2, "proxyuser", "proxypass"}));
        options.Proxy_enabled = true;
        options.Proxy_address = "127.0.0.1";
        // Each case has its own proxy on its own port.
        options.Proxy_port = std::to_string(proxy.port());
        options.Proxy_level = c.level;
        options.Proxy_auth = c.login;
        options.Proxy_username = "proxyuser";
        options.Proxy_password = "proxypass";
        options.Services.NLSSGeneralHost = std::string(c.host) + ":" + port;
        // Cleared so the status check below sees only this case.
        statuses.clear();
        ASSERT_TRUE(run());
        EXPECT_EQ(search->statusText(), "3 results");
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Sending request [0 bytes]"), statuses.end());
        // Exactly one connection through the proxy per search.
        EXPECT_EQ(proxy.accepted(), 1);
        // seen is filled by the proxy's handler, so it is read under its mutex.
        std::lock_guard<std::mutex> g(seen.m);
        EXPECT_EQ(seen.version, c.version);
        EXPECT_EQ(seen.host, c.hostAsked);
        // The proxy is asked for the mock's real port whatever host name was set.
        EXPECT_EQ(seen.port, mock.port());
        EXPECT_EQ(seen.user, c.login ? "proxyuser" : "");
        EXPECT_EQ(seen.password, c.login && c.level == 2 ? "proxypass" : "");
    }
}

TEST_F(NlssService, AProxyThatRefusesIsServiceDownWithItsReason) {
    serve();
    // failure() carries the reason text, which must also be logged after "NL SS: ".
    struct Case {
        int level;
        test::ProxyRules rules;
        const char* password;
        const char* why;
    } cases[] = {
        {2, {true, "proxyuser", "proxypass"}, "nope", "SOCKS 5: user code or password rejected"},
        {2, {false, "", "", 5}, "", "SOCKS 5: connect rejected (code 5)"},
        {0, {false, "", "", 5}, "", "SOCKS 4: request rejected (code 91)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        test::SocksSeen seen;
        test::ScriptServer proxy(test::socksProxy(seen, c.rules));
        options.Proxy_enabled = true;
        options.Proxy_address = "127.0.0.1";
        options.Proxy_port = std::to_string(proxy.port());
        options.Proxy_level = c.level;
        // Login is on only in the first case, where "nope" does not match the proxy's "proxypass".
        options.Proxy_auth = *c.password != '\0';
        options.Proxy_username = "proxyuser";
        options.Proxy_password = c.password;
        LogQueue::instance().takeAll();
        ASSERT_TRUE(run());
        EXPECT_EQ(search->statusText(), "SS down!");
        EXPECT_EQ(search->client().failure().toStdString(), c.why);
        std::string lines;
        for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
        EXPECT_NE(lines.find(std::string("NL SS: ") + c.why), std::string::npos) << lines;
        EXPECT_EQ(lines.find("nope"), std::string::npos) << "the password stays out of the log";
    }
}

TEST_F(NlssService, RequestsThatCannotStart) {
    serve();
    std::string error;
    NlssSearch::SearchParams p;
    // Text made only of spaces is refused as empty.
    p.text = "   ";
    EXPECT_FALSE(search->search(p, error));
    // A key of the wrong length makes search() fail at once, with the expected length in the
    // message.
    options.Services.NLSSKey = "short";
    p.text = "x";
    EXPECT_FALSE(search->search(p, error));
    EXPECT_NE(error.find("32 characters"), std::string::npos);
    EXPECT_FALSE(search->fetchToNzb({}, dir / "x.nzb", error));
}

TEST_F(NlssService, LineBreaksInTheSearchTextStayInsideTheSearchLine) {
    serve();
    NlssSearch::SearchParams p;
    // The CR and LF would otherwise start new request lines and let the text add its own ssUser
    // field.
    p.text = "a\rssUser=someone-else\nb";
    ASSERT_TRUE(run(p));
    // Both breaks became spaces, and the real ssCliVer line still follows directly.
    EXPECT_NE(mock.log().find("searchfor=a ssUser=someone-else b\nssCliVer"), std::string::npos) << mock.log();
}

}  // namespace
}  // namespace vexlo

namespace vexlo {
namespace {

TEST(NlssStatusPageFetch, FetchesOnceAndShowsTheCleanedTable) {
    test::ensureQtApp();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        ++requests;
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            // Answers only after the blank line that ends the HTTP request headers.
            if (!s->readAll().contains("\r\n\r\n")) return;
            // Answer a little later, so that a second press finds the fetch running.
            QTimer::singleShot(300, s, [s] {
                const QByteArray body = "<table><tr><td>Indexing turn-around</td><td>3&nbsp;min</td></tr></table>";
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        });
    });
    NlssStatusPage page;
    QString shown;
    int shows = 0;
    QObject::connect(&page, &NlssStatusPage::done, [&](const QString& text, bool ok) {
        EXPECT_TRUE(ok);
        shown = text;
        ++shows;
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1/status.php").arg(server.serverPort());
    EXPECT_TRUE(page.fetch(url));
    EXPECT_FALSE(page.fetch(url));  // ignored while the first runs
    ASSERT_TRUE(test::spinUntil([&] { return shows == 1; }, 10s));
    // Tags are stripped and &nbsp; dropped, the cells run together and the row ends in a newline:
    // "Indexing turn-around" + "3" + "min" + "\n".
    EXPECT_EQ(shown, "Indexing turn-around3min\n");
    // The ignored second press opened no connection.
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(page.busy());
}

TEST(NlssStatusPageFetch, APageThatNeverEndsStopsAtTheDeadline) {
    test::ensureQtApp();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // A header, then one byte every 100 ms.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            if (!s->readAll().contains("\r\n\r\n")) return;
            // Promises 100000 bytes but sends one per 100 ms, about 10000 s in all, so only the
            // deadline can end the fetch.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            // Parented to the socket, so the timer goes when the socket does.
            auto* drip = new QTimer(s);
            QObject::connect(drip, &QTimer::timeout, s, [s] { s->write(" "); });
            drip->start(100);
        });
    });
    NlssStatusPage page;
    QString shown;
    bool ok = true, done = false;
    QObject::connect(&page, &NlssStatusPage::done, [&](const QString& text, bool good) {
        shown = text;
        ok = good;
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // The second argument is the deadline in milliseconds; the message below reports it as 1 s.
    ASSERT_TRUE(page.fetch(QStringLiteral("http://127.0.0.1:%1/status.php").arg(server.serverPort()), 1000));
    ASSERT_TRUE(test::spinUntil([&] { return done; }, 10s));
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown, "no complete reply within 1 s");
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 5000);
}

}  // namespace
}  // namespace vexlo
