// End to end: queue -> workers against vexlo-nserv on loopback -> part files ->
// decoder thread -> files identical to the originals; failover, retries, a
// stalled server, a disconnect in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <unistd.h>

#include "EngineRig.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Counts lines that contain the needle anywhere, so the log's line prefixes do not matter; a line
// holding the needle twice still counts once.
int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// Each test gets a fresh rig with three source files of 1,234,567, 300,001 and 17 bytes. At
// 100,000-byte articles they split into 13, 4 and 1 parts (1,234,567 / 100,000 rounds up to 13),
// 18 articles in all. Alpha's articles come first, and the missing-article counts in the tests
// below rely on that order.
struct Download : ::testing::Test {
    EngineRig rig;
    void SetUp() override {
        // ASSERT here ends the test before any server is started when the server binary has not
        // been built.
        ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
        rig.addSourceFile("alpha.bin", 1'234'567, 1);
        rig.addSourceFile("beta.bin", 300'001, 2);
        rig.addSourceFile("gamma.txt", 17, 3);
    }
    // EXPECT rather than ASSERT, so every file that differs is reported by its name.
    void expectAllIdentical() {
        for (const char* n : {"alpha.bin", "beta.bin", "gamma.txt"}) EXPECT_TRUE(rig.sameAsSource(n)) << n;
    }
    // Every segment of every file still in the queue, with its state.
    std::string segmentStates() {
        // The queue is read on the main thread through onMain, as every other queue read in these
        // tests is. The result only serves as the failure message of waitDecoded: one run of state
        // characters per file, each ended by "|".
        std::string s;
        rig.onMain([&] {
            for (auto& c : rig.queue.collections())
                for (auto& f : c->Children) s += std::string(f->SegmentStates.begin(), f->SegmentStates.end()) + "|";
        });
        return s;
    }
};

}  // namespace

TEST_F(Download, FilesArriveIdenticalThroughWorkersAndDecoder) {
    // A server group holding a single server; the last argument, 4 here, is the number the test
    // later expects from ThreadCount.
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000"}, 4)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    expectAllIdentical();
    rig.onMain([&] { EXPECT_EQ(rig.queue.QueueRemainingBytes, 0); });
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "] [T1] Hello"), 1);
    EXPECT_GE(countLines(log, "Connected (main)"), 1);
    // 18 = 13 + 4 + 1, so there must be at least one finished line per article of the three files.
    EXPECT_GE(countLines(log, "Article finished "), 13 + 4 + 1);
    EXPECT_EQ(rig.master->ThreadCount(), 4);
    // Node 1 is expected to carry the label of the server it used.
    rig.onMain([&] { EXPECT_EQ(rig.tct.Nodes(1)->ServerLabel, "main"); });
}

TEST_F(Download, MissingArticlesComeFromTheBackupServer) {
    // With --missing-every 2 the main server answers 430 for every second article, so about half
    // of the 18 must come from the backup, listed second in the same group.
    Tservers mainServer = rig.startServer("main", {"--article-size", "100000", "--missing-every", "2"}, 2);
    Tservers backup = rig.startServer("backup", {"--article-size", "100000"});
    rig.servers.push_back({mainServer, backup});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    expectAllIdentical();
    // No report may be marked not decoded: every segment that main lacked was found on the backup.
    for (auto& r : rig.reports) EXPECT_FALSE(r.notDecoded);
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Connected (backup)"), 1);
    EXPECT_GE(countLines(log, "430 No Such Article Found"), 1);
}

