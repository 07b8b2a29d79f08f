// The headless program killed (SIGKILL) at random moments of a download, also in the
// middle of its teardown: every start must load its queue, history and settings, and
// the download must finally complete with the original files. The articles are
// decoded on arrival into working files with journals, so the kills hit that path.
// A second post lacks some articles and brings just enough PAR2 recovery: its files
// are packed by the decoder (or keep their gaps with CorrectPartOffset), and kills
// also aim at that packing; after the repair every file must be the original.
// VEXLO_CRASH_RUNS sets the number of runs (30 by default, half of them for each
// way of joining the incomplete post); VEXLO_KEEP_FAILED_TEMP names a folder that
// receives the work folder of a failed incomplete-post case (its files and run logs).
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

#include "support/NservProcess.h"
#include "support/Par2Command.h"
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

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int runsWanted() {
    const char* wanted = std::getenv("VEXLO_CRASH_RUNS");
    return wanted ? std::max(1, std::atoi(wanted)) : 30;
}
}  // namespace

TEST(HeadlessCrash, KilledAtRandomMomentsLosesNothing) {
    TempDir work;
    // The post grows with the number of runs and each connection is held to a thin line's
    // rate, so the kills keep falling into the download however deep the requests run.
    const int maxRuns = runsWanted();
    writeRandomFiles(work / "post", "part", 5, 800000 * std::max(1, maxRuns / 20), 33333, 41);
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "40000", "--latency", "80", "--rate", "160"}));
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

namespace {

// The message-ids of one file of an NZB, by segment number.
std::map<int, std::string> segmentIds(const fs::path& nzb, const std::string& fileName) {
    std::ifstream in(nzb);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<int, std::string> ids;
    const auto from = text.find(fileName);
    if (from == std::string::npos) return ids;
    const auto to = text.find("</file>", from);
    const std::string file = text.substr(from, to - from);
    static const std::regex seg(R"re(<segment[^>]*number="(\d+)"[^>]*>([^<]+)</segment>)re");
    for (std::sregex_iterator it(file.begin(), file.end(), seg), end; it != end; ++it)
        ids[std::stoi((*it)[1])] = (*it)[2];
    return ids;
}

}  // namespace

class HeadlessCrashIncomplete : public testing::TestWithParam<bool> {};

