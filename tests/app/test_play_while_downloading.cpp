// Play while downloading end to end: a post of RAR volumes from vexlo-nserv, its
// collection marked for play, a stand-in player that records what it was given.
// The player starts while the archive is still arriving, the play thread is woken
// by every further volume and is gone after the teardown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "codec/test_rar4_writer.h"
#include "postproc/PlayWhileDownloading.h"
#include "queue/ImportnzbThread.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_headless.h"

namespace fs = std::filesystem;
using namespace vexlo;
using namespace vexlo::test;

namespace {

struct PlayDownload : ::testing::Test {
    int argc = 1;
    char arg0[8] = "vexlo";
    char* argv[1] = {arg0};
    QCoreApplication app{argc, argv};
    TempDir work;
    QtMainThread mainThread;

    void SetUp() override {
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
    }
    void TearDown() override { MainThread::install(nullptr); }

    // Serves the threads' calls on this thread until done() or the time is up.
    template <class F>
    bool serveUntil(F done, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return done();
    }
};

}  // namespace

TEST_F(PlayDownload, PlayerStartsWhileTheArchiveArrives) {
    const std::string video = randomBytes(1200 * 1024, 3);
    fs::create_directories(work / "post");
    ASSERT_EQ(Rar4Writer::multiVolume(work / "post", "movie", "movie.mkv", video, 300 * 1024).size(), 4u);
    NservProcess server;
    ASSERT_TRUE(server.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "100000"}));

    // The stand-in player notes the media path and how much of it was there.
    const fs::path player = work / "player";
    writeFile(player, "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$(stat -c %s \"$1\")\" > \"$(dirname \"$0\")/played.tmp\"\n"
                      "mv \"$(dirname \"$0\")/played.tmp\" \"$(dirname \"$0\")/played\"\n");
    fs::permissions(player, fs::perms::owner_all);
    Settings s = serverSettings(server.port(), 2);
    s["Startup"]["Connect"] = "0";
    // 10 % of 2000 kB/s: the four volumes take about six seconds.
    s["Connection"]["MaxSpeed"] = "2000";
    s["Startup"]["SpeedLimit"] = "9";
    s["NZBPlay"]["PathToPlayerExe"] = player.string();
    writeSettings(work / "data", s);

    ProgramOptions o;
    o.dataDir = (work / "data").string();
    auto c = std::make_unique<AppController>(work / "vexlo", o);
    ASSERT_TRUE(c->start());
    c->deferredStart();
    c->importNzb((work / "post.nzb").string(), "p");
    ASSERT_TRUE(serveUntil([&] { return c->importThread()->idle() && c->queue().collectionCount() == 1; }, 10));
    QueueEntry* collection = c->queue().collectionAt(0);
    ASSERT_TRUE(c->togglePlayWhileDownloading(collection));
    PlayWhileDownloading* play = c->playWhileDownloading();
    EXPECT_TRUE(play->active());
    ASSERT_TRUE(c->queue().unpauseCollection(collection));
    c->setConnected(true);

    const fs::path media = work / "data" / "download" / "post" / "movie.mkv";
    ASSERT_TRUE(serveUntil(
        [&] {
            return c->queue().collectionCount() == 0 && fs::exists(media) && fs::file_size(media) == video.size() &&
                   play->thread() && play->thread()->Waiting();
        },
        60))
        << "download or extraction did not finish";
    // Started once, on the first volume, and woken by each of the other three.
    ASSERT_TRUE(play->running());
    EXPECT_EQ(play->wakeups(), 3);
    EXPECT_FALSE(play->thread()->Error());
    EXPECT_EQ(readFile(media), video);
    // The marked collection has left the queue: nothing is marked any more.
    EXPECT_FALSE(play->active());
    // The player got the video while its extraction was under way.
    ASSERT_TRUE(serveUntil([&] { return fs::exists(work / "played"); }, 10));
    const auto lines = readFile(work / "played");
    const auto nl = lines.find('\n');
    ASSERT_NE(nl, std::string::npos) << lines;
    EXPECT_EQ(lines.substr(0, nl), media.string());
    EXPECT_LT(std::stoull(lines.substr(nl + 1)), video.size()) << lines;
    // The volumes went to the play thread, not to PAR2 or its unrar.
    EXPECT_TRUE(fs::exists(work / "data" / "download" / "post" / "movie.part04.rar"));

    c->teardown();
    EXPECT_FALSE(play->running());
    c.reset();
}

