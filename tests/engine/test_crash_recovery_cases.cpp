// The start after a crash over every combination of what survived on disk:
// which part files are there, a journal that fits its working file or not, a
// file already handed to the decoder, a paused file or collection. Only
// fetched segments with nothing on disk are fetched again, never those of a
// file with the decoder, and the queue's totals agree with a recount.
#include <gtest/gtest.h>

#include "QueueBuilder.h"
#include "postproc/ArrivalJournal.h"
#include "postproc/ArrivalRecovery.h"
#include "queue/Queue.h"
#include "support/QueueConsistency.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;
namespace fs = std::filesystem;

namespace {

enum class Journal { None, Fits, WrongSize };
enum class Paused { None, File, Collection };

TEST(CrashRecoveryCases, OnlyFetchedSegmentsWithNothingOnDiskAreFetchedAgain) {
    int cases = 0;
    for (bool decoding : {false, true})
        for (unsigned parts = 0; parts < 16; ++parts)
            for (Journal journal : {Journal::None, Journal::Fits, Journal::WrongSize})
                for (Paused paused : {Paused::None, Paused::File, Paused::Collection}) {
                    SCOPED_TRACE("decoding " + std::to_string(decoding) + " parts " + std::to_string(parts) + " journal " +
                                 std::to_string(static_cast<int>(journal)) + " paused " +
                                 std::to_string(static_cast<int>(paused)));
                    TempDir tmp;
                    Queue q;
                    QueueEntry* c = addCollection(q, "post");
                    // Segments 1-4 fetched, 5 waiting, 6 in flight when the program stopped (saved waiting).
                    QueueEntry* f = addFile(q, c, "file.bin", 6, 1000);
                    QueueEntry* other = addFile(q, c, "other.bin", 2, 500);
                    q.setId(f, "0123456789abcdef0123456789abcdef");
                    q.setId(other, "fedcba9876543210fedcba9876543210");
                    f->TempFolder = tmp.path().string();
                    for (std::uint32_t g = 0; g < 4; ++g) {
                        q.segmentHandedOut(f, g);
                        q.segmentFetched(f, g);
                    }
                    q.segmentHandedOut(f, 5);
                    q.segmentRequeued(f, 5);
                    if (paused == Paused::File) ASSERT_TRUE(q.pauseFile(f));
                    if (paused == Paused::Collection) ASSERT_TRUE(q.pauseCollection(c));
                    if (decoding) q.markDecoding(f);
                    const fs::path folder = tmp / f->Id;
                    fs::create_directories(folder);
                    for (int s = 1; s <= 4; ++s)
                        if (parts & (1u << (s - 1))) writeFile(folder / ("part." + std::to_string(s)), "body");
                    writeFile(folder / "part.6.tmp", "half");  // a write the crash cut
                    if (journal != Journal::None) {
                        ArrivalJournal j;
                        j.size = 6000;
                        j.segments[3] = {2000, 1000};
                        ASSERT_TRUE(saveArrivalJournal(folder, j));
                        writeFile(folder / "part.decoded", std::string(journal == Journal::Fits ? 6000 : 5999, 'x'));
                    }
                    ASSERT_TRUE(queueConsistent(q));

                    std::string want(f->SegmentStates.begin(), f->SegmentStates.end());
                    // A file with the decoder keeps its segments, unless its journal no longer
                    // describes its working file: then what only the journal held is fetched again.
                    const bool recheck = !decoding || journal == Journal::WrongSize;
                    int lost = 0;
                    if (recheck)
                        for (int s = 1; s <= 4; ++s) {
                            const bool kept = (parts & (1u << (s - 1))) || (s == 3 && journal == Journal::Fits);
                            if (!kept) {
                                want[static_cast<std::size_t>(s - 1)] = SegWaiting;
                                ++lost;
                            }
                        }
                    EXPECT_EQ(requeueUnjournalledSegments(q, tmp.path().string()), lost);
                    EXPECT_EQ(std::string(f->SegmentStates.begin(), f->SegmentStates.end()), want);
                    EXPECT_EQ(f->Decoding, decoding && lost == 0);
                    EXPECT_EQ(std::string(other->SegmentStates.begin(), other->SegmentStates.end()), "11");
                    expectQueueConsistent(q);
                    // A second start finds nothing more to do.
                    EXPECT_EQ(requeueUnjournalledSegments(q, tmp.path().string()), 0);
                    ++cases;
                }
    EXPECT_EQ(cases, 2 * 16 * 3 * 3);
}

}  // namespace