TEST_F(Download, DisabledBackupIsSkippedAndMissingSegmentsFailForGood) {
    Tservers mainServer = rig.startServer("main", {"--article-size", "100000", "--missing-every", "5"}, 2);
    Tservers backup = rig.startServer("backup", {"--article-size", "100000"});
    // Disabled before it is pushed, so the group holds a backup that must never be connected to.
    backup.Enabled = false;
    rig.servers.push_back({mainServer, backup});
    QueueEntry* c = rig.importNzb(100000);
    ASSERT_NE(c, nullptr);
    std::vector<QueueEntry*> files;
    rig.onMain([&] {
        for (auto& f : c->Children) files.push_back(f.get());
    });
    rig.connect();
    // waitDecoded still reaches 3 although three segments fail for good: a file with failed
    // segments counts as decoded, just not identical.
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    const auto log = rig.logLines();
    EXPECT_EQ(countLines(log, "Connected (backup)"), 0);
    // Articles 5, 10 and 15 (alpha 13 parts, beta 4, gamma 1) are missing: alpha loses 5 and 10, beta its 2nd.
    EXPECT_TRUE(rig.sameAsSource("gamma.txt"));
    EXPECT_FALSE(rig.sameAsSource("alpha.bin"));
}

TEST_F(Download, AMessageIdThatCannotBeSentFailsForGoodAtOnce) {
    // With RetryCount 0 the failing article gets a single attempt.
    rig.options.RetryCount = 0;
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000"}, 2)});
    QueueEntry* c = rig.importNzb(100000);
    ASSERT_NE(c, nullptr);
    rig.onMain([&] {
        for (auto& f : c->Children)
            if (f->segmentCount() == 1) f->MessageIds.set(0, "g@x\r\nQUIT");
    });
    rig.connect();
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    const auto log = rig.logLines();
    // The N/M in these lines is the part and the part count, so 1/1 is gamma's only part; in the
    // retry test below, 4/4 is beta's last.
    EXPECT_EQ(countLines(log, "Retry 1/1 "), 0);
    EXPECT_EQ(countLines(log, "Error 1/1 "), 1);
    EXPECT_TRUE(rig.sameAsSource("alpha.bin"));
    EXPECT_TRUE(rig.sameAsSource("beta.bin"));
    EXPECT_FALSE(rig.sameAsSource("gamma.txt"));
}

TEST_F(Download, AFailedFailoverGoesBackToTheMainServerEvenWhenStayingConnected) {
    // Staying connected while idle and retrying connections without delay is the case the test
    // name names: after the backup refuses, the workers must still go back to main.
    rig.options.ConnectedWhileIdle = true;
    rig.options.ConnectionRetryDelay = 0;
    Tservers mainServer = rig.startServer("main", {"--article-size", "100000", "--missing-every", "5"}, 2);
    Tservers backup = rig.startServer("backup", {"--refuse"});  // an expired account
    rig.servers.push_back({mainServer, backup});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // This can only pass if the workers returned to main after the backup refused, since main
    // holds every article except 5, 10 and 15.
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    EXPECT_TRUE(rig.sameAsSource("gamma.txt"));
    EXPECT_FALSE(rig.sameAsSource("alpha.bin"));
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Could not connect (backup)"), 1);
}

TEST_F(Download, RetryCountFetchesAMissingArticleAgainEverywhere) {
    rig.options.RetryCount = 2;
    rig.options.RetryDelay = 0;
    // Article n is missing when n % 18 == 17, which among 18 articles is only article 17.
    Tservers mainServer = rig.startServer("main", {"--article-size", "100000", "--missing-every", "18", "--missing-offset", "17"}, 1);
    rig.servers.push_back({mainServer});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    // Article 17 is beta's 4th part: fetched 1 + RetryCount times, then given up.
    const auto log = rig.logLines();
    // Exactly three lines for part 4/4: the first fetch plus RetryCount 2 retries, all on the one
    // server.
    EXPECT_EQ(countLines(log, "Error 4/4 "), 3);
    EXPECT_TRUE(rig.sameAsSource("alpha.bin"));
    EXPECT_TRUE(rig.sameAsSource("gamma.txt"));
    EXPECT_FALSE(rig.sameAsSource("beta.bin"));
}

TEST_F(Download, WatchdogAbortsAStalledServerAndTheSegmentsComeBack) {
    // Two seconds of silence is enough for the watchdog to abort a stalled worker.
    rig.options.ConnectionTimeout = 2;
    // Each connection stalls in the middle of its second article.
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000", "--stall-after-bytes", "150000"}, 2)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // The wait is longer than in the other tests, since every new connection stalls again partway
    // through its second article and costs another time-out.
    ASSERT_TRUE(rig.waitDecoded(3, 120)) << segmentStates();
    expectAllIdentical();
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "No reply within the time-out"), 1);
    EXPECT_GE(countLines(log, "Retry "), 1);
}

