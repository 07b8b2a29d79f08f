// The end of a collection's post-processing as the PAR2 thread reports it: each
// outcome once, with the reason a history shows, after the collection check, for
// folders with a PAR2 set (whole, repaired, short of blocks) and without one (RAR
// fixtures: extracted, wrong or missing password, a missing volume, damaged data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/Log.h"
#include "config/Options.h"
#include "postproc/Par2Thread.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::TempDir;

namespace {

// Runs a fresh PAR2 thread over one download folder and records the collection events it reports,
// so each test can check how that collection ended. run hands every file of dl to the thread in
// path order as jobs of a single collection, flags the last one as the collection check, then
// waits for the thread to go idle. ended filters the recorded events down to the Ended ones,
// sawStage asks whether any event reached a stage, and log drains the log queue for failure
// messages. The thread's callback writes events and the test reads them, both under lock.
struct Outcome {
    TempDir dir;
    TOptions options;
    Par2View view;
    std::unique_ptr<TPar2thread> thread;
    std::mutex lock;
    std::vector<Par2CollectionEvent> events;

    // Only the tool path is set; every other option keeps its TOptions default, and run expects
    // the dl folder to exist before the test copies fixtures into it.
    Outcome() {
        options.PAR2cmdpath = "par2";
        fs::create_directories(dir / "dl");
    }
    // The destructor body runs before any member is destroyed, so the thread stops while events
    // and lock, which its callback uses, still exist; they are declared after thread and would
    // otherwise go first.
    ~Outcome() {
        if (thread) thread->Stop();
    }
    // Hands every file of the folder on, the last one with the collection check.
    void run(const std::string& password = {}) {
        // Drains lines left by earlier runs, so log() shows only what this run logged.
        LogQueue::instance().takeAll();
        // No queue is given, so nothing can be unpaused; the cache file sits in this Outcome's own
        // temporary folder.
        thread = std::make_unique<TPar2thread>(options, view, nullptr, dir / "par2info.vex");
        // The callback is set before Start so that no event of this run can be missed.
        thread->onCollectionEvent = [this](const Par2CollectionEvent& e) {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(e);
        };
        thread->Start();
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir / "dl")) files.push_back(e.path());
        // directory_iterator gives no fixed order; sorting makes the last job, and so the one
        // carrying the collection check, the same on every run, e.g. post.part04.rar after
        // post.part01.rar and post.part02.rar.
        std::sort(files.begin(), files.end());
        for (std::size_t i = 0; i < files.size(); ++i) {
            Par2Job j;
            j.path = files[i].string();
            j.key = "collection-1";
            // Only the job for the last sorted file sets collectionComplete; with one file that is
            // the first and only job.
            j.collectionComplete = i + 1 == files.size();
            j.unrarChoice = UnrarMark;
            j.collectionName = "post";
            j.password = password;
            j.downloadFolder = (dir / "dl").string() + "/";
            thread->AddJob(std::move(j));
        }
        // ASSERT inside a void helper returns only from run, so the calling test goes on after a
        // timeout and fails on its own checks.
        ASSERT_TRUE(thread->WaitIdle(60000));
    }
    // Copies under the lock so that the caller's vector does not change while it is being read.
    std::vector<Par2CollectionEvent> ended() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Par2CollectionEvent> out;
        for (const auto& e : events)
            if (e.stage == Par2CollectionEvent::Ended) out.push_back(e);
        return out;
    }
    bool sawStage(Par2CollectionEvent::Stage stage) {
        std::lock_guard<std::mutex> g(lock);
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.stage == stage; });
    }
    // Takes all queued log lines, so a second call right after returns nothing new.
    std::string log() {
        std::string out;
        for (auto& n : LogQueue::instance().takeAll()) out += n.text + "\n";
        return out;
    }
};

// Empty sharedDir makes this a relative path; the tests assert sharedDir is set before they use
// it.
fs::path rarFixtures() { return test::sharedDir() / "testdata" / "rar"; }

}  // namespace

