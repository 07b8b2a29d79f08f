// The program with its window, under Xvfb: it downloads a post from vexlo-nserv
// while the window is open, closes on SIGTERM as the window's close does, and
// leaves the files, the queue and its settings behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <thread>

#include "support/NservProcess.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

bool haveXvfb() { return haveProgram("xvfb-run") && haveProgram("Xvfb"); }

// Starts `vexlo --data-dir data args...` under xvfb-run; its pid goes to pidFile.
bool startWindowed(ChildProcess& child, const fs::path& data, const std::vector<std::string>& args,
                   const fs::path& pidFile, const fs::path& log) {
    std::string cmd = shellQuote(vexloProgram().string()) + " --data-dir " + shellQuote(data.string());
    for (const auto& a : args) cmd += " " + shellQuote(a);
    const std::string script = "unset QT_QPA_PLATFORM; " + cmd + " & echo $! > " + shellQuote(pidFile.string()) + "; wait $!";
    return child.start({"xvfb-run", "-a", "-s", "-screen 0 1280x900x24", "sh", "-c", script}, log);
}

pid_t readPid(const fs::path& pidFile) {
    pid_t pid = 0;
    waitUntil([&] {
        std::error_code ec;
        if (!fs::exists(pidFile, ec)) return false;
        pid = static_cast<pid_t>(std::atoi(readFile(pidFile).c_str()));
        return pid > 0;
    }, 20s);
    return pid;
}

}  // namespace

TEST(WindowDownload, DownloadsWithTheWindowOpenAndSavesOnSigterm) {
    if (!haveXvfb()) FAIL() << "xvfb-run is not installed";
    TempDir work;
    fs::create_directories(work / "post");
    unsigned seed = 7;
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::size_t>>{
             {"a.bin", 250001}, {"b.bin", 1}, {"c.bin", 100000}, {"d.txt", 54321}})
        writeFile(work / "post" / name, randomBytes(size, seed++));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "100000"}));

    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 4);
    s["Startup"]["Connect"] = "1";
    s["Main form"]["Width"] = "1000";
    s["Main form"]["Height"] = "700";
    writeSettings(data, s);

    ChildProcess x;
    ASSERT_TRUE(startWindowed(x, data, {(work / "post.nzb").string()}, work / "vexlo.pid", work / "vexlo.log"));
    const pid_t pid = readPid(work / "vexlo.pid");
    ASSERT_GT(pid, 0) << x.output();

    const bool done = waitUntil([&] { return compareDownloads(work / "post", data / "download").empty(); }, 90s);
    EXPECT_TRUE(done) << compareDownloads(work / "post", data / "download") << x.output();
    // The decoder has handed the last file over; give the queue a moment to drop it.
    std::this_thread::sleep_for(1500ms);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(x.wait(60s)) << "no end within 60 s after SIGTERM\n" << x.output();
    EXPECT_EQ(x.exitCode(), 0) << x.output();
    EXPECT_EQ(x.output().find("cannot open a window"), std::string::npos) << x.output();

    EXPECT_EQ(compareDownloads(work / "post", data / "download"), "");
    EXPECT_EQ(listFiles(data / "download").size(), 4u);
    // The queue and the settings were written at the close; the window stored its state.
    EXPECT_TRUE(fs::exists(data / "misc" / "queue.vex"));
    const std::string config = readFile(data / "misc" / "config.vex");
    EXPECT_NE(config.find("[Main form]"), std::string::npos);
    EXPECT_NE(config.find("Width=1000"), std::string::npos) << config.substr(0, 400);
    EXPECT_NE(config.find("MainToolbarButtons=1111111111111111111"), std::string::npos);
    std::string queue;
    EXPECT_EQ(runVexlo(data, {"--dump-queue"}, &queue), 0);
    EXPECT_NE(queue.find("\"collections\":[]"), std::string::npos) << queue;
}

TEST(WindowDownload, WithoutADisplayItSaysSoAndSuggestsHeadless) {
    TempDir work;
    std::string out;
    const int rc = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                  shellQuote(vexloProgram().string()) + " --data-dir " + shellQuote((work / "d").string()) +
                                  " 2>&1",
                              &out);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("--headless"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}
