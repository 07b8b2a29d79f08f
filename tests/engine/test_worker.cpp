// Connection workers against misbehaving servers: wrong message-ids, cut
// connections, error replies, refused connections, logins, TLS, bandwidth split.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "EngineRig.h"
#include "engine/Tleechth.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Matches the needle anywhere in a line and counts each line once.
int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

struct Worker : ::testing::Test {
    EngineRig rig;
    // At 100000 bytes an article, one.bin's 650,000 bytes give 7 articles and two.bin's 99,999
    // bytes give 1.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
        rig.addSourceFile("one.bin", 650'000, 7);
        rig.addSourceFile("two.bin", 99'999, 8);
    }
    // Taking the whole server record lets a test set ReqAuth, credentials or UseSSL first. The
    // record must be pushed before importNzb and connect, and the wait defaults to 60 s.
    void download(const Tservers& s, int seconds = 60) {
        rig.servers.push_back({s});
        ASSERT_NE(rig.importNzb(100000), nullptr);
        rig.connect();
        ASSERT_TRUE(rig.waitDecoded(2, seconds));
        EXPECT_TRUE(rig.sameAsSource("one.bin"));
        EXPECT_TRUE(rig.sameAsSource("two.bin"));
    }
};

}  // namespace

TEST(WorkerName, NameFromArticleLines) {
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"=ybegin part=1 total=3 line=128 size=5 name=file one.bin", "file one.bin"},
        {"=ybegin line=128 size=5", ""},
        {"begin 644 movie.avi", "movie.avi"},
        {"begin movie.avi", "movie.avi"},
        {"begin 644 ", "644 "},
        {"begin", ""},
        {"hello begin 644 x", ""},
    };
    // The cases show that a yEnc name= takes the rest of the line, spaces included, and that a
    // line without name= gives "". A uuencode begin works with or without a mode. A line not
    // starting with "begin" gives "", and "begin 644 " yields "644 ".
    for (auto& c : cases) EXPECT_EQ(Tleechth::nameFromLine(c.line), c.name) << c.line;
}

TEST_F(Worker, WrongMessageIdIsRetriedOnTheSameConnection) {
    download(rig.startServer("main", {"--article-size", "100000", "--wrong-id-every", "3"}, 1));
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Server replied with wrong msgid!!!"), 1);
    EXPECT_GE(countLines(log, "Asked for <"), 1);
    // With a single connection, exactly one "Connecting" line shows that each article with a wrong
    // id was asked for again without reconnecting.
    EXPECT_EQ(countLines(log, "Connecting (main)"), 1);  // the connection stayed
}

TEST_F(Worker, CutConnectionsAndErrorRepliesAreRetried) {
    // Two connections are cut after 250000 bytes, and every fourth request fails with 502. At
    // least four "Connecting" lines show the cut connections were made again, and no report may be
    // left undecoded.
    download(rig.startServer("main", {"--article-size", "100000", "--cut-after-bytes", "250000", "--fail-every", "4", "--fail-code", "502"}, 2));
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "StatusCode: 502"), 1);
    EXPECT_GE(countLines(log, "Connecting (main)"), 4);  // cut connections were made again
    for (auto& r : rig.reports) EXPECT_FALSE(r.notDecoded);
}

