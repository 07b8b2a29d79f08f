// Play while downloading: extraction as volumes arrive, waiting for missing ones,
// the overwrite rule, stopping, and the player start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/Log.h"
#include "base/Strings.h"
#include "codec/rar/RarArchive.h"
#include "config/Options.h"
#include "postproc/PlayThread.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::TempDir;

namespace {

class PlayThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::sharedDir().empty()) GTEST_FAIL() << "no shared test data (VEXLO_SHARED_DIR)";
        rarDir = test::sharedDir() / "testdata" / "rar";
        LogQueue::instance().takeAll();
    }
    void copyPart(int i) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d", i);
        const std::string name = std::string("rar4-multivolume-stored.part") + n + ".rar";
        fs::copy_file(rarDir / name, dir / (name + ".tmp"));
        fs::rename(dir / (name + ".tmp"), dir / name);  // a volume appears whole, as the decoder renames it
    }
    std::string first() const { return (dir / "rar4-multivolume-stored.part01.rar").string(); }
    // Waits until the thread sleeps (nothing to do, or waiting for a volume).
    bool waitSleeping(TNZBPlaythread& t) {
        for (int i = 0; i < 400; ++i) {
            if (t.Waiting()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    TempDir dir;
    fs::path rarDir;
    TOptions options;
    std::vector<std::pair<std::string, std::string>> launched;
    TNZBPlaythread::PlayerLauncher launcher = [this](const std::string& p, const std::string& m) { launched.emplace_back(p, m); };
};

}  // namespace

TEST_F(PlayThreadTest, WaitsForMissingVolumesAndFinishesWhenWoken) {
    for (int i = 1; i <= 4; ++i) copyPart(i);
    options.DeleteRarsAfterExtract = true;
    TNZBPlaythread t(options, launcher);
    t.AddPlayFile(first());  // before Start: the first pass takes it
    t.Start();
    ASSERT_TRUE(waitSleeping(t));
    EXPECT_FALSE(fs::exists(dir / "testemptydir"));  // the archive is not through yet
    EXPECT_TRUE(fs::exists(dir / "rar4-multivolume-stored.part04.rar"));
    for (int i = 5; i <= 10; ++i) {
        copyPart(i);
        t.Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_TRUE(waitSleeping(t));
    for (int i = 0; i < 200 && fs::exists(dir / "rar4-multivolume-stored.part10.rar"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    t.Stop();
    EXPECT_FALSE(t.Error());
    EXPECT_EQ(fs::file_size(dir / "testdir" / "testsubdir" / "LibarchiveAddingTest2.html"), 20111u);
    EXPECT_TRUE(fs::is_directory(dir / "testemptydir"));
    // Not a video: no player; the used volumes are deleted after a clean extraction.
    EXPECT_FALSE(t.PlayerStarted());
    EXPECT_TRUE(launched.empty());
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(fs::exists(dir / ("rar4-multivolume-stored.part" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".rar")));
}

TEST_F(PlayThreadTest, StopEndsAWaitingExtractionAndKeepsTheVolumes) {
    copyPart(1);
    TNZBPlaythread t(options, launcher);
    t.AddPlayFile(first());  // before Start: the first pass takes it
    t.Start();
    ASSERT_TRUE(waitSleeping(t));
    const auto start = std::chrono::steady_clock::now();
    t.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(t.Error());
    EXPECT_TRUE(fs::exists(first()));
}

TEST_F(PlayThreadTest, ExistingFileAbortsPlaying) {
    for (int i = 1; i <= 10; ++i) copyPart(i);
    test::writeFile(dir / "LibarchiveAddingTest2.html", "mine");
    options.DeleteRarsAfterExtract = true;
    TNZBPlaythread t(options, launcher);
    t.AddPlayFile(first());  // before Start: the first pass takes it
    t.Start();
    ASSERT_TRUE(waitSleeping(t));
    t.Stop();
    EXPECT_TRUE(t.Error());
    EXPECT_EQ(test::readFile(dir / "LibarchiveAddingTest2.html"), "mine");
    EXPECT_TRUE(fs::exists(first()));  // kept after an error
    bool logged = false;
    for (auto& n : LogQueue::instance().takeAll())
        if (endsWith(n.text, " [NZBPlayer] LibarchiveAddingTest2.html already exists - playing aborted") && n.level == LogError) logged = true;
    EXPECT_TRUE(logged);
}

TEST_F(PlayThreadTest, ALaterVolumeIsNotExtracted) {
    // Play was switched on after the first volume went by: the thread is given the second.
    for (int i = 2; i <= 10; ++i) copyPart(i);
    TNZBPlaythread t(options, launcher);
    t.AddPlayFile((dir / "rar4-multivolume-stored.part02.rar").string());
    t.Start();
    ASSERT_TRUE(waitSleeping(t));
    t.Stop();
    EXPECT_TRUE(t.Error());
    EXPECT_FALSE(t.PlayerStarted());
    EXPECT_TRUE(launched.empty());
    // Nothing of the archive was written.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (!endsWith(e.path().filename().string(), ".rar")) names.push_back(e.path().filename().string());
    EXPECT_TRUE(names.empty()) << names.front();
    bool logged = false;
    for (auto& n : LogQueue::instance().takeAll())
        if (endsWith(n.text, " [NZBPlayer] rar4-multivolume-stored.part02.rar is not the first volume - playing aborted") &&
            n.level == LogError)
            logged = true;
    EXPECT_TRUE(logged);
}

TEST(PlayThread, MediaEntriesAndPlayerLaunch) {
    RarHeaderData h;
    const struct {
        const char* name;
        std::uint32_t flags;
        bool media;
    } cases[] = {
        {"Movie.AVI", 0, true}, {"sub/film.mkv", 0, true}, {"film.mkv", RHDF_DIRECTORY, false},
        {"film.mp4", 0, false}, {"film.avi.txt", 0, false},
    };
    for (const auto& c : cases) {
        h.FileName = c.name;
        h.Flags = c.flags;
        const std::string p = TNZBPlaythread::MediaPathFor(h, "/dl/post");
        EXPECT_EQ(p, c.media ? std::string("/dl/post/") + c.name : std::string()) << c.name;
    }
    // A set player gets the media path as one argument, untouched by any shell.
    TempDir dir;
    const fs::path player = dir / "player";
    test::writeFile(player, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/played\"\n");
    fs::permissions(player, fs::perms::owner_all);
    const std::string media = (dir / "a b;$(touch x).mkv").string();
    TNZBPlaythread::LaunchPlayer(player.string(), media);
    for (int i = 0; i < 200 && !fs::exists(dir / "played"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(test::readFile(dir / "played"), media);
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}
