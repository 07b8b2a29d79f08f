// Play while downloading on the main thread: the Play toggle's rules, starting the
// play thread on the first decoded volume, waking it on the next ones, and stopping
// it on toggle, on the collection leaving the queue and at close.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codec/test_rar4_writer.h"
#include "config/Options.h"
#include "postproc/PlayWhileDownloading.h"
#include "queue/Queue.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::Rar4Writer;
using vexlo::test::TempDir;

namespace {

class PlayWhileDownloadingTest : public ::testing::Test {
protected:
    QueueEntry* addCollection(const std::string& name) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = name;
        return q.insertCollection(std::move(c));
    }
    // A 600 KiB video in three volumes, written aside; arrive(i) moves volume i in.
    void makeVolumes() {
        fs::create_directories(dir / "aside");
        video = test::randomBytes(600 * 1024, 7);
        volumes = Rar4Writer::multiVolume(dir / "aside", "movie", "movie.mkv", video, 256 * 1024);
        ASSERT_EQ(volumes.size(), 3u);
    }
    std::string arrive(std::size_t i) {
        const fs::path to = dir / volumes[i].filename();
        fs::rename(volumes[i], to);
        return to.string();
    }
    template <class F>
    bool waitFor(F done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    bool sleeping() { return waitFor([&] { return play.thread() && play.thread()->Waiting(); }); }

    TempDir dir;
    Queue q;
    TOptions options;
    std::string video;
    std::vector<fs::path> volumes;
    std::vector<std::pair<std::string, std::string>> launched;
    PlayWhileDownloading play{q, options, [this](const std::string& p, const std::string& m) { launched.emplace_back(p, m); }};
};

}  // namespace

TEST_F(PlayWhileDownloadingTest, ToggleRules) {
    const struct {
        const char* what;
        bool otherMarked, openWhenDone, fileRow, changes;
    } cases[] = {
        {"plain collection", false, false, false, true},
        {"another collection is marked", true, false, false, false},
        {"opens when done", false, true, false, false},
        {"a file row", false, false, true, false},
    };
    for (const auto& k : cases) {
        q.clear();
        QueueEntry* c = addCollection("c");
        QueueEntry* other = addCollection("other");
        other->PlayWhileDownloading = k.otherMarked;
        c->OpenWhenDone = k.openWhenDone;
        QueueEntry* target = c;
        if (k.fileRow) {
            auto f = std::make_unique<QueueEntry>();
            target = q.insertFile(c, std::move(f));
        }
        EXPECT_EQ(play.toggle(target), k.changes) << k.what;
        EXPECT_EQ(target->PlayWhileDownloading, k.changes) << k.what;
        EXPECT_EQ(play.active(), k.changes) << k.what;
        if (k.changes) {
            EXPECT_TRUE(play.toggle(target)) << k.what;  // and back off
            EXPECT_FALSE(target->PlayWhileDownloading) << k.what;
            EXPECT_FALSE(play.active()) << k.what;
        }
    }
}

TEST_F(PlayWhileDownloadingTest, StartsOnFirstVolumeAndIsWokenByTheNext) {
    makeVolumes();
    QueueEntry* c = addCollection("movie");
    ASSERT_TRUE(play.toggle(c));
    play.decodedVolume(arrive(0), false);
    ASSERT_TRUE(play.running());
    // The first volume is through: the player starts on the growing video while the
    // thread waits for the second volume.
    ASSERT_TRUE(sleeping());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], std::make_pair(std::string(), (dir / "movie.mkv").string()));
    EXPECT_LT(fs::file_size(dir / "movie.mkv"), video.size());
    TNZBPlaythread* first = play.thread();
    play.decodedVolume(arrive(1), true);
    play.decodedVolume(arrive(2), true);
    EXPECT_EQ(play.wakeups(), 2);
    EXPECT_EQ(play.thread(), first);  // woken, not replaced
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "movie.mkv") && fs::file_size(dir / "movie.mkv") == video.size() &&
                                     play.thread()->Waiting(); }));
    EXPECT_EQ(test::readFile(dir / "movie.mkv"), video);
    EXPECT_FALSE(play.thread()->Error());
    EXPECT_EQ(launched.size(), 1u);
    play.stop();
    EXPECT_FALSE(play.running());
}

TEST_F(PlayWhileDownloadingTest, WakeWithoutAThreadDoesNothing) {
    play.decodedVolume((dir / "x.part02.rar").string(), true);
    EXPECT_FALSE(play.running());
    EXPECT_EQ(play.wakeups(), 0);
}

TEST_F(PlayWhileDownloadingTest, StoppedOnToggleLeavingAndANewFirstVolume) {
    makeVolumes();
    const std::string part1 = arrive(0);
    QueueEntry* c = addCollection("movie");
    QueueEntry* other = addCollection("other");

    // Toggled off while waiting for a volume: the thread ends, the volume stays.
    ASSERT_TRUE(play.toggle(c));
    play.decodedVolume(part1, false);
    ASSERT_TRUE(sleeping());
    ASSERT_TRUE(play.toggle(c));
    EXPECT_FALSE(play.running());
    EXPECT_TRUE(fs::exists(part1));

    // Leaving the queue: only the marked collection stops the thread.
    fs::remove(dir / "movie.mkv");
    ASSERT_TRUE(play.toggle(c));
    play.decodedVolume(part1, false);
    ASSERT_TRUE(sleeping());
    play.collectionLeaving(*other);
    EXPECT_TRUE(play.running());
    EXPECT_TRUE(play.active());
    play.collectionLeaving(*c);
    EXPECT_FALSE(play.running());
    EXPECT_FALSE(play.active());

    // The collection finished with its last file: the flag clears, the thread goes on.
    fs::remove(dir / "movie.mkv");
    play.decodedVolume(part1, false);
    ASSERT_TRUE(sleeping());
    play.collectionFinished();
    EXPECT_FALSE(play.active());
    EXPECT_TRUE(play.running());
    // A new first volume replaces the waiting thread: the new one extracts it again.
    fs::remove(dir / "movie.mkv");
    play.decodedVolume(part1, false);
    ASSERT_TRUE(sleeping());
    EXPECT_TRUE(fs::exists(dir / "movie.mkv"));
    EXPECT_FALSE(play.thread()->Error());
    // A queue command deleted or joined away the marked collection: the thread stops.
    play.markedCollectionLeft();
    EXPECT_FALSE(play.running());
    EXPECT_FALSE(play.active());
}
