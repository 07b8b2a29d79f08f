// The headless program killed (SIGKILL) at random moments of a download, also in the
// middle of its teardown: every start must load its queue, history and settings, and
// the download must finally complete with the original files. The articles are
// decoded on arrival into working files with journals, so the kills hit that path;
// VEXLO_CRASH_RUNS sets the number of runs (30 by default).
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {
// Lines that say a saved file could not be read or was moved aside.
std::string damageLines(const std::string& log) {
    std::string out;
    std::size_t from = 0;
    while (from < log.size()) {
        auto to = log.find('\n', from);
        if (to == std::string::npos) to = log.size();
        const std::string line = log.substr(from, to - from);
        for (const char* bad : {"cannot be read", "Could not read", "kept as", "kept aside", "Could not write"})
            if (line.find(bad) != std::string::npos) out += line + "\n";
        from = to + 1;
    }
    return out;
}
}  // namespace

TEST(HeadlessCrash, KilledAtRandomMomentsLosesNothing) {
    TempDir work;
    // The post grows with the number of runs, so the kills keep falling into the download.
    const char* wanted = std::getenv("VEXLO_CRASH_RUNS");
    const int maxRuns = wanted ? std::max(1, std::atoi(wanted)) : 30;
    writeRandomFiles(work / "post", "part", 5, 800000 * std::max(1, maxRuns / 20), 33333, 41);
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "40000", "--latency", "80"}));
    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 3);
    s["Basic"]["DownloadHistoryDays"] = "30";
    writeSettings(data, s);

    // The import is saved by a clean stop; from then on every stop may be a crash.
    {
        ChildProcess first;
        ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, false, work / "run0.log"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(data / "temp") && !listFiles(data / "temp").empty(); }, 30s))
            << first.output();
        first.signal(SIGTERM);
        ASSERT_TRUE(first.wait(20s)) << first.output();
        ASSERT_EQ(first.exitCode(), 0) << first.output();
    }

    std::mt19937 rng(testing::UnitTest::GetInstance()->random_seed());
    std::uniform_int_distribution<int> runMs(30, 1200), teardownMs(0, 60), kind(0, 2);
    const auto deadline = std::chrono::steady_clock::now() + maxRuns * 2s;
    int runs = 0, killedWhilePlacing = 0;
    std::string history;
    // True when some file's articles are in its working file (decoded on arrival).
    auto placing = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(data / "temp", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() == "part.decoded") return true;
        return false;
    };
    while (runs < maxRuns && std::chrono::steady_clock::now() < deadline) {
        ++runs;
        ChildProcess v;
        const fs::path log = work / ("run" + std::to_string(runs) + ".log");
        ASSERT_TRUE(startVexlo(v, data, {}, true, log));
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs(rng)));
        const int how = kind(rng);
        if (placing()) ++killedWhilePlacing;
        if (how == 0) {
            v.kill();  // in the middle of the run
            history += "K";
        } else {
            // SIGTERM, then SIGKILL while the teardown saves (or right after it ended).
            v.signal(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(how == 1 ? teardownMs(rng) : 5 * teardownMs(rng)));
            v.kill();
            history += "T";
        }
        const std::string damage = damageLines(v.output());
        ASSERT_EQ(damage, "") << "run " << runs << " (" << history << ")\n" << v.output();
    }
    std::cout << runs << " runs (K = killed, T = killed after SIGTERM): " << history << "; " << killedWhilePlacing
              << " while files were decoded on arrival\n";
    EXPECT_GT(killedWhilePlacing, 0);

    ChildProcess last;
    ASSERT_TRUE(startVexlo(last, data, {}, true, work / "last.log"));
    ASSERT_TRUE(last.wait(60s)) << "no end within 60 s\n" << last.output();
    EXPECT_EQ(last.exitCode(), 0) << last.output();
    EXPECT_EQ(damageLines(last.output()), "") << last.output();
    EXPECT_EQ(compareDownloads(work / "post", data / "download"), "")
        << runs << " runs (" << history << ")\n" << last.output();
    // A crash loses the queue changes since the last save, so a file decoded in between may be
    // fetched and decoded again under a free name ("part0.binx"); nothing else may be left over.
    std::string extras;
    for (const auto& rel : listFiles(data / "download")) {
        std::string name = fs::path(rel).filename().string();
        if (fs::exists(work / "post" / name)) continue;
        extras += name + " ";
        while (!name.empty() && name.back() == 'x') name.pop_back();
        EXPECT_TRUE(fs::exists(work / "post" / name)) << "left over: " << rel;
    }
    if (!extras.empty()) std::cout << "second copies after crashes: " << extras << "\n";
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--dump-queue"}, &out), 0) << out;
    EXPECT_NE(out.find("\"collections\":[]"), std::string::npos) << out;
}
