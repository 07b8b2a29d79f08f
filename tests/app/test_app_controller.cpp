#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Strings.h"
#include "queue/DownloadHistory.h"
#include "queue/ImportnzbThread.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {
const char* kNzb =
    "<?xml version=\"1.0\"?><nzb><file poster=\"p\" date=\"1191446045\" subject=\"a.bin (1/1)\">"
    "<groups><group>alt.test</group></groups><segments><segment number=\"1\" bytes=\"100\">a@b</segment>"
    "</segments></file></nzb>";

struct LinesView : LogView {
    std::vector<std::string> lines;
    int lineCount() const override { return static_cast<int>(lines.size()); }
    void removeOldest() override {}
    void appendLine(const std::string& t, std::uint8_t) override { lines.push_back(t); }
};

struct ControllerTest : ::testing::Test {
    LinesView view;
    int argc = 1;
    char arg0[8] = "vexlo";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;

    void SetUp() override {
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        c->logFacility().setView(&view);
        ASSERT_TRUE(c->start());
        c->logFacility().settings().maxLines = 100000;
    }
    void TearDown() override {
        c->teardown();
        c.reset();
        MainThread::install(nullptr);
    }
    // Lets the import thread finish its synchronous build on this thread.
    void waitImports() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!c->importThread()->idle() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Serves the threads' calls onto this thread for a while.
    void serve(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    bool logged(const std::string& text) {
        c->logFacility().Updatelog();
        for (const auto& l : view.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
}  // namespace

TEST_F(ControllerTest, SecondInstanceCommandLines) {
    int shows = 0;
    QObject::connect(c.get(), &AppController::showWindowRequested, [&] { ++shows; });
    c->OneInstance("/usr/bin/vexlo");
    EXPECT_EQ(shows, 1);

    test::writeFile(dir / "x.nzb", kNzb);
    c->OneInstance("/usr/bin/vexlo|/p:" + (dir / "x.nzb").string());
    waitImports();
    ASSERT_EQ(c->queue().collectionCount(), 1u);
    EXPECT_EQ(c->queue().collectionAt(0)->Name, "x");
    EXPECT_TRUE(c->queue().collectionAt(0)->isPaused());
}

TEST_F(ControllerTest, ControlCommandsDriveButtons) {
    EXPECT_EQ(c->controlCommand(std::string("pAuS", 4) + '\0'), 1337);
    EXPECT_TRUE(c->paused());
    EXPECT_TRUE(logged("MIRC pause command received"));
    EXPECT_EQ(c->controlCommand(std::string("PAUSE", 5) + '\0'), -1);
    EXPECT_EQ(c->controlCommand(std::string("CONN", 4) + '\0'), 1337);
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(c->controlCommand(std::string("DISC", 4) + '\0'), 1337);
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(c->controlCommand(std::string("sche", 4) + '\0'), 1337);
    EXPECT_TRUE(c->scheduler());
    EXPECT_TRUE(logged("Scheduler enabled"));
    EXPECT_EQ(c->controlCommand(std::string("UNSH", 4) + '\0'), 1337);
    EXPECT_FALSE(c->shutdownArmed());
}

TEST_F(ControllerTest, StatusFileFollowsConnectAndCommands) {
    c->options().StatusXML = true;
    const fs::path status = c->dataFolder().root / "vexlo_status.xml";
    c->statusTick();
    ASSERT_TRUE(fs::exists(status));
    EXPECT_NE(test::readFile(status).find("<connect>false</connect>"), std::string::npos);
    c->connectClick();  // the click removes the file, so its stale "false" cannot undo it
    EXPECT_TRUE(c->connected());
    c->statusTick();
    EXPECT_NE(test::readFile(status).find("<connect>true</connect>"), std::string::npos);

    // Another program writes "false": the next tick disconnects and says so.
    test::writeFile(status, replaceAll(test::readFile(status), "<connect>true", "<connect>false"));
    c->statusTick();
    EXPECT_FALSE(c->connected());
    EXPECT_NE(test::readFile(status).find("<connect>false</connect>"), std::string::npos);

    // A file without the element changes nothing.
    test::writeFile(status, "<vexlo></vexlo>");
    c->statusTick();
    EXPECT_FALSE(c->connected());

    // Off: neither read nor written.
    c->options().StatusXML = false;
    test::writeFile(status, "<connect>true</connect>");
    c->statusTick();
    EXPECT_FALSE(c->connected());
    EXPECT_EQ(test::readFile(status), "<connect>true</connect>");
}

TEST_F(ControllerTest, HistoryPrunedEverySixHours) {
    c->options().DownloadHistoryDays = 2;
    c->options().Savequeue = false;
    const TDateTime now = nowLocal();
    c->queue().Downlist.addOrRefresh(1, now - 5);  // older than two days
    c->queue().Downlist.addOrRefresh(2, now);
    c->setTickCounter(358);
    c->housekeepingTick();  // tick 359
    EXPECT_EQ(c->queue().Downlist.count(), 2u);
    c->housekeepingTick();  // tick 360: six hours
    EXPECT_EQ(c->queue().Downlist.count(), 1u);
    EXPECT_TRUE(c->queue().Downlist.contains(2));
}

TEST_F(ControllerTest, AutomaticShutdownWaitsForAnEmptyQueue) {
    int prompts = 0;
    QObject::connect(c.get(), &AppController::shutdownPrompt, [&](int) { ++prompts; });
    c->options().Savequeue = false;
    serve(700);  // the decoder and PAR2 threads report idle
    c->setShutdown(true);
    c->queue().QueueExhausted = false;
    c->housekeepingTick();
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(c->shutdownArmed());
    c->queue().QueueExhausted = true;
    c->housekeepingTick();
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(c->shutdownArmed());
}

TEST_F(ControllerTest, TeardownSavesEverything) {
    test::writeFile(dir / "y.nzb", kNzb);
    c->processCommandLine({(dir / "y.nzb").string()});
    waitImports();
    c->teardown();
    EXPECT_TRUE(c->tornDown());
    const fs::path misc = c->dataFolder().misc();
    EXPECT_TRUE(fs::exists(misc / "queue.vex"));
    EXPECT_TRUE(fs::exists(misc / "config.vex"));
    EXPECT_TRUE(fs::exists(misc / "dhistory.vex"));
    EXPECT_TRUE(logged("] closed."));
}
