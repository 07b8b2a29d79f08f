// Control commands and the hand-over of a second instance's command line to a running
// headless program of the same data folder.
#include <signal.h>

#include <gtest/gtest.h>

#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {
QJsonObject dumpQueue(const fs::path& data) {
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--dump-queue"}, &out), 0);
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}
}  // namespace

TEST(HeadlessControl, CommandsAndSecondInstance) {
    TempDir work;
    fs::create_directories(work / "post");
    writeFile(work / "post" / "x.bin", randomBytes(300000, 31));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "x.nzb", {"--article-size", "100000", "-v"}));
    const fs::path data = work / "data";
    writeSettings(data, serverSettings(server.port(), 2));

    // No instance yet.
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--control", "PAUS"}, &out), 1);
    EXPECT_EQ(out, "");

    ChildProcess first;
    ASSERT_TRUE(startVexlo(first, data, {}, false, work / "first.log"));
    ASSERT_TRUE(waitUntil([&] { return runVexlo(data, {"--control", "MINF"}, nullptr) == 0 || !first.running(); }, 20s));
    ASSERT_TRUE(first.running()) << first.output();

    const struct {
        const char* command;
        int rc;
        const char* answer;
    } cases[] = {
        {"PAUS", 0, "1337\n"}, {"paus", 0, "1337\n"}, {"PAUSE", 1, "-1\n"}, {"PAU", 1, "-1\n"},
        {"UNPAX", 1, "-1\n"},  {"SCHE", 0, "1337\n"}, {"UNSC", 0, "1337\n"}, {"UNPA", 0, "1337\n"},
    };
    for (const auto& c : cases) {
        out.clear();
        EXPECT_EQ(runVexlo(data, {"--control", c.command}, &out), c.rc) << c.command;
        EXPECT_EQ(out, c.answer) << c.command;
    }
    // Another data folder has no instance.
    EXPECT_EQ(runVexlo(work / "other", {"--control", "PAUS"}, nullptr), 1);

    // A second start hands its command line over and ends at once. It runs in the NZB's
    // folder with a relative path, which the first instance (elsewhere) must still find.
    std::string secondOut;
    EXPECT_EQ(runCommand("cd " + shellQuote(work.path().string()) + " && " + shellQuote(vexloProgram().string()) +
                             " --headless --data-dir " + shellQuote(data.string()) + " /p:x.nzb 2>&1",
                         &secondOut),
              0)
        << secondOut;
    EXPECT_TRUE(first.running());

    // The first (not paused any more) imports it paused: nothing is fetched, and the saved queue shows it.
    ASSERT_TRUE(waitUntil([&] { return first.output().find("x.nzb") != std::string::npos; }, 10s)) << first.output();
    std::this_thread::sleep_for(1500ms);
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(20s)) << first.output();
    EXPECT_EQ(first.exitCode(), 0) << first.output();
    EXPECT_EQ(server.output().find("< BODY "), std::string::npos) << server.output();

    const QJsonObject q = dumpQueue(data);
    ASSERT_EQ(q["collections"].toArray().size(), 1) << first.output();
    const QJsonObject c = q["collections"].toArray()[0].toObject();
    EXPECT_EQ(c["name"].toString(), "x");
    EXPECT_EQ(c["status"].toString(), "paused");
    ASSERT_EQ(c["files"].toArray().size(), 1);
    EXPECT_EQ(c["files"].toArray()[0].toObject()["segmentsWaiting"].toInt(), 3);

    // Started again without the pause, the paused collection stays where it is: the program
    // has nothing to do and ends.
    ChildProcess third;
    ASSERT_TRUE(startVexlo(third, data, {}, true, work / "third.log"));
    ASSERT_TRUE(third.wait(30s)) << third.output();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(dumpQueue(data)["collections"].toArray().size(), 1);
}
