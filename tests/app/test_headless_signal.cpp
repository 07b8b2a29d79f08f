// SIGTERM while the headless program is still starting closes it cleanly once it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {
// Opens the FIFO for writing once a reader has opened it; -1 after the time-out.
int openWriterWhenRead(const fs::path& fifo, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (errno != ENXIO) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Settings for the data folder that arrive through a FIFO in place of config.vex, so a
// program started there is held inside its start (reading them) until they are written.
// Returns the settings text to write.
std::string holdSettingsInFifo(const fs::path& work, const fs::path& data) {
    writeSettings(work / "text", serverSettings(freeLoopbackPort(), 1));
    fs::create_directories(data / "misc");
    EXPECT_EQ(::mkfifo((data / "misc" / "config.vex").c_str(), 0600), 0);
    return readFile(work / "text" / "misc" / "config.vex");
}
}  // namespace

TEST(HeadlessSignal, SigtermDuringStartClosesCleanly) {
    ::signal(SIGPIPE, SIG_IGN);
    TempDir work;
    // Held inside its start until the test has sent SIGTERM.
    const fs::path data = work / "data";
    const std::string settings = holdSettingsInFifo(work.path(), data);

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, data, {}, false, work / "vexlo.log"));
    const int fd = openWriterWhenRead(data / "misc" / "config.vex", 60s);
    if (fd < 0) vexlo.kill();
    ASSERT_GE(fd, 0) << "the program never opened its settings\n" << vexlo.output();

    vexlo.signal(SIGTERM);
    [[maybe_unused]] const auto n = ::write(fd, settings.data(), settings.size());
    ::close(fd);

    ASSERT_TRUE(vexlo.wait(60s)) << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    EXPECT_NE(vexlo.output().find("closed."), std::string::npos) << vexlo.output();
    // Teardown saved the settings as a regular file in place of the FIFO.
    EXPECT_TRUE(fs::is_regular_file(data / "misc" / "config.vex"));
}

TEST(HeadlessSignal, SecondStartWaitsForAFirstStillStarting) {
    ::signal(SIGPIPE, SIG_IGN);
    TempDir work;
    const fs::path data = work / "data";
    const std::string settings = holdSettingsInFifo(work.path(), data);
    writeFile(work / "x.nzb",
              "<?xml version=\"1.0\"?><nzb><file poster=\"p\" date=\"1191446045\" subject=\"x.bin (1/1)\">"
              "<groups><group>alt.test</group></groups><segments><segment number=\"1\" bytes=\"10\">a@b</segment>"
              "</segments></file></nzb>");

    // The first holds in its start; the second, started meanwhile, must neither run on the
    // same data folder nor give up and lose its NZB.
    ChildProcess first, second;
    ASSERT_TRUE(startVexlo(first, data, {}, false, work / "first.log"));
    const int fd = openWriterWhenRead(data / "misc" / "config.vex", 60s);
    if (fd < 0) first.kill();
    ASSERT_GE(fd, 0) << first.output();
    ASSERT_TRUE(startVexlo(second, data, {"/p:" + (work / "x.nzb").string()}, false, work / "second.log"));
    std::this_thread::sleep_for(7s);  // longer than one hand-over attempt
    EXPECT_TRUE(second.running()) << second.output();

    [[maybe_unused]] const auto n = ::write(fd, settings.data(), settings.size());
    ::close(fd);
    ASSERT_TRUE(second.wait(60s)) << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    ASSERT_TRUE(waitUntil([&] { return first.output().find("x.nzb") != std::string::npos; }, 20s)) << first.output();
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(60s)) << first.output();
    EXPECT_EQ(first.exitCode(), 0) << first.output();
}

TEST(HeadlessSignal, StartConnectsOnlyWhenTheSettingSaysSo) {
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect ? "Connect=1" : "Connect=0");
        TempDir work;
        Settings s = serverSettings(freeLoopbackPort(), 1);
        s["Startup"]["Connect"] = connect ? "1" : "0";
        s["Basic"]["StatusXML"] = "1";
        const fs::path data = work / "data";
        writeSettings(data, s);
        ChildProcess vexlo;
        ASSERT_TRUE(startVexlo(vexlo, data, {}, false, work / "vexlo.log"));
        const fs::path status = data / "vexlo_status.xml";
        // The status file is written every second once the deferred start has run.
        EXPECT_TRUE(waitUntil(
            [&] {
                std::error_code ec;
                return fs::exists(status, ec) && readFile(status).find("</vexlo") != std::string::npos &&
                       vexlo.output().find("started.") != std::string::npos;
            },
            30s))
            << vexlo.output();
        std::this_thread::sleep_for(2500ms);
        const std::string want = connect ? "<connect>true</connect>" : "<connect>false</connect>";
        EXPECT_NE(readFile(status).find(want), std::string::npos) << readFile(status);
        vexlo.signal(SIGTERM);
        ASSERT_TRUE(vexlo.wait(60s)) << vexlo.output();
    }
}
