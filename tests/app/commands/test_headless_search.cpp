// `vexlo --search nlss` against vexlo-nlss-mock: rows as JSON, chosen rows into
// the queue file or an NZB file, and the errors of the command line.
#include <gtest/gtest.h>

#include "support/NlssMockProcess.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace vexlo::test {
namespace {

// The mock serves these lines: three res rows, plus ids lines for rows 7 and 8. The tests below
// read row 7's size 2000 and row 8's 1000 as the 3000 of their collection, and row 8's ids as the
// segments written to an NZB.
const char* kFixture =
    "res=7\\tSunset.part1.rar (1/2)\\t2000\\t2\\t2\\t1700000000\\talt.binaries.pictures\\tme <me@x>\\tk7\n"
    "res=8\\tSunset.part2.rar (1/2)\\t1000\\t2\\t2\\t1700000000\\talt.binaries.pictures\\tme <me@x>\\tk8\n"
    "res=9\\tAlone (1/\\xA7)\\t10\\t1\\t1\\t1700000000\\talt.binaries.pictures\\tme\\tk9\n"
    "ids=7\\ts1@x\\ts2@x\n"
    "ids=8\\tt1@x\\tt2@x\n";

// Each test starts its own mock from the fixture and points the NLSS host setting at it, so runs
// of the program share only this test's data folder.
struct HeadlessSearch : ::testing::Test {
    TempDir dir;
    NlssMock mock;
    void SetUp() override {
        ASSERT_TRUE(mock.start(dir.path(), kFixture));
        writeSettings(dir / "data", {{"Services",
                                      {{"NLSSKey", kNlssTestKey},
                                       {"NLSSIV", kNlssTestIv},
                                       {"NLSSGeneralHost", mock.hostSetting()}}},
                                     {"Basic",
                                      {{"DownloadDir", (dir / "dl").string()},
                                       {"NZBDir", (dir / "nzb").string()}}}});
    }
    int vexlo(const std::vector<std::string>& args, std::string* out) { return runVexlo(dir / "data", args, out); }
};

TEST_F(HeadlessSearch, PrintsRowsAsJson) {
    std::string out;
    // The words after the options are joined with a space into the searchfor line the mock logs,
    // and --days 7 is sent as the two digits 07.
    ASSERT_EQ(vexlo({"--search", "nlss", "--days", "7", "sunset", "pics"}, &out), 0);
    EXPECT_NE(out.find("{\"index\":1,\"subject\":\"Sunset.part1.rar (1/2)\",\"size\":2000,"), std::string::npos) << out;
    // The third row is printed as Alone, without the bracketed part of its fixture subject.
    EXPECT_NE(out.find("\"subject\":\"Alone\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"index\":3,"), std::string::npos);
    EXPECT_NE(mock.log().find("searchfor=sunset pics\nssCliVer=39002\nssCat=other\nssDays=07\n"), std::string::npos)
        << mock.log();
}

TEST_F(HeadlessSearch, CollectionRowQueuesItsMembers) {
    std::string out;
    // Rows: 1 "Alone", 2 the collection, 3 and 4 its members.
    ASSERT_EQ(vexlo({"--search", "nlss", "--collections", "--add", "2", "--paused", "sunset"}, &out), 0) << out;
    // The collection row takes the subject of its first member and the sum of the sizes, 2000 +
    // 1000 = 3000.
    EXPECT_NE(out.find("\"index\":2,\"subject\":\"Sunset.part1.rar (1/2)\",\"size\":3000"), std::string::npos) << out;
    EXPECT_NE(out.find("\"collection\":true"), std::string::npos);
    // Queuing the collection asks the mock about both members, rows 7 and 8, in one crcs line.
    EXPECT_NE(mock.log().find("crcs=7,k7,2|8,k8,2\n"), std::string::npos) << mock.log();
    std::string queue;
    ASSERT_EQ(vexlo({"--dump-queue"}, &queue), 0);
    EXPECT_NE(queue.find("Sunset.part1.rar (1/2)"), std::string::npos) << queue;
    EXPECT_NE(queue.find("Sunset.part2.rar (1/2)"), std::string::npos) << queue;
    EXPECT_NE(queue.find("\"paused\""), std::string::npos) << queue;
}

TEST_F(HeadlessSearch, ChosenRowsIntoAnNzbFile) {
    std::string out;
    const auto nzb = dir / "pick.nzb";
    // Without --collections, row 2 is the second Sunset part, so the NZB holds its ids t1@x and
    // t2@x and nothing of row 7.
    ASSERT_EQ(vexlo({"--search", "nlss", "--nzb", nzb.string(), "--add", "2", "sunset"}, &out), 0);
    const std::string doc = readFile(nzb);
    EXPECT_NE(doc.find("number=\"2\">t2@x</segment>"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("s1@x"), std::string::npos);
}

TEST_F(HeadlessSearch, Errors) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--search", "web", "x"}, 2},                  // unknown kind
        {{"--search", "nlss"}, 2},                      // no text
        {{"--search", "nlss", "--days", "0", "x"}, 2},
        {{"--search", "nlss", "--category", "music", "x"}, 2},
        {{"--search", "nlss", "--add", "1,x", "x"}, 2},
        {{"--search", "nlss", "--nzb", "f.nzb", "x"}, 2},  // --nzb without rows
        {{"--search", "nlss", "--add", "9", "x"}, 2},      // no such row
    };
    // Each case is a fault of the command line, which ends with status 2.
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(vexlo(c.args, &out), c.status) << c.args[2];
    }
    // A service that is down: status 1 and no JSON.
    mock.stop();
    std::string out;
    EXPECT_EQ(vexlo({"--search", "nlss", "x"}, &out), 1);
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vexlo::test