TEST_P(HeadlessCrashIncomplete, KilledWhilePackingAndRepairingLosesNothing) {
    ASSERT_TRUE(haveProgram("par2")) << "the par2 tool is missing";
    const bool atOffsets = GetParam();
    TempDir work;
    const int maxRuns = std::max(1, runsWanted() / 2);
    // Three files of 40,000-byte articles; one article of each is missing everywhere
    // (a.bin part 2, b.bin part 3, c.bin its last), PAR2 blocks of the article size and
    // three recovery blocks: just enough.
    // The post grows with the number of runs and each connection is held to a thin line's
    // rate, so the kills keep falling into the download however deep the requests run.
    const int articles = 20 + 12 * maxRuns;
    fs::create_directories(work / "post");
    std::map<std::string, std::string> originals;
    for (const auto& [name, seed] : {std::pair<std::string, int>{"a.bin", 51}, {"b.bin", 52}, {"c.bin", 53}}) {
        originals[name] = randomBytes(static_cast<std::size_t>(articles) * 40000 - 777 * seed % 5000, seed);
        writeFile(work / "post" / name, originals[name]);
    }
    ASSERT_TRUE(par2Create(work / "post", "-s40000 -c3 -n1 -t1", "a.bin b.bin c.bin"));
    ASSERT_TRUE(NservProcess::writeNzb(work / "post", work / "post.nzb", {"--article-size", "40000"}));
    std::string missing;
    for (const auto& [name, part] : {std::pair<std::string, int>{"a.bin", 2}, {"b.bin", 3}, {"c.bin", articles}}) {
        const auto ids = segmentIds(work / "post.nzb", name);
        ASSERT_TRUE(ids.count(part)) << name << " part " << part << " not in the NZB";
        missing += ids.at(part) + "\n";
    }
    writeFile(work / "missing.txt", missing);
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "40000", "--latency", "40", "--missing-list",
                              (work / "missing.txt").string()}));
    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 4);
    s["Basic"]["DownloadHistoryDays"] = "30";
    s["Basic"]["CorrectPartOffset"] = atOffsets ? "1" : "0";
    s["Basic"]["PausePar2RecoveryFiles"] = "0";
    s["Connection"]["RetryCount"] = "1";
    s["Connection"]["RetryDelay"] = "0";
    writeSettings(data, s);
    {
        ChildProcess first;
        ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, false, work / "run0.log"));
        ASSERT_TRUE(waitUntil([&] { return fs::exists(data / "temp") && !listFiles(data / "temp").empty(); }, 30s))
            << first.output();
        first.signal(SIGTERM);
        ASSERT_TRUE(first.wait(20s)) << first.output();
        ASSERT_EQ(first.exitCode(), 0) << first.output();
    }

    std::mt19937 rng(testing::UnitTest::GetInstance()->random_seed() + (atOffsets ? 1 : 0));
    std::uniform_int_distribution<int> runMs(30, 1500), teardownMs(0, 60), kind(0, 3);
    // True while the decoder packs a file into its new file in the download folder (one
    // written since `since`; a kill may leave an older one until its file is decoded again).
    auto packing = [&](fs::file_time_type since = fs::file_time_type::min()) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(data / "download", ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() == "vexlo.temp" && fs::last_write_time(it->path(), ec) >= since) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + maxRuns * 3s;
    int runs = 0, killedWhilePacking = 0;
    std::string history;
    while (runs < maxRuns && std::chrono::steady_clock::now() < deadline) {
        ++runs;
        ChildProcess v;
        const fs::file_time_type started = fs::file_time_type::clock::now();
        ASSERT_TRUE(startVexlo(v, data, {}, true, work / ("run" + std::to_string(runs) + ".log")));
        const int how = kind(rng);
        if (how == 3) {
            // Aimed: the moment a packed file shows up (else after 3 s).
            const auto aimedUntil = std::chrono::steady_clock::now() + 3s;
            while (std::chrono::steady_clock::now() < aimedUntil && !packing(started) && v.running())
                std::this_thread::sleep_for(200us);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(runMs(rng)));
        }
        if (packing(started)) ++killedWhilePacking;
        if (how != 1 && how != 2) {
            v.kill();
            history += how == 3 ? "P" : "K";
        } else {
            v.signal(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(how == 1 ? teardownMs(rng) : 5 * teardownMs(rng)));
            v.kill();
            history += "T";
        }
        const std::string out = v.output();
        ASSERT_EQ(damageLines(out), "") << "run " << runs << " (" << history << ")\n" << out;
        // A failing step is retried after a growing wait, never in a storm.
        ASSERT_LE(countOf(out, "Exception "), 3) << "run " << runs << " (" << history << ")\n" << out;
    }
    std::cout << runs << " runs (K = killed, P = killed while packing was seen, T = killed after SIGTERM): " << history
              << "; " << killedWhilePacking << " while a file was packed\n";

    ChildProcess last;
    ASSERT_TRUE(startVexlo(last, data, {}, true, work / "last.log"));
    ASSERT_TRUE(last.wait(120s)) << "no end within 120 s\n" << last.output();
    EXPECT_EQ(last.exitCode(), 0) << last.output();
    const std::string log = last.output();
    EXPECT_EQ(damageLines(log), "") << log;
    EXPECT_LE(countOf(log, "Exception "), 3) << log;
    // Repaired: every data file is the original under its own name.
    for (const auto& [name, bytes] : originals) {
        const fs::path got = data / "download" / "post" / name;
        EXPECT_TRUE(fs::exists(got) && readFile(got) == bytes)
            << name << " is not the original after " << runs << " runs (" << history << ")\n" << log;
    }
    EXPECT_FALSE(packing()) << "a packed file was left behind";
    if (HasFailure() && std::getenv("VEXLO_KEEP_FAILED_TEMP")) {
        const fs::path kept = fs::path(std::getenv("VEXLO_KEEP_FAILED_TEMP")) / work.path().filename();
        fs::copy(work.path(), kept, fs::copy_options::recursive);
        std::cout << "kept in " << kept << "\n";
    }
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--dump-queue"}, &out), 0) << out;
    EXPECT_NE(out.find("\"collections\":[]"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Joining, HeadlessCrashIncomplete, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "AtOffsets" : "Packed"); });
