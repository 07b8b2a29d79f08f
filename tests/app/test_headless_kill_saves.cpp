// The headless program killed (SIGKILL) soon after something happened: the log
// lines of its first seconds, an import made just before and a PAR2 set waiting
// for its repair are on disk, and the next start carries on from them.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "queue/Queue.h"
#include "queue/QueueFile.h"
#include "support/NservProcess.h"
#include "support/Par2Command.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo;
using namespace vexlo::test;

namespace {

// Joins the text of every file under data/log in listFiles order, so a check finds a line
// whichever log file holds it.
std::string logFolderText(const fs::path& data) {
    std::string all;
    for (const auto& rel : listFiles(data / "log")) all += readFile(data / "log" / rel);
    return all;
}

}  // namespace

TEST(HeadlessKill, LogLinesOfTheFirstSecondsAreOnDisk) {
    TempDir work;
    fs::create_directories(work / "post");
    writeFile(work / "post" / "a.bin", randomBytes(100000, 5));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    const fs::path data = work / "data";
    writeSettings(data, serverSettings(server.port(), 1));

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, data, {}, false, work / "vexlo.log"));
    ASSERT_TRUE(waitUntil([&] { return vexlo.output().find("Connected (") != std::string::npos; }, 20s))
        << vexlo.output();
    // SIGKILL leaves no chance to write anything at exit, so lines found afterwards under data/log
    // must have reached disk while the program was running.
    std::this_thread::sleep_for(1500ms);
    vexlo.kill();
    ASSERT_TRUE(vexlo.wait(10s));

    // Reads the log folder rather than the captured output, since what matters here is what
    // reached disk.
    const std::string onDisk = logFolderText(data);
    EXPECT_NE(onDisk.find("] started."), std::string::npos) << onDisk;
    EXPECT_NE(onDisk.find("Connected ("), std::string::npos) << onDisk;
}

TEST(HeadlessKill, ImportKilledOnceSavedIsInTheQueueAtTheNextStart) {
    TempDir work;
    fs::create_directories(work / "post");
    writeFile(work / "post" / "a.bin", randomBytes(150000, 6));
    writeFile(work / "post" / "b.bin", randomBytes(70001, 7));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 2);
    s["Startup"]["Connect"] = "0";  // the first run only imports
    writeSettings(data, s);

    {
        ChildProcess first;
        ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, false, work / "first.log"));
        // Saved within seconds of the import, long before the autosave; killed at once.
        const bool saved = waitUntil([&] { return fs::exists(data / "misc" / "queue.vex"); }, 10s);
        // The kill comes before the assert so that the child is ended even when the wait timed
        // out; only then is the result checked.
        first.kill();
        ASSERT_TRUE(saved) << "the import was not saved within 10 s\n" << first.output();
        ASSERT_TRUE(first.wait(10s));
    }

    // Connecting is turned back on, and the second start gets no NZB, so the post can only come
    // from the queue saved by the first run.
    patchSettings(data, {{"Startup", {{"Connect", "1"}}}});
    ChildProcess second;
    ASSERT_TRUE(startVexlo(second, data, {}, true, work / "second.log"));
    ASSERT_TRUE(second.wait(60s)) << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    EXPECT_EQ(compareDownloads(work / "post", data / "download"), "") << second.output();
}

// The download is done and the repair under way (a stand-in par2 tool that takes its
// time) when the program is killed; the next start, with the real tool, repairs the post.
TEST(HeadlessKill, KilledBetweenDownloadAndRepairRepairsAtTheNextStart) {
    ASSERT_TRUE(haveProgram("par2")) << "the par2 tool is not installed";
    TempDir work;
    fs::create_directories(work / "post");
    const std::string original = randomBytes(200000, 21);
    std::string damaged = original;
    writeFile(work / "post" / "a.bin", original);
    // The set has 10000-byte blocks and is made from the original; the 100 bytes flipped at offset
    // 20000 all fall in the third block, so one recovery block repairs the file.
    ASSERT_TRUE(par2Create(work / "post", "-s10000 -c4 -n2", "a.bin"));
    for (int i = 0; i < 100; ++i) damaged[20000 + i] ^= 0x55;
    writeFile(work / "post" / "a.bin", damaged);

    const fs::path slow = work / "slowpar2";
    // The script writes its own pid beside itself as "<path>.pid" and sleeps 60 s, so the repair
    // it was started for stays under way until the test ends it.
    writeFile(slow, "#!/bin/sh\necho $$ > \"$0.pid\"\nsleep 60\n");
    // owner_all includes the execute bit, so the program can run the script.
    fs::permissions(slow, fs::perms::owner_all);

    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 2);
    s["PAR2"]["PAR2cmdpath"] = slow.string();
    s["Basic"]["PausePar2RecoveryFiles"] = "0";
    writeSettings(data, s);

    {
        ChildProcess first;
        ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, false, work / "first.log"));
        // Waits for both the log line and the pid file, so the pid read after the kill is there.
        const bool repairing = waitUntil(
            [&] { return first.output().find("Par2 repair started") != std::string::npos && fs::exists(slow.string() + ".pid"); },
            60s);
        ASSERT_TRUE(repairing) << first.output();
        // The queue is saved once its last file has left it decoded.
        const bool saved = waitUntil(
            [&] {
                // Loads queue.vex from disk, not the live program's state: the file must load and
                // hold no collection.
                Queue q;
                return fs::exists(data / "misc" / "queue.vex") && downloadtreeLoad(q, data / "misc" / "queue.vex").ok &&
                       q.collectionCount() == 0;
            },
            10s);
        first.kill();
        ASSERT_TRUE(saved) << "the emptied queue was not saved\n" << first.output();
        ASSERT_TRUE(first.wait(10s));
        // Killing the program does not end a process it started, so the script is killed by its
        // recorded pid; otherwise its 60-second sleep would outlast the test.
        const pid_t tool = std::stoi(readFile(slow.string() + ".pid"));
        ::kill(tool, SIGKILL);
    }
    std::string got;
    // Searches the whole download tree by file name; if no a.bin is found, got stays empty and the
    // next assert fails.
    for (const auto& rel : listFiles(data / "download"))
        if (fs::path(rel).filename() == "a.bin") got = readFile(data / "download" / rel);
    // The first run must not have repaired anything, or the second run's repair would prove
    // nothing.
    ASSERT_EQ(got, damaged) << "the first run should leave the damaged file";

    patchSettings(data, {{"PAR2", {{"PAR2cmdpath", "par2"}}}});
    ChildProcess second;
    ASSERT_TRUE(startVexlo(second, data, {}, true, work / "second.log"));
    ASSERT_TRUE(second.wait(60s)) << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    // The repair must run in the second start, since the first one left the damaged file.
    EXPECT_NE(second.output().find("Par2 repair successful"), std::string::npos) << second.output();
    // Cleared so that the damaged content from the first check cannot carry over when no a.bin is
    // found.
    got.clear();
    for (const auto& rel : listFiles(data / "download"))
        if (fs::path(rel).filename() == "a.bin") got = readFile(data / "download" / rel);
    EXPECT_TRUE(got == original) << "a.bin is not repaired\n" << second.output();
}
