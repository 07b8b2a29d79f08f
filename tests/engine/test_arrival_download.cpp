// Decode on arrival end to end: yEnc articles from vexlo-nserv (requests sent
// ahead) go straight into their files' working files, never into part files; and
// after a crash only segments on disk count as fetched.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EngineRig.h"
#include "QueueBuilder.h"
#include "postproc/ArrivalRecovery.h"

using namespace vexlo;
using namespace vexlo::test;
namespace fs = std::filesystem;

TEST(ArrivalDownload, ArticlesGoStraightIntoTheirFiles) {
    ASSERT_TRUE(fs::exists(NservProcess::binary())) << "vexlo-nserv is not built";
    EngineRig rig;
    rig.addSourceFile("alpha.bin", 1'234'567, 1);
    rig.addSourceFile("beta.bin", 300'001, 2);
    rig.servers.push_back({rig.startServer("main", {"--article-size", "100000", "--latency", "30"}, 3)});
    ASSERT_NE(rig.importNzb(100000), nullptr);
    // Watch the temp folders while the download runs: working files, no part files.
    std::atomic<bool> done{false}, sawWorking{false}, sawPart{false};
    std::thread watch([&] {
        while (!done) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(rig.temp, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name == "part.decoded") sawWorking = true;
                else if (name.rfind("part.", 0) == 0 && name != "part.journal") sawPart = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    rig.connect();
    const bool decoded = rig.waitDecoded(2, 90);
    done = true;
    watch.join();
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(rig.sameAsSource("alpha.bin"));
    EXPECT_TRUE(rig.sameAsSource("beta.bin"));
    EXPECT_TRUE(sawWorking);
    EXPECT_FALSE(sawPart);
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(rig.temp, ec) || !fs::exists(rig.temp));
}

// Fetched segments of a file still downloading: a part file or a journal entry keeps
// them (a queue of the previous version has part files only); the rest is fetched again.
TEST(ArrivalDownload, OnlySegmentsOnDiskStayFetched) {
    TempDir tmp;
    Queue q;
    QueueEntry* c = addCollection(q, "post");
    QueueEntry* f = addFile(q, c, "file.bin", 5, 1000);
    q.setId(f, "0123456789abcdef0123456789abcdef");
    f->TempFolder = tmp.path().string();
    for (std::uint32_t g = 0; g < 5; ++g) {
        q.segmentHandedOut(f, g);
        if (g < 4) q.segmentFetched(f, g);
    }
    q.segmentRequeued(f, 4);
    const fs::path folder = tmp / f->Id;
    fs::create_directories(folder);
    writeFile(folder / "part.1", "body");
    writeFile(folder / "part.4.tmp", "half");  // a write cut by the crash
    ArrivalJournal j;
    j.size = 5000;
    j.segments[2] = {1000, 1000};
    ASSERT_TRUE(saveArrivalJournal(folder, j));
    writeFile(folder / "part.decoded", std::string(5000, 'x'));
    const std::int64_t remaining = q.QueueRemainingBytes;

    EXPECT_EQ(requeueUnjournalledSegments(q, tmp.path().string()), 2);
    EXPECT_EQ(std::string(f->SegmentStates.begin(), f->SegmentStates.end()), "33111");
    EXPECT_EQ(f->DoneBytes, 2000);
    EXPECT_EQ(q.QueueRemainingBytes, remaining + 2000);
    EXPECT_EQ(f->WaitingSegments, 3u);

    // Without its working file the journal counts for nothing.
    fs::remove(folder / "part.decoded");
    EXPECT_EQ(requeueUnjournalledSegments(q, tmp.path().string()), 1);
    EXPECT_EQ(f->DoneBytes, 1000);
}

// A file marked for decoding whose journal does not describe its working file (damaged,
// or the working file of another size): its placed segments are fetched again and it
// leaves the decode index. With a sound journal, or none, it stays as it is.
TEST(ArrivalDownload, DecodingFileWithABadJournalIsFetchedAgain) {
    struct Case {
        const char* what;
        std::int64_t workingSize;  // -1: no working file
        bool damaged;
        bool journal;
        int requeued;
    };
    for (const Case& k : {Case{"sound journal", 5000, false, true, 0}, Case{"no journal", 5000, false, false, 0},
                          Case{"working file cut", 3000, false, true, 3}, Case{"damaged journal", 5000, true, true, 3}}) {
        SCOPED_TRACE(k.what);
        TempDir tmp;
        Queue q;
        QueueEntry* c = addCollection(q, "post");
        QueueEntry* f = addFile(q, c, "file.bin", 5, 1000);
        q.setId(f, "0123456789abcdef0123456789abcdef");
        f->TempFolder = tmp.path().string();
        for (std::uint32_t g = 0; g < 5; ++g) {
            q.segmentHandedOut(f, g);
            q.segmentFetched(f, g);
        }
        q.markDecoding(f);
        const fs::path folder = tmp / f->Id;
        fs::create_directories(folder);
        writeFile(folder / "part.1", "body");
        writeFile(folder / "part.5", "body");
        if (k.journal) {
            ArrivalJournal j;
            j.size = 5000;
            j.segments[2] = {1000, 1000};
            j.segments[3] = {2000, 1000};
            j.segments[4] = {k.damaged ? 2500 : 3000, 1000};  // over segment 3 when damaged
            ASSERT_TRUE(saveArrivalJournal(folder, j));
        }
        writeFile(folder / "part.decoded", std::string(static_cast<std::size_t>(k.workingSize), 'x'));
        EXPECT_EQ(requeueUnjournalledSegments(q, tmp.path().string()), k.requeued);
        EXPECT_EQ(f->Decoding, k.requeued == 0);
        EXPECT_EQ(q.Decodelist.file(f->Id) != nullptr, k.requeued == 0);
        EXPECT_EQ(std::string(f->SegmentStates.begin(), f->SegmentStates.end()), k.requeued ? "31113" : "33333");
    }
}
