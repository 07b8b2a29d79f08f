// Stopping the headless program in the middle of a download and starting it again.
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
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(HeadlessRestart, SigtermMidwayThenResume) {
    TempDir work;
    fs::create_directories(work / "post");
    writeFile(work / "post" / "one.bin", randomBytes(1200000, 11));
    writeFile(work / "post" / "two.bin", randomBytes(900001, 12));
    writeFile(work / "post" / "three.bin", randomBytes(650000, 13));
    const int articles = 24 + 19 + 13;  // 50000-byte articles

    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "50000", "--latency", "60", "-v"}));
    const fs::path data = work / "data";
    writeSettings(data, serverSettings(server.port(), 2));

    ChildProcess first;
    ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, true, work / "first.log"));
    // Stop it once a fair share of the articles was asked for.
    ASSERT_TRUE(waitUntil([&] { return countOf(server.output(), "< BODY ") >= 15 || !first.running(); }, 60s));
    ASSERT_TRUE(first.running()) << "the download ended before it could be stopped\n" << first.output();
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(20s)) << "no end within 20 s of SIGTERM\n" << first.output();
    EXPECT_EQ(first.exitCode(), 0) << first.output();
    const std::size_t firstRequests = countOf(server.output(), "< BODY ");

    // The saved queue holds the unfinished post, with progress.
    std::string json;
    ASSERT_EQ(runVexlo(data, {"--dump-queue"}, &json), 0);
    const QJsonObject q = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    ASSERT_EQ(q["collections"].toArray().size(), 1) << json;
    const QJsonObject c = q["collections"].toArray()[0].toObject();
    EXPECT_EQ(c["name"].toString(), "post");
    // A collection's own remainder drops by whole files only; the queue's by every fetched article.
    EXPECT_GT(q["remainingBytes"].toInteger(), 0);
    EXPECT_LT(q["remainingBytes"].toInteger(), c["totalBytes"].toInteger()) << json;
    int waiting = 0;
    for (const auto& f : c["files"].toArray()) waiting += f.toObject()["segmentsWaiting"].toInt();
    EXPECT_GT(waiting, 0) << json;
    EXPECT_LT(waiting, articles) << json;

    ChildProcess second;
    ASSERT_TRUE(startVexlo(second, data, {}, true, work / "second.log"));
    ASSERT_TRUE(second.wait(90s)) << "no end within 90 s\n" << second.output();
    EXPECT_EQ(second.exitCode(), 0) << second.output();
    EXPECT_EQ(compareDownloads(work / "post", data / "download"), "") << first.output() << second.output();
    EXPECT_EQ(listFiles(data / "download").size(), 3u) << second.output();

    // The second run fetched only what was left (a few in-flight articles may be asked again).
    const std::size_t secondRequests = countOf(server.output(), "< BODY ") - firstRequests;
    EXPECT_LT(secondRequests, static_cast<std::size_t>(articles));
    EXPECT_GE(firstRequests + secondRequests, static_cast<std::size_t>(articles));
    ASSERT_EQ(runVexlo(data, {"--dump-queue"}, &json), 0);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["collections"].toArray().size(), 0)
        << json;
}

// A file whose articles all arrived but that was not decoded yet when the program stopped is
// saved as decoding; the next start decodes it from its part files.
TEST(HeadlessRestart, FileWaitingForTheDecoderAtStop) {
    TempDir work;
    writeRandomFiles(work / "post", "f", 8, 120000, 1000, 50);
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "30000", "--latency", "30"}));

    // Stop at moments spread over the download until one stop finds a file waiting for the decoder.
    for (int attempt = 0; attempt < 12; ++attempt) {
        const fs::path data = work / ("data" + std::to_string(attempt));
        writeSettings(data, serverSettings(server.port(), 4));
        ChildProcess first;
        const fs::path log = work / ("first" + std::to_string(attempt) + ".log");
        const auto spawned = std::chrono::steady_clock::now();
        ASSERT_TRUE(startVexlo(first, data, {(work / "post.nzb").string()}, false, log));
        // Never before the program is up: the process start alone takes half a second in a
        // sanitizer build, and a signal before main() would simply kill it.
        ASSERT_TRUE(waitUntil([&] { return first.output().find("started.") != std::string::npos; }, 30s))
            << first.output();
        std::this_thread::sleep_until(spawned + std::chrono::milliseconds(500 + 60 * attempt));
        first.signal(SIGTERM);
        ASSERT_TRUE(first.wait(20s)) << first.output();
        ASSERT_EQ(first.exitCode(), 0) << first.output();

        std::string json;
        ASSERT_EQ(runVexlo(data, {"--dump-queue"}, &json), 0);
        if (json.find("\"decoding\":true") == std::string::npos) continue;

        ChildProcess second;
        ASSERT_TRUE(startVexlo(second, data, {}, true, work / "second.log"));
        ASSERT_TRUE(second.wait(60s)) << second.output();
        EXPECT_EQ(second.exitCode(), 0) << second.output();
        EXPECT_EQ(second.output().find("No files found"), std::string::npos) << second.output();
        EXPECT_EQ(compareDownloads(work / "post", data / "download"), "") << json << "\n" << second.output();
        return;
    }
    GTEST_SKIP() << "no stop found a file waiting for the decoder";
}