TEST_F(PlayDownload, ToggleOffStopsTheThreadAndCleanupStopsTheMarkedCollection) {
    // Nothing is downloaded here: two small NZBs, imported paused.
    for (const char* name : {"one", "two"})
        writeFile(work / (std::string(name) + ".nzb"),
                  std::string("<?xml version=\"1.0\"?><nzb><file poster=\"p\" date=\"1191446045\" subject=\"") +
                      name + ".bin (1/1)\"><groups><group>alt.test</group></groups><segments><segment number=\"1\" "
                      "bytes=\"100\">" + name + "@b</segment></segments></file></nzb>");
    Settings s;
    s["Basic"]["CheckForNewVersion"] = "0";
    s["Basic"]["RegisterNZBextension"] = "0";
    writeSettings(work / "data", s);
    ProgramOptions o;
    o.dataDir = (work / "data").string();
    auto c = std::make_unique<AppController>(work / "vexlo", o);
    ASSERT_TRUE(c->start());
    c->importNzb((work / "one.nzb").string(), "p");
    c->importNzb((work / "two.nzb").string(), "p");
    ASSERT_TRUE(serveUntil([&] { return c->importThread()->idle() && c->queue().collectionCount() == 2; }, 10));
    QueueEntry* first = c->queue().collectionAt(0);
    QueueEntry* second = c->queue().collectionAt(1);
    PlayWhileDownloading* play = c->playWhileDownloading();

    // A second collection cannot be marked while the first is.
    ASSERT_TRUE(c->togglePlayWhileDownloading(first));
    EXPECT_FALSE(c->togglePlayWhileDownloading(second));
    EXPECT_FALSE(second->PlayWhileDownloading);

    // A running thread ends when the mark is taken off.
    play->decodedVolume((work / "none.part01.rar").string(), false);
    EXPECT_TRUE(play->running());
    ASSERT_TRUE(c->togglePlayWhileDownloading(first));
    EXPECT_FALSE(play->running());
    EXPECT_FALSE(play->active());

    // Cleanup takes a finished marked collection out of the queue and stops its thread;
    // an unfinished one stays.
    // An active collection gives back the bytes its queued files still had to fetch, and
    // its files' temp folders go.
    ASSERT_TRUE(c->togglePlayWhileDownloading(first));
    play->decodedVolume((work / "none.part01.rar").string(), false);
    ASSERT_TRUE(c->queue().unpauseCollection(first));
    EXPECT_EQ(c->queue().QueueRemainingBytes, first->Children[0]->FileBytes);
    QueueEntry* file = first->Children[0].get();
    file->TempFolder = (work / "temp").string();
    const fs::path parts = work / "temp" / file->Id;
    fs::create_directories(parts);
    writeFile(parts / "part.1", "x");
    first->Progress = 100;
    first->RemainingBytes = 0;
    c->options().CleanupQueue = false;
    c->cleanup();
    EXPECT_EQ(c->queue().collectionCount(), 2u);
    EXPECT_TRUE(play->running());
    c->options().CleanupQueue = true;
    c->cleanup();
    EXPECT_FALSE(play->running());
    EXPECT_FALSE(play->active());
    ASSERT_EQ(c->queue().collectionCount(), 1u);
    EXPECT_EQ(c->queue().collectionAt(0), second);
    EXPECT_EQ(c->queue().QueueRemainingBytes, 0);
    EXPECT_FALSE(fs::exists(parts));

    // The thread of a marked collection is joined at close.
    ASSERT_TRUE(c->togglePlayWhileDownloading(second));
    play->decodedVolume((work / "none.part01.rar").string(), false);
    c->teardown();
    EXPECT_FALSE(play->running());
    c.reset();
}
