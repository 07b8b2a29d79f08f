// End to end with BODY requests sent ahead: a server with latency, one whose
// replies name another article than asked (as when it answers out of order),
// and one that leaves a request unanswered; the files arrive identical.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineRig.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

int countLines(const std::vector<std::string>& lines, const std::string& needle) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

struct PipelineDownload : ::testing::Test {
    EngineRig rig;
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
        rig.addSourceFile("alpha.bin", 1'234'567, 1);
        rig.addSourceFile("beta.bin", 300'001, 2);
    }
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
    EXPECT_EQ(countLines(log, "Article finished "), 13 + 4);
    EXPECT_EQ(countLines(log, "wrong msgid"), 0);
    EXPECT_EQ(countLines(log, "Retry "), 0);
}

TEST_F(PipelineDownload, RepliesNamingAnotherArticleEndThePipeliningAndAreFetchedAgain) {
    download({"--article-size", "100000", "--latency", "20", "--wrong-id-every", "4"}, 2);
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "Server replied with wrong msgid!!!"), 1);
    EXPECT_EQ(countLines(log, "Connecting (main)"), 2);  // retried on the same connections
}

TEST_F(PipelineDownload, AnUnansweredRequestEndsInTheWatchdogAndOneAtATime) {
    rig.options.ConnectionTimeout = 2;
    download({"--article-size", "100000", "--latency", "20", "--stall-after-articles", "6"}, 2);
    const auto log = rig.logLines();
    EXPECT_GE(countLines(log, "No reply within the time-out"), 1);
}