TEST(Par2Outcome, FoldersWithoutASetEndWithTheirExtraction) {
    // Fails the whole test at once rather than reporting each case as a missing file.
    ASSERT_FALSE(test::sharedDir().empty()) << "no shared test data (VEXLO_SHARED_DIR): the RAR fixtures are missing";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // fixture, name in the folder
        const char* password;
        const char* failure;
        int damageAt;  // a byte of the first file zeroed from here on, or -1
    };
    // Each case names the fixtures, the names they get in the folder, the password handed over,
    // the failure text expected on the Ended event (empty for success) and where damage starts.
    const Case cases[] = {
        {"extracted", {{"rar5-compressed.rar", "post.rar"}}, "", "", -1},
        {"wrong password", {{"rar5-encrypted.rar", "post.rar"}}, "not-the-password", "Unrar failed: wrong password", -1},
        {"no password", {{"rar5-encrypted.rar", "post.rar"}}, "", "Unrar failed: the archive needs a password", -1},
        {"volume missing",
         {{"rar5-multiarchive.part01.rar", "post.part01.rar"}, {"rar5-multiarchive.part02.rar", "post.part02.rar"},
          {"rar5-multiarchive.part04.rar", "post.part04.rar"}},
         "", "Unrar failed: RAR volume missing", -1},
        {"damaged data", {{"rar4-compress-normal.rar", "post.rar"}}, "", "Unrar failed: CRC error", 200},
    };
    // A new Outcome per case gives each one its own folder, thread and cache, so no case sees
    // another's files or events.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o;
        for (const auto& [fixture, name] : c.files) fs::copy_file(rarFixtures() / fixture, o.dir / "dl" / name);
        if (c.damageAt >= 0) {
            const fs::path first = o.dir / "dl" / c.files.front().second;
            std::string data = test::readFile(first);
            // The damage covers bytes damageAt to damageAt+63; for the damaged case that is bytes
            // 200 to 263, so the fixture must be longer than 264 bytes.
            ASSERT_GT(data.size(), static_cast<std::size_t>(c.damageAt + 64));
            // XOR with a fixed byte changes every one of the 64 bytes, unlike zeroing, which would
            // leave bytes that were already zero.
            for (int i = 0; i < 64; ++i) data[c.damageAt + i] ^= 0x5a;
            test::writeFile(first, data);
        }
        o.run(c.password);
        const auto ended = o.ended();
        // Exactly one Ended event is expected per collection, whether the outcome is success or
        // failure; the log is printed when the count differs.
        ASSERT_EQ(ended.size(), 1u) << o.log();
        EXPECT_EQ(ended[0].key, "collection-1");
        EXPECT_EQ(ended[0].collectionName, "post");
        EXPECT_EQ(ended[0].failure, c.failure) << o.log();
        EXPECT_FALSE(ended[0].hadSet);
        // Every case, including the failed ones, must have reached the extraction stage before
        // ending.
        EXPECT_TRUE(o.sawStage(Par2CollectionEvent::Extracting));
    }
}

TEST(Par2Outcome, FoldersWithASetEndOnceWholeOrFailed) {
    // These cases build their sets with the installed par2 tool, so without it the test fails
    // instead of checking nothing.
    ASSERT_TRUE(test::haveProgram("par2")) << "the par2 tool is not installed";
    struct Case {
        const char* what;
        int damagedBytes;  // zeroed in the data file after the set was made
        const char* failure;
        bool repaired;
    };
    // With 100000 bytes in blocks of 5000 there are 20 source blocks and 5 recovery blocks; 20000
    // zeroed bytes spoil 4 blocks (repairable) while 90000 spoil 18 (more than the 5 available).
    const Case cases[] = {
        {"whole", 0, "", false},
        {"repaired", 20000, "", true},
        {"too damaged", 90000, "Not enough recovery blocks: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o;
        const std::string data = test::randomBytes(100000, 5);
        test::writeFile(o.dir / "dl" / "data.bin", data);
        // The set is made from the intact data, so the damage below is what the check later finds.
        ASSERT_TRUE(test::par2Create(o.dir / "dl", "-s5000 -c5 -n1", "data.bin"));
        // Damage is written as zeroed leading bytes followed by the untouched rest, so the file
        // size stays 100000.
        if (c.damagedBytes > 0) test::writeFile(o.dir / "dl" / "data.bin", std::string(c.damagedBytes, '\0') + data.substr(c.damagedBytes));
        o.run();
        const auto ended = o.ended();
        ASSERT_EQ(ended.size(), 1u) << o.log();
        EXPECT_TRUE(ended[0].hadSet);
        // Only the start of the failure is compared, since the text after "Not enough recovery
        // blocks: " depends on the thread; an empty expected prefix always matches here.
        EXPECT_EQ(ended[0].failure.substr(0, std::strlen(c.failure)), c.failure) << o.log();
        // Completes the prefix check: success cases must end with an empty failure and the failing
        // case with a non-empty one.
        EXPECT_EQ(ended[0].failure.empty(), *c.failure == '\0') << ended[0].failure;
        // Only the repairable case passes through the Repairing stage; a whole set needs no repair
        // and a set short of blocks is not attempted.
        EXPECT_EQ(o.sawStage(Par2CollectionEvent::Repairing), c.repaired);
        if (c.repaired) {
            EXPECT_TRUE(test::readFile(o.dir / "dl" / "data.bin") == data);
        }
        // Compared as paths so that the trailing slash the jobs carry is matched exactly as it was
        // handed over.
        EXPECT_EQ(fs::path(ended[0].folder), fs::path((o.dir / "dl").string() + "/"));
    }
}