TEST_F(Worker, RefusingServerIsRetriedAfterTheDelayNotInALoop) {
    rig.options.ConnectionRetryDelay = 1;
    rig.servers.push_back({rig.startServer("main", {"--refuse"}, 1)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // The retry delay is 1 s, so 2.5 s allows only a few attempts, bounded here at 4 "Connecting"
    // lines. Retrying without the delay would exceed that, and a refusing server must never start
    // an article.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Could not connect (main) 502 Service unavailable"), 1);
    EXPECT_LE(countLines(log, "Connecting (main)"), 4);
    EXPECT_EQ(countLines(log, "Article started"), 0);
}

TEST_F(Worker, LogsInWithAuthinfo) {
    // The test server accepts joe/pw, and ReqAuth makes the worker send them before downloading.
    Tservers s = rig.startServer("main", {"--article-size", "100000", "--user", "joe", "--pass", "pw"}, 2);
    s.ReqAuth = true;
    s.Username = "joe";
    s.Password = "pw";
    download(s);
    EXPECT_GE(countLines(rig.logLines(), "Connected & Authenticated (main)"), 1);
}

TEST_F(Worker, WrongPasswordIsACouldNotConnect) {
    rig.options.ConnectionRetryDelay = 1;
    Tservers s = rig.startServer("main", {"--user", "joe", "--pass", "pw"}, 1);
    s.ReqAuth = true;
    s.Username = "joe";
    s.Password = "nope";
    rig.servers.push_back({s});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // A wrong password is logged as a failed connection carrying the 481 code. In 1.5 s, no
    // article may finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Could not connect (main) 481"), 1);
    EXPECT_EQ(countLines(log, "Article finished"), 0);
}

TEST_F(Worker, DownloadsOverTls) {
    if (!haveProgram("openssl")) FAIL() << "openssl tool not installed";
    const auto cert = rig.tmp / "cert.pem", key = rig.tmp / "key.pem";
    ASSERT_EQ(runCommand("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                         " -days 1 -keyout '" + key.string() + "' -out '" + cert.string() + "' 2>/dev/null"),
              0);
    rig.ctx.sslCaFile = cert.string();
    Tservers s = rig.startServer("main", {"--article-size", "100000", "--tls-cert", cert.string(), "--tls-key", key.string()}, 2);
    s.UseSSL = true;
    download(s);
}

TEST_F(Worker, BandwidthLimitIsSplitAmongEnabledWorkers) {
    rig.options.MaxSpeed = 100;
    rig.status = std::make_unique<EngineStatus>(rig.queue, rig.options, rig.controls, "test");
    // The limit is shared by the enabled workers. 40 kB/s is 40 * 1024 = 40960 bytes, split four
    // ways to 10240 each, and -2 marks a worker that does not exist yet.
    rig.onMain([&] { rig.status->SetspeedLimit(4); });  // 40 kB/s
    rig.servers.push_back({rig.startServer("main", {}, 4)});
    rig.connect();
    auto limits = [&] {
        std::vector<std::int64_t> v;
        for (int i = 1; i <= 4; ++i) v.push_back(rig.master->worker(i) ? rig.master->worker(i)->BandwidthLimit() : -2);
        return v;
    };
    for (int i = 0; i < 100 && limits()[3] != 10240; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(limits(), (std::vector<std::int64_t>{10240, 10240, 10240, 10240}));
    // With worker 2 disabled, 40960 / 3 = 13653 after truncation goes to each of the other three,
    // while worker 2 keeps its last value. The polls allow 2 s for the split and 3 s for row 2 to
    // read "Disabled".
    rig.master->disableWorker(2);
    for (int i = 0; i < 100 && limits()[0] != 13653; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(limits(), (std::vector<std::int64_t>{13653, 10240, 13653, 13653}));
    for (int i = 0; i < 150; ++i) {
        std::string action;
        rig.onMain([&] { action = rig.tct.Nodes(2)->Action; });
        if (action == "Disabled") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    rig.onMain([&] { EXPECT_EQ(rig.tct.Nodes(2)->Action, "Disabled"); });
}

TEST_F(Worker, DisconnectsWhenIdleWithoutConnectedWhileIdle) {
    // With ConnectedWhileIdle off, an idle worker disconnects once the queue is done. The poll
    // gives it up to 5 s to log "Disconnected".
    rig.options.ConnectedWhileIdle = false;
    download(rig.startServer("main", {"--article-size", "100000"}, 1));
    for (int i = 0; i < 100 && countLines(rig.logLines(), "Disconnected (main)") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(countLines(rig.logLines(), "Disconnected (main)"), 1);
}

TEST_F(Worker, PauseStopsTakingTasks) {
    // Pause is set before connecting, so no worker may take a task. After 1.2 s, no article has
    // started and the first collection has no segments handed out.
    rig.controls.Pause = true;
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000"}, 2)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(countLines(rig.logLines(), "Article started"), 0);
    rig.onMain([&] { EXPECT_EQ(rig.queue.collectionAt(0)->ActiveSegments, 0); });
    // Clearing Pause must let the same connections finish both files.
    rig.controls.Pause = false;
    ASSERT_TRUE(rig.waitDecoded(2, 60));
    EXPECT_TRUE(rig.sameAsSource("one.bin"));
}

// A slow article is counted into the master's speed while it is still coming in, not
// only in steps of 64 KiB: at 10 kB/s the first such step would take over 6 s.
TEST_F(Worker, SlowArticleShowsInTheSpeedWhileItComesIn) {
    rig.options.MaxSpeed = 100;
    rig.status = std::make_unique<EngineStatus>(rig.queue, rig.options, rig.controls, "test");
    rig.onMain([&] { rig.status->SetspeedLimit(1); });  // 10 kB/s
    // One 700000-byte article at 10 kB/s takes over a minute, so it is still coming in when Speed
    // is polled every 50 ms for up to 5 s.
    rig.servers.push_back({rig.startServer("main", {"--article-size", "700000"}, 1)});
    ASSERT_NE(rig.importNzb(700000), nullptr);
    rig.connect();
    double speed = 0;
    for (int i = 0; i < 100 && speed <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        speed = rig.master->Speed();
    }
    EXPECT_GT(speed, 0);
    EXPECT_LT(speed, 40);  // kB/s: the limit holds
    // The reports vector is read under reportsMutex because the download is still running in other
    // threads.
    std::lock_guard lock(rig.reportsMutex);
    EXPECT_TRUE(rig.reports.empty());  // the article was still coming in
}
