// Articles that no server has: the headless program gives them up after the retries,
// writes what it has, says which parts are missing and ends.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

// With CorrectPartOffset the arrived parts land at their yEnc offsets and a missing part
// leaves a zero gap; without it they are packed together and the file is shorter.
class HeadlessMissing : public testing::TestWithParam<bool> {};

TEST_P(HeadlessMissing, GivesUpAfterRetriesAndEnds) {
    const bool atOffsets = GetParam();
    TempDir work;
    fs::create_directories(work / "post");
    // Articles are numbered across files in name order: a.bin 1-4, b.bin 5-7, c.bin 8.
    const std::string a = randomBytes(4 * 40000, 21), b = randomBytes(3 * 40000 - 7, 22), c = randomBytes(39999, 23);
    writeFile(work / "post" / "a.bin", a);
    writeFile(work / "post" / "b.bin", b);
    writeFile(work / "post" / "c.bin", c);
    // Missing: article 2 (a.bin part 2) and 6 (b.bin part 2).
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb",
                             {"--article-size", "40000", "--missing-every", "4", "--missing-offset", "2", "-v"}));

    const fs::path data = work / "data";
    Settings s = serverSettings(server.port(), 3);
    s["Connection"]["RetryCount"] = "1";
    s["Connection"]["RetryDelay"] = "0";
    s["Basic"]["CorrectPartOffset"] = atOffsets ? "1" : "0";
    writeSettings(data, s);

    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, data, {(work / "post.nzb").string()}, true, work / "vexlo.log"));
    ASSERT_TRUE(vexlo.wait(60s)) << "no end within 60 s\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    const std::string log = vexlo.output();

    // The complete file is intact; the others are written with their missing parts named in the log.
    EXPECT_TRUE(readFile(data / "download" / "post" / "c.bin") == c) << log;
    EXPECT_NE(log.find("a.bin is missing part 2"), std::string::npos) << log;
    EXPECT_NE(log.find("b.bin is missing part 2"), std::string::npos) << log;
    // The server's reply is logged once, with its code once.
    EXPECT_NE(log.find("] 430 "), std::string::npos) << log;
    EXPECT_EQ(log.find("430 430"), std::string::npos) << log;
    for (const auto& [name, original] : {std::pair<std::string, std::string>{"a.bin", a}, {"b.bin", b}}) {
        std::string got;
        for (const auto& rel : listFiles(data / "download"))
            if (fs::path(rel).filename().string() == name) got = readFile(data / "download" / rel);
        ASSERT_FALSE(got.empty()) << name << " was not written\n" << log;
        const std::string third = original.substr(80000, 40000);
        std::string want = original.substr(0, 40000);
        want += atOffsets ? std::string(40000, '\0') + third : third;
        if (name == "a.bin") want += original.substr(120000);
        EXPECT_EQ(got.size(), want.size()) << name;
        EXPECT_TRUE(got == want) << name << ": the arrived parts are not where they belong";
    }

    // Each missing article was asked for once and once more after the retry delay, no more.
    const std::string served = server.output();
    for (const char* part : {".2of4@", ".2of3@"}) {
        std::size_t asked = 0;
        for (auto at = served.find(part); at != std::string::npos; at = served.find(part, at + 1)) ++asked;
        EXPECT_EQ(asked, 2u) << part << "\n" << served;
    }

    std::string json;
    ASSERT_EQ(runVexlo(data, {"--dump-queue"}, &json), 0);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["collections"].toArray().size(), 0)
        << json;
}

INSTANTIATE_TEST_SUITE_P(PartOffsets, HeadlessMissing, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "AtOffsets" : "Packed"; });