TEST_F(Download, ReleasingConnectStopsTheWorkersAndRequeuesTheirSegments) {
    // --latency 400 holds each reply back long enough for segments to be seen in flight.
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000", "--latency", "400"}, 4)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // Wait until segments are in flight, then release Connect.
    for (int i = 0; i < 100; ++i) {
        bool busy = false;
        rig.onMain([&] { busy = rig.queue.collectionAt(0)->ActiveSegments >= 4; });
        if (busy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    rig.disconnect();
    // Waits up to 200 × 20 ms = 4 s for every worker to end.
    for (int i = 0; i < 200 && rig.master->ThreadCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.master->ThreadCount(), 0);
    // The requeued segments are checked only after this pass has run on the main thread.
    rig.onMain([&] { rig.dispatcher->updatefinishlist(); });
    rig.onMain([&] {
        QueueEntry* c = rig.queue.collectionAt(0);
        EXPECT_EQ(c->ActiveSegments, 0);
        for (auto& f : c->Children) {
            EXPECT_EQ(f->ActiveSegments, 0);
            // No segment may still be marked SegFetching: each one that was in flight went back to
            // the queue.
            EXPECT_EQ(std::count(f->SegmentStates.begin(), f->SegmentStates.end(), SegFetching), 0);
        }
        // Node 1 is expected to be gone once its worker has stopped.
        EXPECT_EQ(rig.tct.Nodes(1), nullptr);
    });
    // Connecting again finishes the download.
    rig.connect();
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << segmentStates();
    expectAllIdentical();
}

TEST_F(Download, FullTempDrivePausesTheDownload) {
    // Mounting a tmpfs needs root, so the test skips without it, and also when the mount itself
    // fails.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto mnt = rig.tmp / "small";
    std::filesystem::create_directories(mnt);
    // 256 KiB is far less than alpha.bin alone, so writing part files into it runs out of space.
    if (runCommand("mount -t tmpfs -o size=256k tmpfs '" + mnt.string() + "' 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::filesystem::path p;
        // Unmounts on every way out of the test, including a failed ASSERT or EXPECT further down.
        ~Unmount() { runCommand("umount '" + p.string() + "' 2>/dev/null"); }
    } unmount{mnt};
    rig.options.TempDir = mnt.string();
    // Turned on first, so the test can see that running out of space turns it off.
    rig.controls.Scheduler = true;
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000"}, 1)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // Polls up to 300 × 20 ms = 6 s for the pause.
    for (int i = 0; i < 300 && !rig.controls.Pause; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(rig.controls.Pause);
    EXPECT_FALSE(rig.controls.Scheduler);
    const auto log = rig.logLines();
    // Each of the three messages must appear exactly once.
    EXPECT_EQ(countLines(log, "Error! Not enough free space on temp drive. Downloading will be paused."), 1);
    EXPECT_EQ(countLines(log, "Sheduler disabled."), 1);
    EXPECT_EQ(countLines(log, "Downloading paused."), 1);
    // The failed segment went back to the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    rig.onMain([&] {
        for (auto& f : rig.queue.collectionAt(0)->Children)
            EXPECT_EQ(std::count(f->SegmentStates.begin(), f->SegmentStates.end(), SegFetching), 0);
    });
}

TEST_F(Download, AFailingStepIsWrittenToTheExceptionsLogAndThePassGoesOn) {
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000"}, 2)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    rig.connect();
    // Swapped in on the main thread after connecting, so later passes call the throwing version.
    rig.onMain([&] { rig.master->updatexpatlist = [] { throw std::runtime_error("broken"); }; });
    ASSERT_TRUE(rig.waitDecoded(3, 60));
    expectAllIdentical();
    // The exception is logged with the step's name, while the download still finishes and the
    // files match.
    const std::string exceptions = readFile(rig.tmp.path() / "exceptions.log");
    EXPECT_NE(exceptions.find(" on updatexplist\n"), std::string::npos);
}
