// `vexlo --search newznab` against two loopback fixture indexers: merged rows
// as JSON, --indexer and --cat, a chosen row's NZB (t=get) into the queue file
// under its release name, and the errors of the command line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "NewznabServer.h"
#include "config/ProtectedString.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace vexlo::test {
namespace {

// The result of one child run: its exit code, or -1 when it did not end normally, plus all of its
// stdout and stderr.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program runs as a child while this process serves its HTTP requests.
ProgramRun runWithLoop(const std::filesystem::path& data, const QStringList& args) {
    // The child is started with the test's data directory placed before the test arguments.
    QProcess p;
    p.start(QString::fromStdString(vexloProgram().string()), QStringList{"--data-dir", QString::fromStdString(data.string())} + args);
    QElapsedTimer t;
    t.start();
    // The event loop is pumped in 20 ms steps so the HTTP fixtures in this process can answer the
    // child; the wait gives up after 60 s.
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    ProgramRun r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are read only after the child has stopped, so the whole output is captured in
    // one go.
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

struct QtApp {
    QtApp() {
        // A QCoreApplication is created only if none exists yet. It is never deleted and is shared
        // by every later test in the process.
        if (QCoreApplication::instance()) return;
        // The arguments are static because QCoreApplication keeps references to argc and argv.
        static int argc = 1;
        static char name[] = "newznab-search-test";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
};

struct HeadlessNewznab : ::testing::Test {
    // app is declared first, so it is built before the temporary directory and both HTTP fixtures.
    QtApp app;
    void SetUp() override {
        // One is given a URL ending in /api and an encoded key, Two the bare root and the plain
        // key, and the test expects both to work. Indexer 3 is disabled and points at port 1, so
        // it must never be queried.
        writeSettings(dir / "data", {{"Newznab", {{"Count", "3"},
                                                  {"Indexer1Name", "One"},
                                                  {"Indexer1Url", one.root().toStdString() + "/api"},
                                                  {"Indexer1ApiKey", encodeProtected(kNewznabKey)},
                                                  {"Indexer2Name", "Two"},
                                                  {"Indexer2Url", two.root().toStdString()},
                                                  {"Indexer2ApiKey", kNewznabKey},
                                                  {"Indexer2Categories", "5000"},
                                                  {"Indexer3Name", "Off"},
                                                  {"Indexer3Url", "http://127.0.0.1:1/api"},
                                                  {"Indexer3Enabled", "0"}}},
                                     {"Basic", {{"DownloadDir", (dir / "dl").string()}, {"NZBDir", (dir / "nzb").string()}}}});
    }
    TempDir dir;
    HttpFixture one{serveNewznab};
    HttpFixture two{serveNewznab};
};

TEST_F(HeadlessNewznab, PrintsMergedRowsAndQueuesChosenRows) {
    // With no --indexer, both enabled indexers are searched and their rows are merged.
    ProgramRun r = runWithLoop(dir / "data", {"--search", "newznab", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"index\":1,\"subject\":\"Show.S01E1.720p & more\",\"size\":734003200,\"sizeText\":\"700.0 MB\","),
              std::string::npos) << r.out;
    // Row 20 present and row 21 absent together pin the merged count to twenty rows.
    EXPECT_NE(r.out.find("\"index\":20,"), std::string::npos) << "ten rows of each indexer";
    EXPECT_EQ(r.out.find("\"index\":21,"), std::string::npos);
    EXPECT_NE(r.out.find("\"indexer\":\"Two\""), std::string::npos);
    EXPECT_NE(r.out.find("\"categories\":\"5000,5040\",\"grabs\":0"), std::string::npos) << r.out;
    // The API key must not appear in the JSON output or in the error log.
    EXPECT_EQ(r.out.find(kNewznabKey), std::string::npos) << "no key in the output";
    EXPECT_EQ(r.err.find(kNewznabKey), std::string::npos) << "no key in the log";
    // Without --cat, Two's configured Indexer2Categories is sent as cat.
    EXPECT_EQ(two.requests.back().value("cat"), "5000") << "the indexer's default categories";

    r = runWithLoop(dir / "data", {"--search", "newznab", "--indexer", "One", "--cat", "5040", "--page", "2", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"index\":20,"), std::string::npos) << "two pages of one indexer";
    EXPECT_EQ(r.out.find("\"indexer\":\"Two\""), std::string::npos);
    EXPECT_EQ(one.requests.back().value("cat"), "5040");
    // Page 2 of ten rows sends offset 10, and rows up to 20 come from One alone.
    EXPECT_EQ(one.requests.back().value("offset"), "10");

    // --add 1,3 fetches those rows' NZBs with t=get. --paused is passed as well, though only the
    // queued names are checked.
    r = runWithLoop(dir / "data", {"--search", "newznab", "--indexer", "One", "--add", "1,3", "--paused", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(one.requests.back().value("t"), "get");
    std::string queue;
    // The queue is read by a separate run with --dump-queue and searched for the release names of
    // rows 1 and 3.
    ASSERT_EQ(runVexlo(dir / "data", {"--dump-queue"}, &queue), 0);
    EXPECT_NE(queue.find("Show.S01E1.720p & more"), std::string::npos) << queue;
    EXPECT_NE(queue.find("Show.S01E3.720p & more"), std::string::npos) << queue;
}

// Each bad command line has to give a nonzero status and put its message on stderr.
TEST_F(HeadlessNewznab, ErrorsEndWithAMessageAndAStatus) {
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--search", "newznab"}, "nothing to search for"},
        {{"--search", "newznab", "--cat", "tv", "x"}, "--cat needs category numbers"},
        {{"--search", "newznab", "--tv", "--movie", "x"}, "exclude each other"},
        {{"--search", "newznab", "--add", "99", "show"}, "there is no row 99"},
        {{"--search", "newznab", "--indexer", "Off", "show"}, "No enabled indexer named Off"},
        {{"--search", "newznab", "error100"}, "One: Incorrect user credentials (100)"},
        {{"--search", "newznab", "error501"}, "Two: Download limit reached (501)"},
    };
    // The cases share one data directory and run one after another, each in a fresh child process.
    for (const auto& c : cases) {
        const ProgramRun r = runWithLoop(dir / "data", c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace vexlo::test
