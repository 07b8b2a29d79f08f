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
}  // namespace

TEST(HeadlessSignal, SigtermDuringStartClosesCleanly) {
    ::signal(SIGPIPE, SIG_IGN);
    TempDir work;
    // The settings text goes through a FIFO, so the program is held inside its start
    // (reading config.vex) until the test has sent SIGTERM.
    writeSettings(work / "text", serverSettings(freeLoopbackPort(), 1));
    const std::string settings = readFile(work / "text" / "misc" / "config.vex");
    const fs::path data = work / "data";
    fs::create_directories(data / "misc");
    ASSERT_EQ(::mkfifo((data / "misc" / "config.vex").c_str(), 0600), 0);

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
