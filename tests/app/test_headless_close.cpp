// Closing the headless program while the PAR2 thread is busy in a repair: the close
// keeps serving the thread's hand-overs, stops the par2 child, saves the queue and
// clears the temp folders of files no longer in the queue.
#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "support/NservProcess.h"
#include "support/Par2Command.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

TEST(HeadlessClose, SigtermDuringARepairClosesAndSavesTheQueue) {
    if (!haveProgram("par2")) FAIL() << "the par2 tool is not installed";
    TempDir work;
    // A post whose data file arrives damaged, with recovery volumes that can repair it.
    fs::create_directories(work / "post");
    std::string data = randomBytes(200000, 21);
    writeFile(work / "post" / "a.bin", data);
    ASSERT_TRUE(par2Create(work / "post", "-s10000 -c4 -n2", "a.bin"));
    for (int i = 0; i < 100; ++i) data[20000 + i] ^= 0x55;
    writeFile(work / "post" / "a.bin", data);

    // A stand-in par2 tool that reports progress for a minute.
    const fs::path tool = work / "slowpar2";
    writeFile(tool,
              "#!/bin/sh\n"
              "echo $$ > \"$0.pid\"\n"
              "i=0\n"
              "while [ $i -lt 600 ]; do printf 'Repairing: %d.5%%\\r' $((i % 100)); sleep 0.1; i=$((i+1)); done\n");
    fs::permissions(tool, fs::perms::owner_all);

    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    const fs::path dataDir = work / "data";
    Settings s = serverSettings(server.port(), 2);
    s["PAR2"]["PAR2cmdpath"] = tool.string();
    s["Basic"]["PausePar2RecoveryFiles"] = "0";
    writeSettings(dataDir, s);
    // Part files of a file that is no longer in the queue.
    const fs::path orphan = dataDir / "temp" / std::string(32, 'e');
    fs::create_directories(orphan);
    writeFile(orphan / "part.1", "left over");

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, dataDir, {(work / "post.nzb").string()}, false, work / "vexlo.log"));
    const bool repairing = waitFor(
        [&] { return vexlo.output().find("Par2 repair started") != std::string::npos && fs::exists(tool.string() + ".pid"); },
        90s);
    if (!repairing) vexlo.kill();
    ASSERT_TRUE(repairing) << vexlo.output();
    std::this_thread::sleep_for(500ms);  // progress lines on their way to the main thread
    const pid_t toolPid = std::stoi(readFile(tool.string() + ".pid"));
    std::error_code ec;
    fs::remove(dataDir / "misc" / "queue.vex", ec);

    vexlo.signal(SIGTERM);
    const bool ended = vexlo.wait(15s);
    if (!ended) vexlo.kill();
    ASSERT_TRUE(ended) << "no end within 15 s after SIGTERM\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    EXPECT_NE(vexlo.output().find("closed."), std::string::npos) << vexlo.output();
    EXPECT_TRUE(fs::exists(dataDir / "misc" / "queue.vex")) << vexlo.output();
    EXPECT_TRUE(waitFor([&] { return !processAlive(toolPid); }, 5s)) << "the par2 tool still runs";
    EXPECT_FALSE(fs::exists(orphan));
}
