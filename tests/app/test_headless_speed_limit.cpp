// The headless program keeps to its bandwidth limit: a download from vexlo-nserv
// runs at the configured limit within 10 %, split over several connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;
using Clock = std::chrono::steady_clock;

namespace {

// Level 1 of MaxSpeed 10000 kB/s: 1000 kB/s.
constexpr int kMaxSpeed = 10000;
constexpr double kLimit = 1000.0 * 1024.0;
// Throttling period of each connection at this limit.
constexpr auto kPeriod = 1000ms;

// One article as it lands in the temp folder.
struct Arrival {
    Clock::time_point at;
    std::uintmax_t bytes;
};

// Every hour of every day at `level`; the scheduler applies it at start.
Settings limitedSettings(int port, int connections, const fs::path& temp) {
    Settings s = serverSettings(port, connections);
    s["Connection"]["MaxSpeed"] = std::to_string(kMaxSpeed);
    // A connection that waits for its next throttling period is not silent for long.
    s["Connection"]["ConnectionTimeout"] = "30";
    s["Basic"]["TempDir"] = temp.string();
    s["Startup"]["Scheduler"] = "1";
    std::string day;
    for (int h = 0; h < 24; ++h) day += "01";
    for (const char* d : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) s["Schedule"][d] = day;
    return s;
}

// "part." + segment number; the worker writes it under another name and renames it.
bool isPartFile(const fs::path& p) {
    const std::string name = p.filename().string();
    return name.size() > 5 && name.rfind("part.", 0) == 0 &&
           name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Notes each part file the first time it appears.
void scanParts(const fs::path& temp, std::map<fs::path, Arrival>& seen) {
    const auto now = Clock::now();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path p = it->path();
        if (seen.count(p) || !isPartFile(p)) continue;
        std::error_code sizeError;
        const auto size = fs::file_size(p, sizeError);
        if (!sizeError) seen[p] = {now, size};
    }
}

// Cumulative bytes over arrival time, as (seconds since the first arrival, bytes).
std::vector<std::pair<double, double>> progress(std::vector<Arrival> arrivals) {
    std::sort(arrivals.begin(), arrivals.end(), [](const Arrival& a, const Arrival& b) { return a.at < b.at; });
    std::vector<std::pair<double, double>> curve;
    double total = 0;
    for (const auto& a : arrivals) {
        total += static_cast<double>(a.bytes);
        curve.emplace_back(std::chrono::duration<double>(a.at - arrivals.front().at).count(), total);
    }
    return curve;
}

// Least-squares slope of bytes over time. Each connection takes its allowance in a
// burst after every period tick, so the curve is a staircase whose slope is the rate.
double slope(const std::vector<std::pair<double, double>>& points) {
    double st = 0, sb = 0;
    for (const auto& [t, b] : points) st += t, sb += b;
    const double n = static_cast<double>(points.size()), mt = st / n, mb = sb / n;
    double num = 0, den = 0;
    for (const auto& [t, b] : points) num += (t - mt) * (b - mb), den += (t - mt) * (t - mt);
    return den > 0 ? num / den : 0;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(HeadlessSpeedLimit, DownloadKeepsToTheLimitWithinTenPercent) {
    TempDir work;
    fs::create_directories(work / "post");
    fs::create_directories(work / "parts");
    // About six periods of data in small articles, so that an article cut by a pause
    // weighs little against the bytes of a period.
    writeFile(work / "post" / "limited.bin", randomBytes(6'000'000, 7));
    VexloNserv server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "20000"}));
    const int connections = 4;
    writeSettings(work / "data", limitedSettings(server.port(), connections, work / "parts"));

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {(work / "post.nzb").string()}, true, work / "vexlo.log"));
    std::map<fs::path, Arrival> seen;
    const auto deadline = Clock::now() + 90s;
    while (vexlo.running() && Clock::now() < deadline) {
        scanParts(work / "parts", seen);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(vexlo.wait(5s)) << "no end within 90 s\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    EXPECT_EQ(compareDownloads(work / "post", work / "data" / "download"), "") << vexlo.output();
    EXPECT_NE(vexlo.output().find("Scheduler enabled"), std::string::npos) << vexlo.output();

    std::vector<Arrival> arrivals;
    for (const auto& [path, a] : seen) arrivals.push_back(a);
    ASSERT_GE(arrivals.size(), 250u) << "too few part files seen\n" << vexlo.output();
    const auto curve = progress(arrivals);
    std::string layout;
    for (const auto& [t, b] : curve) layout += std::to_string(t) + " s: " + std::to_string(b) + "\n";
    // The connect phase: every connection takes its first allowance at once. The rate
    // counts the articles that came after it.
    std::vector<std::pair<double, double>> steady;
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (curve[i - 1].second >= kLimit * seconds(kPeriod)) steady.push_back(curve[i]);
    ASSERT_GE(steady.size(), 100u) << layout;
    const double rate = slope(steady);
    EXPECT_NEAR(rate, kLimit, kLimit * 0.10) << "achieved " << rate << " bytes/s\n" << layout;
    // Whatever the phases, never more than one allowance per period beyond the first.
    const double span = steady.back().first - steady.front().first;
    EXPECT_LE(steady.back().second - steady.front().second, kLimit * (span + seconds(kPeriod)) * 1.05) << layout;
    std::printf("limit %.0f bytes/s, achieved %.0f bytes/s from %.2f s to %.2f s\n", kLimit, rate, steady.front().first,
                steady.back().first);
}
