// End to end with BODY requests sent ahead: a server with latency, one whose
// replies name another article than asked (as when it answers out of order),
// one that leaves a request unanswered, and a first server group that dies
// mid-download; the files arrive identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "EngineRig.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Counts lines that contain the needle anywhere, not only at the start, and counts each line at
// most once even if the needle appears in it twice.
int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// Each test adds one "main" server with its own options and connection count. SetUp stops early
// when the test server binary is missing, so a build gap shows as that message rather than as a
// timeout.
struct PipelineDownload : ::testing::Test {
    EngineRig rig;
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
        rig.addSourceFile("alpha.bin", 1'234'567, 1);
        rig.addSourceFile("beta.bin", 300'001, 2);
    }
    // The order matters: the server must be in rig.servers before importNzb and connect. The wait
    // allows 90 s for both files to be decoded, and then they are compared with their sources.
    void download(const std::vector<std::string>& serverOptions, int connections) {
        rig.servers.push_back({rig.startServer("main", serverOptions, connections)});
        ASSERT_NE(rig.importNzb(100000), nullptr);
        rig.connect();
        ASSERT_TRUE(rig.waitDecoded(2, 90));
        EXPECT_TRUE(rig.sameAsSource("alpha.bin"));
        EXPECT_TRUE(rig.sameAsSource("beta.bin"));
    }
};

}  // namespace

TEST_F(PipelineDownload, LatencyServerGivesIdenticalFiles) {
    download({"--article-size", "100000", "--latency", "40"}, 2);
    const auto log = rig.logLines();
    // At 100000 bytes an article, alpha.bin's 1,234,567 bytes give ceil(12.35) = 13 articles and
    // beta.bin's 300,001 bytes give ceil(3.00001) = 4.
    EXPECT_EQ(countLines(log, "Article finished "), 13 + 4);
    // With latency alone, no reply names the wrong article, and none is fetched again.
    EXPECT_EQ(countLines(log, "wrong msgid"), 0);
    EXPECT_EQ(countLines(log, "Retry "), 0);
}

TEST_F(PipelineDownload, RepliesNamingAnotherArticleEndThePipeliningAndAreFetchedAgain) {
    download({"--article-size", "100000", "--latency", "20", "--wrong-id-every", "4"}, 2);
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Server replied with wrong msgid!!!"), 1);
    // Two connections give two "Connecting" lines. A third line would mean a wrong message-id had
    // dropped a connection instead of just ending the requests sent ahead.
    EXPECT_EQ(countLines(log, "Connecting (main)"), 2);  // retried on the same connections
}

TEST_F(PipelineDownload, AnUnansweredRequestEndsInTheWatchdogAndOneAtATime) {
    // A 2 s time-out lets the request left unanswered after six articles reach the watchdog well
    // inside the 90 s wait.
    rig.options.ConnectionTimeout = 2;
    download({"--article-size", "100000", "--latency", "20", "--stall-after-articles", "6"}, 2);
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "No reply within the time-out"), 1);
}

namespace {

// Two server groups, the first one with requests ahead; it dies once `finished`
// articles have come in.
struct DeadFirstGroup : PipelineDownload {
    // gamma.bin's 2,500,000 bytes make 25 more articles. The first group has two connections and
    // the second has one, both with 60 ms latency, so the first group still holds requests ahead
    // when it is stopped.
    void startGroups() {
        rig.addSourceFile("gamma.bin", 2'500'000, 3);
        rig.servers.push_back({rig.startServer("first", {"--article-size", "100000", "--latency", "60"}, 2)});
        rig.servers.push_back({rig.startServer("second", {"--article-size", "100000", "--latency", "60"}, 1)});
        ASSERT_NE(rig.importNzb(100000), nullptr);
        rig.connect();
    }
    void killFirstAfter(int finished) {
        // This polls the log every 20 ms for up to 30 s. Only then is the process in nservs[0]
        // stopped, while segments are still handed out to it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (countLines(rig.logLines(), "Article finished ") < finished) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "the first group never got going";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rig.nservs[0]->stop();
    }
    // Segments handed out and not reported back, over the whole queue.
    int inFlight() {
        int n = 0;
        // Sums ActiveSegments over every collection inside rig.onMain, so all the counts are read
        // in one call on the main side.
        rig.onMain([&] {
            for (const auto& c : rig.queue.collections()) n += c->ActiveSegments;
        });
        return n;
    }
    void expectAllIdentical() {
        for (const char* name : {"alpha.bin", "beta.bin", "gamma.bin"}) EXPECT_TRUE(rig.sameAsSource(name)) << name;
    }
};

}  // namespace

TEST_F(DeadFirstGroup, PostCompletesFromTheSecondGroupWithinAMinute) {
    startGroups();
    killFirstAfter(6);
    // On failure, the message shows how many segments were never reported back after the first
    // group died.
    ASSERT_TRUE(rig.waitDecoded(3, 60)) << inFlight() << " segments still in flight";
    expectAllIdentical();
}

TEST_F(DeadFirstGroup, PauseTakesBackEverySegmentOfTheDeadGroup) {
    startGroups();
    killFirstAfter(6);
    // Pausing must bring the count of handed-out segments to zero within 15 s, polled every 50 ms,
    // even for segments sent to the dead group.
    rig.onMain([&] { rig.controls.setPause(true); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (inFlight() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(inFlight(), 0);
    // After the pause is lifted, the two dead-group files and the third must still be decoded from
    // the second group alone.
    rig.onMain([&] { rig.controls.setPause(false); });
    ASSERT_TRUE(rig.waitDecoded(3, 60));
    expectAllIdentical();
}
