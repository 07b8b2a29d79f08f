// The headless program keeps to its bandwidth limit: a download from vexlo-nserv
// runs at the configured limit within 10 %, split over several connections.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <thread>

#include "support/NservProcess.h"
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

// Two ways to start at level 1: the scheduler with every hour at level 1, or the
// start-up speed limit "10%".
enum class LimitFrom { Scheduler, StartupSpeedLimit };

Settings limitedSettings(int port, int connections, LimitFrom from) {
    Settings s = serverSettings(port, connections);
    s["Connection"]["MaxSpeed"] = std::to_string(kMaxSpeed);
    // A connection that waits for its next throttling period is not silent for long.
    s["Connection"]["ConnectionTimeout"] = "30";
    if (from == LimitFrom::StartupSpeedLimit) {
        s["Startup"]["SpeedLimit"] = "9";
        return s;
    }
    s["Startup"]["Scheduler"] = "1";
    std::string day;
    for (int h = 0; h < 24; ++h) day += "01";
    for (const char* d : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) s["Schedule"][d] = day;
    return s;
}

// Wire size of each article by message-id, from the NZB (nserv writes the body's bytes on the wire).
std::map<std::string, double> articleBytes(const std::string& nzb) {
    std::map<std::string, double> bytes;
    const std::regex segment(R"re(<segment bytes="(\d+)"[^>]*>([^<]+)</segment>)re");
    for (auto it = std::sregex_iterator(nzb.begin(), nzb.end(), segment); it != std::sregex_iterator(); ++it)
        bytes["<" + (*it)[2].str() + ">"] = std::stod((*it)[1].str());
    return bytes;
}

// The server's log of requests ("nserv <fd> [<monotonic seconds>] < BODY <id>"), read
// while the download runs: each request carries the time the server read it, so a
// late poll of the log does not move it.
class RequestWatch {
public:
    void poll(const std::string& log) {
        std::size_t at = 0;
        for (std::size_t seen = 0; (at = log.find(" < BODY ", at)) != std::string::npos; ++seen) {
            const std::size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
            at += 8;
            if (seen < requests_.size()) continue;
            const auto end = log.find('\n', at);
            if (end == std::string::npos) break;  // line not complete yet
            const auto open = log.find('[', lineStart), close = log.find(']', lineStart);
            if (open == std::string::npos || close == std::string::npos || close > at) break;
            const double secs = std::stod(log.substr(open + 1, close - open - 1));
            requests_.push_back({secs, log.substr(at, end - at)});
        }
    }
    // Bytes asked for so far after each request, as (seconds since the first request, bytes).
    std::vector<std::pair<double, double>> curve(const std::map<std::string, double>& bytes) const {
        std::vector<std::pair<double, double>> out;
        double total = 0;
        for (const auto& r : requests_) {
            const auto it = bytes.find(r.id);
            total += it == bytes.end() ? 0 : it->second;
            out.emplace_back(r.at - requests_.front().at, total);
        }
        return out;
    }

private:
    struct Request {
        double at;  // server's monotonic seconds
        std::string id;
    };
    std::vector<Request> requests_;
};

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

class HeadlessSpeedLimit : public testing::TestWithParam<LimitFrom> {};

TEST_P(HeadlessSpeedLimit, DownloadKeepsToTheLimitWithinTenPercent) {
    TempDir work;
    fs::create_directories(work / "post");
    // About six periods of data in small articles, so that an article cut by a pause
    // weighs little against the bytes of a period.
    writeFile(work / "post" / "limited.bin", randomBytes(6'000'000, 7));
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "20000", "-v"}));
    const auto bytes = articleBytes(readFile(work / "post.nzb"));
    ASSERT_EQ(bytes.size(), 300u);
    const int connections = 4;
    writeSettings(work / "data", limitedSettings(server.port(), connections, GetParam()));

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, work / "data", {(work / "post.nzb").string()}, true, work / "vexlo.log"));
    RequestWatch requests;
    const auto deadline = Clock::now() + 90s;
    while (vexlo.running() && Clock::now() < deadline) {
        requests.poll(server.output());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(vexlo.wait(5s)) << "no end within 90 s\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    EXPECT_EQ(compareDownloads(work / "post", work / "data" / "download"), "") << vexlo.output();
    if (GetParam() == LimitFrom::Scheduler)
        EXPECT_NE(vexlo.output().find("Scheduler enabled"), std::string::npos) << vexlo.output();

    const auto curve = requests.curve(bytes);
    ASSERT_GE(curve.size(), 300u) << server.output();
    std::string layout;
    for (const auto& [t, b] : curve) layout += std::to_string(t) + " s: " + std::to_string(b) + "\n";
    // The connect phase: every connection takes its first allowance at once, and has
    // asked for one more article when it pauses. The rate counts the requests after it.
    double largest = 0;
    for (const auto& [id, b] : bytes) largest = std::max(largest, b);
    const double connectPhase = kLimit * seconds(kPeriod) + connections * largest;
    std::vector<std::pair<double, double>> steady;
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (curve[i - 1].second >= connectPhase) steady.push_back(curve[i]);
    ASSERT_GE(steady.size(), 100u) << layout;
    // The limit holds from the first period on: no stall after connecting.
    EXPECT_LT(steady.front().first, 1.5) << layout;
    const double rate = slope(steady);
    EXPECT_NEAR(rate, kLimit, kLimit * 0.10) << "achieved " << rate << " bytes/s\n" << layout;
    // Whatever the phases, never more than one allowance per period beyond the first.
    const double span = steady.back().first - steady.front().first;
    EXPECT_LE(steady.back().second - steady.front().second,
              kLimit * (span + seconds(kPeriod)) + connections * largest) << layout;
    std::printf("limit %.0f bytes/s, achieved %.0f bytes/s from %.2f s to %.2f s\n", kLimit, rate, steady.front().first,
                steady.back().first);
}

INSTANTIATE_TEST_SUITE_P(LimitSources, HeadlessSpeedLimit,
                         testing::Values(LimitFrom::Scheduler, LimitFrom::StartupSpeedLimit),
                         [](const testing::TestParamInfo<LimitFrom>& info) {
                             return info.param == LimitFrom::Scheduler ? "Scheduler" : "StartupSpeedLimit";
                         });
