/*
 * Tests the queue's byte accounting and indexes as segments are handed out, fetched, retried,
 * failed for good, requeued, paused and decoded. The QueueModel fixture builds collections and
 * files the way an import does and closes each collection with seal. Every test then ends with a
 * recount check in TearDown, so a counter that drifts fails even when the test's own expectations
 * pass. A file's remaining bytes count toward QueueRemainingBytes only while both the file and its
 * collection are unpaused. The last two tests check TDownlist and SparseSegmentArray on their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/Strings.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "support/QueueConsistency.h"

using namespace vexlo;
using vexlo::test::expectQueueConsistent;

namespace {

class QueueModel : public ::testing::Test {
protected:
    // A collection with files built as the import builds them; each file lists its segment sizes.
    QueueEntry* collection(std::uint8_t status = CollectionActive) {
        auto c = std::make_unique<QueueEntry>();
        // The name comes from the collection count before insertion, so the first one is "col0".
        c->Name = "col" + std::to_string(q.collectionCount());
        c->Status = status;
        return q.insertCollection(std::move(c));
    }
    QueueEntry* file(QueueEntry* c, const std::vector<std::uint32_t>& sizes, std::uint8_t status = FileQueued) {
        auto f = std::make_unique<QueueEntry>();
        f->Name = "file" + std::to_string(c->Children.size());
        f->Status = status;
        // The per-segment arrays must be sized before the loop indexes them.
        f->initSegments(static_cast<std::uint32_t>(sizes.size()));
        const std::string serial = std::to_string(++files_);
        // The running serial is left-padded with zeros to 32 characters. files_ is never reset, so
        // ids stay distinct even across q.clear().
        f->Id = std::string(32 - serial.size(), '0') + serial;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            f->MessageIds.set(i, "id" + std::to_string(i) + "@x");
            f->SegmentStates[i] = SegWaiting;
            f->SegmentSizes[i] = sizes[i];
            // Each segment adds its size and counts as present. The recount and the text updates
            // run only after every segment is filled.
            f->FileBytes += sizes[i];
            ++f->SegmentsPresent;
        }
        f->recountSegments();
        f->updatePartsText();
        // The key is built from the final name and segment count, and the file is registered in
        // Queuelist under it right after insertion.
        f->Key = fileKey(f->Name, f->segmentCount());
        QueueEntry* raw = q.insertFile(c, std::move(f));
        raw->updateSizeText();
        q.Queuelist.addEntry(raw->Key, raw);
        // Only queued files add to the collection's RemainingBytes; paused files are left out, as
        // the import does.
        if (status == FileQueued) c->RemainingBytes += raw->FileBytes;
        return raw;
    }
    // The import's closing step: totals and the queue's remaining bytes.
    void seal(QueueEntry* c) {
        // TotalBytes copies RemainingBytes, so seal must come after the last file() call for the
        // collection. A paused collection adds nothing to the queue total.
        c->TotalBytes = c->RemainingBytes;
        if (c->Status != CollectionPaused) q.QueueRemainingBytes += c->RemainingBytes;
        c->updateCollectionProgress();
        RefreshCollection(*c);
        expectQueueConsistent(q);
    }
    // Every test leaves a queue that agrees with a recount.
    void TearDown() override { expectQueueConsistent(q); }
    Queue q;
    int files_ = 0;
};

}  // namespace

TEST_F(QueueModel, FetchedSegmentsMoveCountersAndComplete) {
    QueueEntry* c = collection();
    QueueEntry* f = file(c, {100, 200, 300});
    seal(c);
    ASSERT_EQ(q.QueueRemainingBytes, 600);
    EXPECT_EQ(q.nextWaiting(f), 0u);
    // Handing out marks the file as downloading, counts the segment as active on the collection
    // and makes nextWaiting skip it.
    q.segmentHandedOut(f, 0);
    q.segmentHandedOut(f, 1);
    EXPECT_EQ(f->Status, FileDownloading);
    EXPECT_EQ(c->ActiveSegments, 2);
    EXPECT_EQ(q.nextWaiting(f), 2u);
    EXPECT_FALSE(q.segmentFetched(f, 0));
    EXPECT_FALSE(q.segmentFetched(f, 0));  // a repeated report counts once
    EXPECT_EQ(f->DoneBytes, 100);
    EXPECT_EQ(q.QueueRemainingBytes, 500);
    // 100 of 600 bytes is 16.7%, which is expected as 17.
    EXPECT_EQ(f->Progress, 17);
    EXPECT_EQ(f->Status, FileDownloading);
    EXPECT_FALSE(q.segmentFetched(f, 1));
    // With no segment left in flight, the file drops back to FileQueued.
    EXPECT_EQ(f->Status, FileQueued);
    q.segmentHandedOut(f, 2);
    EXPECT_TRUE(q.segmentFetched(f, 2));
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    EXPECT_EQ(f->Progress, 100);
    // The collection keeps its 600 until the file is decoded, even though the queue total has
    // reached 0.
    EXPECT_EQ(c->RemainingBytes, 600);  // drops only when the file completes
    EXPECT_EQ(c->ActiveSegments, 0);
}

TEST_F(QueueModel, FetchedWhilePausedLeavesQueueTotal) {
    QueueEntry* c = collection();
    QueueEntry* f = file(c, {100, 100});
    seal(c);
    q.segmentHandedOut(f, 0);
    // Pausing removes the file's 200 remaining bytes from the queue total, so the fetch that
    // follows must not subtract again.
    ASSERT_TRUE(q.pauseFile(f));
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    q.segmentFetched(f, 0);
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    ASSERT_TRUE(q.unpauseFile(f));
    EXPECT_EQ(q.QueueRemainingBytes, 100);  // FileBytes - DoneBytes
    EXPECT_EQ(f->Status, FileQueued);
}

TEST_F(QueueModel, ErrorsRetryThenFailForGood) {
    QueueEntry* c = collection();
    QueueEntry* f = file(c, {100, 250});
    seal(c);
    const TDateTime now = 45000;
    // The third argument of segmentError acts as a retry limit: with 2, the first two errors wait
    // and the third fails for good. Each wait clears QueueExhausted, returns the segment to
    // waiting, counts a retry and records the time.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        q.segmentHandedOut(f, 1);
        q.QueueExhausted = true;
        EXPECT_EQ(q.segmentError(f, 1, 2, now + attempt), Queue::ErrorResult::WaitsForRetry);
        EXPECT_EQ(f->Status, FileRetryWait);
        EXPECT_FALSE(q.QueueExhausted);
        EXPECT_EQ(f->SegmentStates[1], SegWaiting);
        EXPECT_EQ(f->SegmentRetries[1], attempt);
        EXPECT_DOUBLE_EQ(f->SegmentFailTimes[1], now + attempt);
    }
    q.segmentHandedOut(f, 1);
    EXPECT_EQ(q.segmentError(f, 1, 2, now + 3), Queue::ErrorResult::FailedForGood);
    EXPECT_EQ(f->SegmentStates[1], SegMissing);
    EXPECT_TRUE(f->Incomplete);
    // Losing the 250-byte segment shrinks FileBytes to 100, which shows as "0 KB" because 100
    // bytes rounds down. The collection and the queue lose the same 250.
    EXPECT_EQ(f->FileBytes, 100);
    EXPECT_EQ(f->SizeText, "0 KB");
    EXPECT_EQ(c->RemainingBytes, 100);
    EXPECT_EQ(q.QueueRemainingBytes, 100);
    EXPECT_EQ(f->SegmentsPresent, 1);
    EXPECT_EQ(f->PartsText, "1/2");
    EXPECT_EQ(f->Status, FileQueued);
    EXPECT_EQ(f->ActiveSegments, 0);
    EXPECT_EQ(c->ActiveSegments, 0);
    // Segment 0 still waits, so the file is not complete. Fetching it completes the file despite
    // the missing segment.
    EXPECT_FALSE(Queue::isComplete(f));
    q.segmentHandedOut(f, 0);
    EXPECT_TRUE(q.segmentFetched(f, 0));
}

TEST_F(QueueModel, FailedForGoodInPausedCollectionSparesQueueTotal) {
    QueueEntry* c = collection(CollectionPaused);
    QueueEntry* f = file(c, {100, 250});
    seal(c);
    // The paused collection was never counted in the queue total, so losing segment 0 only takes
    // 100 from the collection's 350.
    q.segmentFailedForGood(f, 0);
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    EXPECT_EQ(c->RemainingBytes, 250);
    EXPECT_EQ(f->Progress, 0);
}

TEST_F(QueueModel, RequeueKeepsRetryCount) {
    QueueEntry* c = collection();
    QueueEntry* f = file(c, {10});
    seal(c);
    q.segmentHandedOut(f, 0);
    // Requeuing returns the segment to waiting without counting a retry.
    q.segmentRequeued(f, 0);
    EXPECT_EQ(f->SegmentStates[0], SegWaiting);
    EXPECT_EQ(f->SegmentRetries[0], 0);
    EXPECT_EQ(f->Status, FileQueued);
    EXPECT_EQ(q.nextWaiting(f), 0u);
}

TEST_F(QueueModel, PauseAndUnpauseFileRoundTrip) {
    QueueEntry* c = collection();
    file(c, {1000});
    QueueEntry* b = file(c, {3000});
    seal(c);
    // Three retries are set beforehand to show that unpausing clears them.
    b->SegmentRetries.set(0, 3);
    q.segmentHandedOut(b, 0);
    // Pausing takes b's 3000 bytes out of the collection's remaining and total bytes and out of
    // the queue. A second pause reports false.
    ASSERT_TRUE(q.pauseFile(b));
    EXPECT_EQ(c->RemainingBytes, 1000);
    EXPECT_EQ(c->TotalBytes, 1000);
    EXPECT_EQ(q.QueueRemainingBytes, 1000);
    EXPECT_EQ(c->PartsText, "1f/1p");
    EXPECT_FALSE(q.pauseFile(b));
    ASSERT_TRUE(q.unpauseFile(b));
    EXPECT_EQ(b->Status, FileDownloading);  // a segment is still in flight
    EXPECT_EQ(b->SegmentRetries[0], 0);
    EXPECT_EQ(c->RemainingBytes, 4000);
    EXPECT_EQ(c->TotalBytes, 4000);
    EXPECT_EQ(q.QueueRemainingBytes, 4000);
    EXPECT_EQ(c->PartsText, "2f");
}

TEST_F(QueueModel, PauseCollectionCountsOnlyUnpausedFiles) {
    QueueEntry* c = collection();
    file(c, {1000});
    file(c, {500}, FilePaused);
    QueueEntry* d = file(c, {300, 300});
    seal(c);
    // The queued files hold 1000 + 600 = 1600; the paused 500-byte file is never counted. After
    // 300 are fetched, pausing the collection removes exactly the 1300 left, and unpausing
    // restores it without the paused file.
    ASSERT_EQ(q.QueueRemainingBytes, 1600);
    q.segmentHandedOut(d, 0);
    q.segmentFetched(d, 0);
    ASSERT_EQ(q.QueueRemainingBytes, 1300);
    ASSERT_TRUE(q.pauseCollection(c));
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    EXPECT_FALSE(q.pauseCollection(c));
    ASSERT_TRUE(q.unpauseCollection(c));
    EXPECT_EQ(q.QueueRemainingBytes, 1300);
}

TEST_F(QueueModel, FileDecodedRemovesFileAndEmptyCollection) {
    QueueEntry* c = collection();
    QueueEntry* a = file(c, {100});
    QueueEntry* b = file(c, {200});
    seal(c);
    // The key and id are copied first because decoding removes the entry from every index.
    const std::uint32_t keyA = a->Key;
    const std::string idA = a->Id;
    for (QueueEntry* e : {a, b}) {
        q.segmentHandedOut(e, 0);
        q.segmentFetched(e, 0);
    }
    q.markDecoding(a);
    expectQueueConsistent(q);
    // Decodelist is keyed by the upper-cased Id.
    EXPECT_EQ(q.Decodelist.file(toUpper(idA)), a);
    EXPECT_EQ(a->Progress, -1);
    // A nonzero second argument puts the key into Downlist. The call reports false because b
    // remains in the collection. The collection's 300 drop to 200, so its progress is 100 of 300 =
    // 33.
    EXPECT_FALSE(q.fileDecoded(a, 7, 45000.0));
    EXPECT_TRUE(q.Downlist.contains(keyA));
    EXPECT_EQ(q.Queuelist.entries(keyA), nullptr);
    EXPECT_EQ(q.Decodelist.count(), 0u);
    EXPECT_EQ(q.findFileById(idA), nullptr);
    EXPECT_EQ(c->RemainingBytes, 200);
    EXPECT_EQ(c->Progress, 33);
    expectQueueConsistent(q);
    const std::uint32_t keyB = b->Key;
    q.markDecoding(b);
    // The last file's decoding removes the now empty collection and reports true.
    EXPECT_TRUE(q.fileDecoded(b, 0, 45000.0));
    EXPECT_FALSE(q.Downlist.contains(keyB));  // history off
    EXPECT_EQ(q.collectionCount(), 0u);
}

TEST_F(QueueModel, DecodedPausedFileIsNotSubtractedTwice) {
    QueueEntry* c = collection();
    file(c, {100});
    QueueEntry* b = file(c, {200});
    seal(c);
    q.segmentHandedOut(b, 0);
    // Pausing already took b's 200 out of the collection totals, so decoding must not take them
    // again.
    q.pauseFile(b);
    EXPECT_TRUE(q.segmentFetched(b, 0));
    q.markDecoding(b);
    q.fileDecoded(b, 0, 45000.0);
    EXPECT_EQ(c->RemainingBytes, 100);
    EXPECT_EQ(c->TotalBytes, 100);
    EXPECT_EQ(q.QueueRemainingBytes, 100);
}

TEST_F(QueueModel, JoinPausedIntoActiveAddsRemainingBytes) {
    QueueEntry* t = collection();
    file(t, {100});
    seal(t);
    // s is paused: its remaining bytes are 500 (the paused 50-byte file excluded) and none of them
    // are in the queue. Fetching 400 while s is paused leaves the queue at 100. Joining adds s1's
    // unfetched 100 to the queue and s's 500 to t's 100.
    QueueEntry* s = collection(CollectionPaused);
    QueueEntry* s1 = file(s, {400, 100});
    file(s, {50}, FilePaused);
    seal(s);
    q.segmentHandedOut(s1, 0);
    q.segmentFetched(s1, 0);
    ASSERT_EQ(q.QueueRemainingBytes, 100);
    q.joinCollection(t, s);
    RefreshCollection(*t);
    EXPECT_EQ(q.collectionCount(), 1u);
    EXPECT_EQ(t->Children.size(), 3u);
    EXPECT_EQ(s1->Parent, t);
    EXPECT_EQ(q.QueueRemainingBytes, 100 + 100);
    EXPECT_EQ(t->RemainingBytes, 600);
    EXPECT_EQ(t->TotalBytes, 600);
    EXPECT_EQ(q.findFileById(s1->Id), s1);
}

TEST_F(QueueModel, RefreshCollectionTexts) {
    QueueEntry* c = collection();
    const TDateTime now = 45000;
    // An empty collection gets no parts text and a PostDate of now + 10.
    RefreshCollection(*c, now);
    EXPECT_EQ(c->PartsText, "");
    EXPECT_DOUBLE_EQ(c->PostDate, now + 10);
    for (int i = 0; i < 12; ++i) file(c, {1})->PostDate = now - 1 - i;
    for (int i = 0; i < 3; ++i) file(c, {1}, FilePaused)->PostDate = now - 0.5;
    seal(c);
    RefreshCollection(*c, now);
    EXPECT_EQ(c->PartsText, "12f/3p");
    // The oldest file date, now - 12, becomes the collection's date, and its age is "12.0d".
    EXPECT_DOUBLE_EQ(c->PostDate, now - 12);
    EXPECT_EQ(c->AgeText, "12.0d");
    QueueEntry* p = collection();
    file(p, {1}, FilePaused);
    seal(p);
    // A collection holding only a paused file counts no bytes, so its progress must come out as 0
    // rather than a division by a zero total.
    RefreshCollection(*p, now);
    EXPECT_EQ(p->PartsText, "1p");
    p->updateCollectionProgress();
    EXPECT_EQ(p->Progress, 0);
}

TEST_F(QueueModel, MoveAndSortKeepOrder) {
    QueueEntry* c = collection();
    QueueEntry* a = file(c, {1});
    QueueEntry* b = file(c, {1});
    QueueEntry* d = file(c, {1});
    a->Name = "Charlie";
    b->Name = "alpha";
    d->Name = "Bravo";
    seal(c);
    // Sorting ignores letter case: alpha, Bravo, Charlie.
    q.sortFilesByName(c);
    EXPECT_EQ(c->Children[0].get(), b);
    EXPECT_EQ(c->Children[1].get(), d);
    EXPECT_EQ(c->Children[2].get(), a);
    q.moveEntry(a, 0);
    EXPECT_EQ(q.indexOf(a), 0u);
    EXPECT_EQ(q.indexOf(b), 1u);
    // A target past the end lands on the last index.
    q.moveEntry(a, 99);
    EXPECT_EQ(q.indexOf(a), 2u);
}

TEST_F(QueueModel, IndexesShareKeysAndClear) {
    QueueEntry* c = collection();
    QueueEntry* a = file(c, {1});
    const std::string idA = a->Id;
    ASSERT_EQ(q.findFileById(idA), a);
    auto extra = std::make_unique<QueueEntry>();
    extra->Key = a->Key;
    QueueEntry* b = q.insertFile(c, std::move(extra));
    q.Queuelist.addEntry(b->Key, b);
    // Queuelist holds several entries under one key. removeEntry removes only the given entry and
    // reports false when asked again.
    ASSERT_EQ(q.Queuelist.entries(a->Key)->size(), 2u);
    EXPECT_TRUE(q.Queuelist.removeEntry(a->Key, a));
    EXPECT_FALSE(q.Queuelist.removeEntry(a->Key, a));
    EXPECT_EQ(q.Queuelist.first(b->Key), b);
    q.deleteFile(b);
    EXPECT_EQ(q.Queuelist.count(), 0u);
    q.clear();
    EXPECT_EQ(q.collectionCount(), 0u);
    EXPECT_EQ(q.findFileById(idA), nullptr);
    EXPECT_EQ(q.Queuelist.count(), 0u);
}

// Every combination of collection state, file state and segment outcome, checked
// against a recount after each step, through unpausing, the rest of the download
// and the completion step.
TEST_F(QueueModel, AccountingTableOfStatesAndOutcomes) {
    enum class Col { Active, PausedAfterHandOut, PausedAtImport };
    enum class File { Downloading, PausedInFlight, PausedAtImport, RetryWaiting };
    enum class Outcome { Fetched, FailedForGood, Retried, Requeued };
    // 3 × 4 × 4 = 48 combinations. Each starts from q.clear() and adds a 700-byte active
    // collection whose bytes must be all that remains at the end.
    for (Col cs : {Col::Active, Col::PausedAfterHandOut, Col::PausedAtImport})
        for (File fs : {File::Downloading, File::PausedInFlight, File::PausedAtImport, File::RetryWaiting})
            for (Outcome oc : {Outcome::Fetched, Outcome::FailedForGood, Outcome::Retried, Outcome::Requeued}) {
                SCOPED_TRACE("collection " + std::to_string(static_cast<int>(cs)) + " file " +
                             std::to_string(static_cast<int>(fs)) + " outcome " + std::to_string(static_cast<int>(oc)));
                q.clear();
                QueueEntry* other = collection();
                file(other, {700});
                seal(other);
                QueueEntry* c = collection(cs == Col::PausedAtImport ? CollectionPaused : CollectionActive);
                QueueEntry* keep = file(c, {50});
                QueueEntry* f = file(c, {100, 200, 300}, fs == File::PausedAtImport ? FilePaused : FileQueued);
                seal(c);
                // Variants paused at import are unpaused first, so every path starts with segments
                // 0 and 2 handed out.
                if (cs == Col::PausedAtImport) ASSERT_TRUE(q.unpauseCollection(c));
                if (fs == File::PausedAtImport) ASSERT_TRUE(q.unpauseFile(f));
                expectQueueConsistent(q);
                q.segmentHandedOut(f, 0);
                q.segmentHandedOut(f, 2);
                expectQueueConsistent(q);
                if (fs == File::RetryWaiting) {
                    // Segment 2 waits for a retry; segment 0 stays in flight.
                    ASSERT_EQ(q.segmentError(f, 2, 5, 45000), Queue::ErrorResult::WaitsForRetry);
                    expectQueueConsistent(q);
                }
                if (fs == File::PausedInFlight || fs == File::PausedAtImport) ASSERT_TRUE(q.pauseFile(f));
                if (cs == Col::PausedAfterHandOut) ASSERT_TRUE(q.pauseCollection(c));
                expectQueueConsistent(q);
                switch (oc) {
                    case Outcome::Fetched: q.segmentFetched(f, 0); break;
                    // A retry limit of 0 fails at once, while 5 leaves room to wait.
                    case Outcome::FailedForGood: q.segmentError(f, 0, 0, 45001); break;
                    case Outcome::Retried: q.segmentError(f, 0, 5, 45001); break;
                    case Outcome::Requeued: q.segmentRequeued(f, 0); break;
                }
                expectQueueConsistent(q);
                if (fs == File::PausedInFlight || fs == File::PausedAtImport) ASSERT_TRUE(q.unpauseFile(f));
                if (cs == Col::PausedAfterHandOut) ASSERT_TRUE(q.unpauseCollection(c));
                expectQueueConsistent(q);
                // The rest of the download, segment by segment, then the completion step.
                if (f->ActiveSegments > 0) q.segmentFetched(f, 2);
                for (QueueEntry* e : {keep, f}) {
                    // nextWaiting returns Queue::npos once no segment waits.
                    for (std::size_t g = q.nextWaiting(e); g != Queue::npos; g = q.nextWaiting(e)) {
                        q.segmentHandedOut(e, static_cast<std::uint32_t>(g));
                        q.segmentFetched(e, static_cast<std::uint32_t>(g));
                        expectQueueConsistent(q);
                    }
                    ASSERT_TRUE(Queue::isComplete(e));
                }
                EXPECT_EQ(q.QueueRemainingBytes, 700);
                // FailedForGood loses the 100-byte segment 0, leaving 500 of 600.
                const std::int64_t expectFile = oc == Outcome::FailedForGood ? 500 : 600;
                EXPECT_EQ(f->FileBytes, expectFile);
                EXPECT_EQ(f->DoneBytes, expectFile);
                q.markDecoding(f);
                expectQueueConsistent(q);
                EXPECT_FALSE(q.fileDecoded(f, 0, 45002));
                expectQueueConsistent(q);
                // After f is decoded, c holds only keep's 50.
                EXPECT_EQ(c->RemainingBytes, 50);
                q.markDecoding(keep);
                EXPECT_TRUE(q.fileDecoded(keep, 0, 45002));
                expectQueueConsistent(q);
                // Decoding keep empties c, so only the 700-byte collection remains, untouched.
                EXPECT_EQ(q.collectionCount(), 1u);
                EXPECT_EQ(q.QueueRemainingBytes, 700);
            }
}

TEST(Downlist, AddRefreshAndPruneAtCutoff) {
    TDownlist h;
    // addOrRefresh reports true for a new key and false for a known one, whose stamp it still
    // updates.
    EXPECT_TRUE(h.addOrRefresh(5, 100.0));
    EXPECT_FALSE(h.addOrRefresh(5, 101.0));
    EXPECT_DOUBLE_EQ(h.stamp(5), 101.0);
    h.addOrRefresh(6, 90.0);
    h.addOrRefresh(7, 95.0);
    // Key 6 at 90 and key 7 at 95 are removed, and key 5 at 101 stays.
    EXPECT_EQ(h.prune(95.0), 2u);  // at or before the cutoff
    EXPECT_TRUE(h.contains(5));
    EXPECT_EQ(h.count(), 1u);
}

TEST(SparseSegmentArray, StoresOnlyNonZero) {
    SparseSegmentArray<int> a;
    a.set(10, 3);
    a.set(2, 1);
    // Setting a value to zero drops the stored element, so an index that is unset or cleared reads
    // 0 and only index 2 is stored.
    a.set(10, 0);
    EXPECT_EQ(a[2], 1);
    EXPECT_EQ(a[10], 0);
    EXPECT_EQ(a.stored(), 1u);
}
