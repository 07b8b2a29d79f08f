/*
 * In-process tests of AppController, run against a QCoreApplication, an installed QtMainThread and
 * a fresh temp data folder; the fixture starts the controller in SetUp and tears it down in
 * TearDown. Worker threads hand calls over to this thread, so the tests pump the Qt event loop
 * with waitImports or serve before they check imports, saves and idle reports. Log lines reach the
 * LinesView only after the facility flushes, which logged() forces. The cases cover
 * second-instance command lines, control commands, the status file, housekeeping ticks, queue
 * saving, the scheduler, the language file and exceptions in hand-overs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <thread>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "engine/EngineControls.h"
#include "engine/EngineStatus.h"
#include "base/Strings.h"
#include "postproc/ArrivalFiles.h"
#include "postproc/ArrivalJournal.h"
#include "queue/DownloadHistory.h"
#include "queue/ImportnzbThread.h"
#include "queue/QueueDelete.h"
#include "queue/QueueFile.h"
#include "queue/QueueMove.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {
// One file with a single 100-byte segment. An import of it yields a collection named after the
// .nzb file, as the tests expect from x.nzb and y.nzb.
const char* kNzb =
    "<?xml version=\"1.0\"?><nzb><file poster=\"p\" date=\"1191446045\" subject=\"a.bin (1/1)\">"
    "<groups><group>alt.test</group></groups><segments><segment number=\"1\" bytes=\"100\">a@b</segment>"
    "</segments></file></nzb>";

// Keeps every line the log facility appends. removeOldest does nothing, so no line is trimmed, and
// SetUp raises maxLines as well.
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
    // Declared after argc and argv because members are built in declaration order, and
    // QCoreApplication needs both to stay valid for its whole life.
    QCoreApplication app{argc, argv};
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;

    void SetUp() override {
        // The hand-over target is installed before the controller is built and started, and it is
        // removed in TearDown only after the controller is destroyed.
        MainThread::install(&mainThread);
        // Empties the process-wide log queue, so lines from an earlier test cannot match in
        // logged().
        LogQueue::instance().takeAll();
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        c->logFacility().setView(&view);
        ASSERT_TRUE(c->start());
        c->logFacility().settings().maxLines = 100000;
    }
    void TearDown() override {
        // teardown is called before the controller is destroyed; TeardownSavesEverything also
        // calls it itself, so here it can be a second call.
        c->teardown();
        c.reset();
        MainThread::install(nullptr);
    }
    // Lets the import thread finish its synchronous build on this thread.
    void waitImports() {
        // The ten-second cap stops a stuck import from hanging the test; the assertion after the
        // wait then reports it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!c->importThread()->idle() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Serves the threads' calls onto this thread for a while.
    void serve(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Updatelog moves queued lines into the view first; a line matches if it contains the text
    // anywhere.
    bool logged(const std::string& text) {
        c->logFacility().Updatelog();
        for (const auto& l : view.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
}  // namespace

// A bare program path only asks for the window. With a '|'-separated /p: argument, the NZB is
// imported paused and named after its file.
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
    // A command is four letters plus a NUL, and letter case does not matter; success answers 1337,
    // while the five-letter PAUSE gets -1.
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
    // With StatusXML on, the first tick writes the file, which shows the current disconnected
    // state.
    c->statusTick();
    ASSERT_TRUE(fs::exists(status));
    EXPECT_NE(test::readFile(status).find("<connect>false</connect>"), std::string::npos);
    c->connectClick();  // the click removes the file, so its stale "false" cannot undo it
    EXPECT_TRUE(c->connected());
    c->statusTick();
    EXPECT_NE(test::readFile(status).find("<connect>true</connect>"), std::string::npos);

    // Another program writes "false": the next tick disconnects and says so.
    test::writeFile(status, replaceAll(test::readFile(status), "<connect>true", "<connect>false"));
    // A file edited by another program is read back on the tick and acted on, and the file is then
    // rewritten to match.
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
    // Each housekeeping tick stands for a minute. Starting from 358, the first tick reaches 359
    // and prunes nothing; the second reaches 360 = 6 × 60 and drops entry 1.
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
    // With shutdown armed but the queue not exhausted, no prompt is sent and it stays armed; once
    // the queue is exhausted, one prompt is sent and shutdown is disarmed.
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

// A journal that cannot be written holds the queue back: the queue on disk must not count
// segments that no journal has.
TEST_F(ControllerTest, QueueNotSavedWithoutItsJournals) {
    test::writeFile(dir / "y.nzb", kNzb);
    c->processCommandLine({(dir / "y.nzb").string()});
    waitImports();
    ASSERT_EQ(c->queue().collections().size(), 1u);
    const QueueEntry& f = *c->queue().collections()[0]->Children.at(0);
    // The part files of a queue entry live in temp/<entry Id>, which is also where its journal is
    // written.
    const fs::path folder = dir / "temp" / f.Id;
    const std::string bytes(100, 'a');
    // One 100-byte article for segment 1. Placing it gives the entry arrived data that a journal
    // must record before the queue may be saved.
    ArrivalFiles::Article a{folder, f.Id, 1, 100, "a.bin", "a.bin", 0, bytes};
    ASSERT_TRUE(c->arrivalFiles()->place(a));
    fs::create_directories(folder / "part.journal");  // a folder where the journal goes
    const fs::path queueFile = c->dataFolder().misc() / "queue.vex";
    // Removed first so that an earlier queue file cannot make the existence checks below pass.
    fs::remove(queueFile);
    EXPECT_FALSE(c->saveQueue(false));
    EXPECT_FALSE(fs::exists(queueFile));
    EXPECT_TRUE(logged("Download queue not saved: cannot write the journal in " + folder.string()));
    fs::remove(folder / "part.journal");
    // With the blocking folder gone, the same call writes the journal and then the queue file.
    EXPECT_TRUE(c->saveQueue(false));
    EXPECT_TRUE(fs::exists(queueFile));
    ArrivalJournal j;
    EXPECT_TRUE(loadWorkingJournal(folder, j));
}

// Without waiting for the autosave or the close: the queue file follows each change of
// the queue's structure within a second.
TEST_F(ControllerTest, QueueFileFollowsImportMoveAndDeleteWithinASecond) {
    const fs::path file = c->dataFolder().misc() / "queue.vex";
    // Reads the queue file back through the loader. A missing or unreadable file gives an empty
    // list, so the comparison fails instead of crashing.
    auto saved = [&] {
        Queue q;
        std::vector<std::string> names;
        if (fs::exists(file) && downloadtreeLoad(q, file).ok)
            for (const auto& col : q.collections()) names.push_back(col->Name);
        return names;
    };
    test::writeFile(dir / "x.nzb", kNzb);
    // y.nzb differs from x.nzb only in its segment's article id.
    test::writeFile(dir / "y.nzb", std::string(kNzb).replace(std::string(kNzb).find("a@b"), 3, "c@d"));
    c->processCommandLine({(dir / "x.nzb").string(), (dir / "y.nzb").string()});
    waitImports();
    // A second of event pumping gives the save that follows each queue change time to run on this
    // thread.
    serve(1000);
    EXPECT_EQ(saved(), (std::vector<std::string>{"x", "y"}));

    moveToTop(c->queue(), {c->queue().collectionAt(1)});
    serve(1000);
    EXPECT_EQ(saved(), (std::vector<std::string>{"y", "x"}));

    deleteSelection(c->queue(), {c->queue().collectionAt(0)}, nullptr, dir / "temp");
    serve(1000);
    EXPECT_EQ(saved(), (std::vector<std::string>{"x"}));
}

namespace {
// A fixed local time and the schedule slot it falls in (Monday = 0).
struct ClockSlot {
    // Epoch seconds together with the schedule day (0 to 6) and local hour they map to.
    std::time_t t;
    int day, hour;
};
// Maps tm_wday, where Sunday is 0, to a week starting on Monday: Sunday becomes 6 and every other
// day moves down by one.
ClockSlot slotAt(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return {t, tm.tm_wday == 0 ? 6 : tm.tm_wday - 1, tm.tm_hour};
}
}  // namespace

TEST_F(ControllerTest, SchedulerSetsTheHoursConnectStateWhateverItWas) {
    // The engine's clock is pinned to this instant. Day and hour come from local time, so the slot
    // depends on the time zone, but every test reads it back through slotAt.
    const ClockSlot now = slotAt(1700000000);
    c->engineStatus()->now = [&] { return now.t; };
    struct Case {
        bool connectedBefore;
        int level;
        bool connectedAfter, pausedAfter;
    };
    // Levels 0 and 99 both leave the program paused. Level 0 also disconnects, while 99 keeps the
    // connect state it found; levels 5 and 10 connect and unpause.
    const Case cases[] = {
        {false, 0, false, true},  {true, 0, false, true},  {false, 5, true, false}, {true, 5, true, false},
        {false, 10, true, false}, {true, 10, true, false}, {false, 99, false, true}, {true, 99, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "connected " << k.connectedBefore << " level " << k.level);
        // Each round turns the scheduler off, sets the hour's level and the starting state, and
        // only then turns it on, so the current hour is applied from a known start.
        c->setScheduler(false);
        c->options().Schedule[now.day][now.hour] = static_cast<std::uint8_t>(k.level);
        c->setConnected(k.connectedBefore);
        c->setPaused(true);
        c->setScheduler(true);
        EXPECT_EQ(c->connected(), k.connectedAfter);
        EXPECT_EQ(c->paused(), k.pausedAfter);
    }
}

TEST_F(ControllerTest, SchedulerAppliesEachNewHourOnTheMinuteTick) {
    ClockSlot now = slotAt(1700000000);
    c->engineStatus()->now = [&] { return now.t; };
    // Every hour is set to level 10 except the next hour, which is 0.
    for (auto& d : c->options().Schedule) d.fill(10);
    const ClockSlot next = slotAt(now.t + 3600);
    c->options().Schedule[next.day][next.hour] = 0;
    c->setScheduler(true);
    EXPECT_TRUE(c->connected());
    // A tick within the same hour changes nothing. After the clock moves on an hour, the next tick
    // applies level 0 and disconnects.
    c->housekeepingTick();
    EXPECT_TRUE(c->connected());
    now = next;
    c->housekeepingTick();
    EXPECT_FALSE(c->connected());
}

TEST_F(ControllerTest, EveryPathChangesTheSameSwitches) {
    int changes = 0;
    QObject::connect(c.get(), &AppController::buttonsChanged, [&] { ++changes; });
    const ClockSlot now = slotAt(1700000000);
    c->engineStatus()->now = [&] { return now.t; };
    for (auto& d : c->options().Schedule) d.fill(10);

    // The scheduler unpauses; a pause command then pauses again.
    c->setPaused(true);
    c->setScheduler(true);
    EXPECT_FALSE(c->paused());
    EXPECT_EQ(c->controlCommand(std::string("PAUS", 4) + '\0'), 1337);
    EXPECT_TRUE(c->paused());

    // A full temp drive raises the scheduler and pauses; the window hears of it
    // and an unpause command resumes.
    c->setPaused(false);
    changes = 0;
    // Stopping for a full temp drive both pauses and turns the scheduler off, so the scheduler
    // cannot unpause again.
    c->controls().stopForFullTempDrive();
    EXPECT_TRUE(c->paused());
    EXPECT_FALSE(c->scheduler());
    // At least two buttonsChanged signals are expected, since the pause switch and the scheduler
    // switch both change.
    EXPECT_GE(changes, 2);
    EXPECT_EQ(c->controlCommand(std::string("UNPA", 4) + '\0'), 1337);
    EXPECT_FALSE(c->paused());
    EXPECT_EQ(c->controlCommand(std::string("SCHE", 4) + '\0'), 1337);
    EXPECT_TRUE(c->scheduler());
}

TEST(ControllerLanguage, StartAppliesTheLanguageFileOrClearsAMissingOne) {
    int argc = 1;
    char arg0[8] = "vexlo";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    QtMainThread mainThread;
    MainThread::install(&mainThread);
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "file present" : "file missing");
        test::TempDir dir;
        fs::create_directories(dir / "lang");
        // The file name's case differs from the Language value, and the caption is looked up as
        // connbutton while the file has CONNBUTTON_CAPTION; the expected text shows that both
        // still match.
        if (present) test::writeFile(dir / "lang" / "Deutsch.vex", "[MainToolbar]\nCONNBUTTON_CAPTION=Verbinden\n");
        fs::create_directories(dir / "data" / "misc");
        test::writeFile(dir / "data" / "misc" / "config.vex", "[UIMisc]\nLanguage=deutsch\n");
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        AppController c(dir / "vexlo", o);
        ASSERT_TRUE(c.start());
        EXPECT_EQ(c.languageTexts().caption("MainToolbar", "connbutton"), present ? "Verbinden" : "Connect");
        // A missing language file also clears the setting, and captions fall back to English.
        EXPECT_EQ(c.options().Language, present ? "deutsch" : "");
        c.teardown();
    }
    MainThread::install(nullptr);
}

TEST_F(ControllerTest, AnExceptionInAHandOverGoesBackToTheCallingThread) {
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            // runSync from a worker thread rethrows the main thread's exception in the worker,
            // where it is caught.
            MainThread::get().runSync([] { throw std::runtime_error("thread cannot be created"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(caught, "thread cannot be created");
    // The event loop goes on serving.
    std::atomic<bool> ran{false};
    // A hand-over after the exception shows the main thread still serves calls.
    std::thread again([&] { MainThread::get().runSync([&] { ran = true; }); });
    while (!ran) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    again.join();
}
