// The headless program downloads an NZB from a real news server and writes the
// original files: vexlo-nserv, nzbget's test server and INN2.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/InnSandbox.h"
#include "support/NservProcess.h"
#include "support/NzbgetNserv.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vexlo::test;

namespace {

struct Post {
    std::string name;
    std::size_t size;
};

// Sizes around the article boundaries: one byte, exactly one and two articles, one byte over and under.
const std::vector<Post> kPost = {
    {"a.bin", 3 * 100000 + 1}, {"b.dat", 1}, {"c.bin", 100000}, {"d.bin", 2 * 100000}, {"e.bin", 777777},
    {"f.txt", 99999},
};

void makePost(const fs::path& dir) {
    fs::create_directories(dir);
    unsigned seed = 1;
    for (const auto& p : kPost) writeFile(dir / p.name, randomBytes(p.size, seed++));
}

QJsonObject dumpQueue(const fs::path& data) {
    std::string out;
    EXPECT_EQ(runVexlo(data, {"--dump-queue"}, &out), 0);
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
}

// Runs vexlo until it ends by itself; the files must match and the queue be empty.
void downloadAndCheck(const fs::path& work, const fs::path& data, const fs::path& nzb, const fs::path& originals,
                      int port, int connections) {
    writeSettings(data, serverSettings(port, connections));
    ChildProcess vexlo;
    ASSERT_TRUE(startVexlo(vexlo, data, {nzb.string()}, true, work / "vexlo.log"));
    ASSERT_TRUE(vexlo.wait(90s)) << "no end within 90 s\n" << vexlo.output();
    EXPECT_EQ(vexlo.exitCode(), 0) << vexlo.output();
    EXPECT_EQ(compareDownloads(originals, data / "download"), "") << vexlo.output();
    // Only the posted files end up in the download folder.
    EXPECT_EQ(listFiles(data / "download").size(), listFiles(originals).size()) << vexlo.output();

    const QJsonObject q = dumpQueue(data);
    EXPECT_EQ(q["collections"].toArray().size(), 0) << vexlo.output();
    EXPECT_EQ(q["remainingBytes"].toInteger(), 0);
    // Teardown saved the history with the finished post.
    EXPECT_TRUE(fs::exists(data / "misc" / "dhistory.vex"));
    EXPECT_EQ(vexlo.output().find("cannot be read"), std::string::npos) << vexlo.output();
}

}  // namespace

TEST(HeadlessDownload, FromVexloNserv) {
    TempDir work;
    makePost(work / "post");
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "100000"}));
    downloadAndCheck(work.path(), work / "data", work / "post.nzb", work / "post", server.port(), 4);
    // The collection folder is named after the NZB.
    EXPECT_TRUE(fs::exists(work / "data" / "download" / "post" / "a.bin"));
}

TEST(HeadlessDownload, FromNzbgetNserv) {
    if (!haveProgram("nzbget")) FAIL() << "nzbget is not installed";
    TempDir work;
    makePost(work / "served" / "set");
    fs::create_directories(work / "orig");
    fs::copy(work / "served" / "set", work / "orig" / "set", fs::copy_options::recursive);
    // The NZB files first (one per subfolder), then the server with an in-memory cache.
    ASSERT_TRUE(NzbgetNserv::writeNzbs(work.path(), work / "served", 150000));
    NzbgetNserv server;
    ASSERT_TRUE(server.start(work / "served", {"-m"}, work / "nzbget-nserv.log"));
    ASSERT_TRUE(fs::exists(work / "served" / "set.nzb"));
    fs::rename(work / "served" / "set.nzb", work / "set.nzb");
    downloadAndCheck(work.path(), work / "data", work / "set.nzb", work / "orig", server.port(), 6);
}

TEST(HeadlessDownload, FromInn2) {
    if (InnSandbox::tool().empty() || !fs::exists(InnSandbox::tool())) FAIL() << "inn-sandbox not found";
    TempDir work;
    makePost(work / "post");
    InnSandbox inn;
    ASSERT_TRUE(inn.start(work / "inn"));
    // One NZB for all files: the file elements of each posted file's NZB.
    std::string files;
    for (const auto& p : kPost) {
        const std::string nzb = inn.postYenc(work / "post" / p.name, 250000);
        const auto from = nzb.find("<file"), to = nzb.rfind("</file>");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << nzb;
        files += nzb.substr(from, to + 7 - from) + "\n";
    }
    writeFile(work / "inn.nzb",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n" +
                  files + "</nzb>\n");
    downloadAndCheck(work.path(), work / "data", work / "inn.nzb", work / "post", inn.port(), 4);
}
