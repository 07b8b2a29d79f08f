// The dispatcher: queue-order hand-out, finish reports, retries and decoder hand-over.
#include <gtest/gtest.h>

#include "QueueBuilder.h"
#include "config/Options.h"
#include "engine/Dispatcher.h"
#include "engine/FinishList.h"
#include "queue/Queue.h"
#include "support/QueueConsistency.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Drives a Dispatcher by hand: take asks for one task and report pushes one finish report and
// processes it, each followed by a queue consistency check. The clock is the field now, and
// decoder jobs are collected in decoded instead of run.
struct DispatcherTest : ::testing::Test {
    Queue queue;
    TOptions options;
    FinishList finish;
    std::vector<DecoderJob> decoded;
    // Read through setClock, so tests move time by changing it.
    TDateTime now = 46000.5;
    std::unique_ptr<Dispatcher> d;

    void SetUp() override {
        options.TempDir = "/tmp/vexlo-temp";
        options.RetryCount = 0;
        // RetryCount 0 unless a test raises it, so an Error gives up at once.
        options.RetryDelay = 5;
        d = std::make_unique<Dispatcher>(queue, options, finish);
        d->setClock([this] { return now; });
        d->setDecoder([this](const DecoderJob& j) { decoded.push_back(j); });
    }
    void TearDown() override { expectQueueConsistent(queue); }
    WorkerTask take() {
        WorkerTask t;
        d->GTask(t);
        expectQueueConsistent(queue);
        return t;
    }
    void report(const WorkerTask& t, FinishReport::Outcome o) {
        finish.push(FinishReport{t.messageId, t.id, t.segment, o});
        d->updatefinishlist();
        expectQueueConsistent(queue);
    }
    // Hands out everything there is, returning "name:segment" in hand-out order.
    std::vector<std::string> drain() {
        std::vector<std::string> got;
        // Stops at the first empty task; the handed-out segments stay out, since drain reports
        // nothing back.
        for (WorkerTask t = take(); !t.empty(); t = take()) got.push_back(t.name + ":" + std::to_string(t.segment));
        return got;
    }
};

}  // namespace

// Two takes in a row give consecutive segments of the first file: hand-out goes segment by segment
// in queue order.
TEST_F(DispatcherTest, TwoWorkersGetTheFirstTwoSegmentsWithTheFullTask) {
    QueueEntry* c = addCollection(queue, "Coll", "/dl/Coll/");
    QueueEntry* f = addFile(queue, c, "a.rar", {"a1@x", "a2@x", "a3@x"}, 700, "alt.binaries.x");
    addFile(queue, c, "b.rar", 2);
    WorkerTask t1 = take(), t2 = take();
    EXPECT_EQ(t1.kind, WorkerTask::Article);
    EXPECT_EQ(t1.messageId, "a1@x");
    EXPECT_EQ(t2.messageId, "a2@x");
    // size is the segment's size, 700 as given to addFile.
    EXPECT_EQ(t1.size, 700);
    EXPECT_EQ(t1.name, "a.rar");
    EXPECT_EQ(t1.segment, 1);
    EXPECT_EQ(t2.segment, 2);
    EXPECT_EQ(t1.total, 3);
    EXPECT_EQ(t1.downloadFolder, "/dl/Coll/");
    EXPECT_EQ(t1.id, f->Id);
    EXPECT_EQ(t1.group, "alt.binaries.x");
    // The task's temp folder is options.TempDir, and the file records it on its first hand-out.
    EXPECT_EQ(t1.tempFolder, "/tmp/vexlo-temp");
    EXPECT_EQ(f->TempFolder, "/tmp/vexlo-temp");
    EXPECT_EQ(f->SegmentStates[0], SegFetching);
    EXPECT_EQ(f->SegmentStates[1], SegFetching);
    EXPECT_EQ(f->SegmentStates[2], SegWaiting);
    EXPECT_EQ(f->ActiveSegments, 2);
    EXPECT_EQ(c->ActiveSegments, 2);
    EXPECT_EQ(f->Status, FileDownloading);
    EXPECT_EQ(d->CurrentCollection(), "Coll");
    // drain continues after the two segments already taken.
    EXPECT_EQ(drain(), (std::vector<std::string>{"a.rar:3", "b.rar:1", "b.rar:2"}));
    EXPECT_FALSE(queue.QueueExhausted);  // files in flight: work may come back
}

// Pausing the collection or a single file keeps their segments from being handed out.
TEST_F(DispatcherTest, PausedCollectionsAndFilesAreSkipped) {
    QueueEntry* a = addCollection(queue, "A");
    addFile(queue, a, "a1", 2);
    queue.pauseCollection(a);
    QueueEntry* b = addCollection(queue, "B");
    QueueEntry* b1 = addFile(queue, b, "b1", 1);
    addFile(queue, b, "b2", 1);
    queue.pauseFile(b1);
    EXPECT_EQ(drain(), (std::vector<std::string>{"b2:1"}));
}

TEST_F(DispatcherTest, ServesInQueueOrderAfterTheQueueChanges) {
    QueueEntry* a = addCollection(queue, "A");
    addFile(queue, a, "a", 3);
    queue.pauseCollection(a);
    QueueEntry* b = addCollection(queue, "B");
    addFile(queue, b, "b", 4);
    QueueEntry* b2 = addFile(queue, b, "b2", 2);
    // b was added before b2, so it comes first.
    EXPECT_EQ(take().name, "b");
    // Unpausing the collection in front: it comes first again at once.
    queue.unpauseCollection(a);
    EXPECT_EQ(take().name, "a");
    // Moving a file to the front of its collection.
    queue.moveEntry(b2, 0);
    // A is paused again so the next take shows the order inside B.
    queue.pauseCollection(a);
    EXPECT_EQ(take().name, "b2");
    // A new collection inserted at the top.
    QueueEntry* n = addCollection(queue, "N");
    addFile(queue, n, "n", 1);
    queue.moveEntry(n, 0);
    EXPECT_EQ(take().name, "n");
    // b:1, a:1, b2:1 and n:1 are out, so drain gives the rest with b2 ahead of b.
    EXPECT_EQ(drain(), (std::vector<std::string>{"b2:2", "b:2", "b:3", "b:4"}));
}

TEST_F(DispatcherTest, DoneCountsTheSegmentAndHandsTheFileToTheDecoderOnce) {
    QueueEntry* c = addCollection(queue, "C", "/dl/C/");
    QueueEntry* f = addFile(queue, c, "f.bin", 2, 1000);
    const std::int64_t before = queue.QueueRemainingBytes;
    WorkerTask t1 = take(), t2 = take();
    report(t1, FinishReport::Done);
    EXPECT_EQ(f->SegmentStates[0], SegFetched);
    EXPECT_EQ(f->DoneBytes, 1000);
    // 1000 of 2000 bytes done gives a Progress of 50.
    EXPECT_EQ(f->Progress, 50);
    EXPECT_EQ(queue.QueueRemainingBytes, before - 1000);
    EXPECT_EQ(f->ActiveSegments, 1);
    EXPECT_EQ(c->ActiveSegments, 1);
    EXPECT_TRUE(decoded.empty());
    report(t2, FinishReport::Done);
    ASSERT_EQ(decoded.size(), 1u);
    // partFolder is the temp folder joined with the file's id.
    EXPECT_EQ(decoded[0].partFolder, "/tmp/vexlo-temp/" + f->Id);
    EXPECT_EQ(decoded[0].downloadFolder, "/dl/C/");
    EXPECT_EQ(decoded[0].id, f->Id);
    EXPECT_EQ(decoded[0].name, "f.bin");
    EXPECT_EQ(decoded[0].segmentTotal, 2);
    EXPECT_TRUE(f->Decoding);
    // Progress -1 and Status FileQueued mark a file handed to the decoder.
    EXPECT_EQ(f->Progress, -1);
    EXPECT_EQ(f->Status, FileQueued);
    EXPECT_EQ(queue.Decodelist.file(f->Id), f);
    // A late duplicate report does not hand it over again.
    report(t2, FinishReport::Done);
    EXPECT_EQ(decoded.size(), 1u);
}

TEST_F(DispatcherTest, RetryRequeuesAtOnceWithoutCountingAFailure) {
    QueueEntry* c = addCollection(queue, "C");
    QueueEntry* f = addFile(queue, c, "f", 3);
    WorkerTask t1 = take();
    take();
    report(t1, FinishReport::Retry);
    EXPECT_EQ(f->SegmentStates[0], SegWaiting);
    // Retry counts no failure: retries and fail time stay 0, and the status stays Downloading as
    // segment 2 is still out.
    EXPECT_EQ(f->SegmentRetries[0], 0);
    EXPECT_EQ(f->SegmentFailTimes[0], 0);
    EXPECT_EQ(f->ActiveSegments, 1);
    EXPECT_EQ(f->Status, FileDownloading);
    // Queue order: segment 1 comes before segment 3.
    EXPECT_EQ(drain(), (std::vector<std::string>{"f:1", "f:3"}));
}

TEST_F(DispatcherTest, ErrorsWaitRetryDelayAndFailForGoodAfterRetryCount) {
    options.RetryCount = 2;
    options.RetryDelay = 5;
    QueueEntry* c = addCollection(queue, "C", "/dl/");
    QueueEntry* f = addFile(queue, c, "f", {"x1@t", "x2@t"}, 1000);
    QueueEntry* g = addFile(queue, c, "g", 3);
    const std::int64_t remaining = queue.QueueRemainingBytes;
    WorkerTask t = take();
    WorkerTask t2 = take();
    // x2 is done at once, so x1 is the file's only segment in flight each time it fails.
    report(t2, FinishReport::Done);
    int fetches = 1;
    for (;;) {
        report(t, FinishReport::Error);
        if (f->SegmentStates[0] == SegMissing) break;
        EXPECT_EQ(f->SegmentStates[0], SegWaiting);
        EXPECT_EQ(f->Status, FileRetryWait);  // its last segment in flight came back failed
        EXPECT_FALSE(queue.QueueExhausted);
        // Not due yet: other files are served, this one is skipped.
        now += 4.0 / 1440;
        // now counts days, so the 4/1440 just added is four minutes, short of RetryDelay 5: the
        // take serves g instead.
        WorkerTask other = take();
        EXPECT_EQ(other.name, "g");
        report(other, FinishReport::Done);
        EXPECT_FALSE(queue.QueueExhausted);
        now += 1.5 / 1440;  // more than RetryDelay minutes since the failure
        // At 4 + 1.5 = 5.5 minutes after the failure x1 is due and comes first again.
        t = take();
        ASSERT_EQ(t.messageId, "x1@t");
        EXPECT_EQ(f->Status, FileDownloading);
        ++fetches;
    }
    EXPECT_EQ(fetches, 3);  // fetched three times in all with RetryCount 2
    EXPECT_TRUE(f->Incomplete);
    // With x1 lost for good, FileBytes and SegmentsPresent count x2 alone and PartsText reads 1/2.
    EXPECT_EQ(f->FileBytes, 1000);
    EXPECT_EQ(f->SegmentsPresent, 1);
    EXPECT_EQ(f->PartsText, "1/2");
    EXPECT_EQ(f->Progress, -1);  // complete without the lost segment: decoding
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].id, f->Id);
    EXPECT_EQ(decoded[0].segmentTotal, 2);
    // Fetched: x2 and two segments of g; failed for good: x1.
    EXPECT_EQ(queue.QueueRemainingBytes, remaining - 1000 - 2000 - 1000);
    // g has the default segment size of 1000, so two Done reports give 2000.
    EXPECT_EQ(g->DoneBytes, 2000);
}

// With RetryCount 0 the first Error marks the only segment missing and hands the file to the
// decoder with segmentTotal 1.
TEST_F(DispatcherTest, RetryCountZeroGivesUpOnTheFirstError) {
    QueueEntry* c = addCollection(queue, "C");
    QueueEntry* f = addFile(queue, c, "f", 1);
    report(take(), FinishReport::Error);
    EXPECT_EQ(f->SegmentStates[0], SegMissing);
    EXPECT_TRUE(f->Incomplete);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].segmentTotal, 1);
}

TEST_F(DispatcherTest, QueueExhaustedOnlyWhenNothingCanComeLater) {
    QueueEntry* c = addCollection(queue, "C");
    QueueEntry* f = addFile(queue, c, "f", 1);
    WorkerTask t = take();
    // Nothing waiting but a segment out: no task, yet the queue is not exhausted.
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(queue.QueueExhausted);  // in flight
    report(t, FinishReport::Retry);
    queue.pauseFile(f);
    // With its segment back and the file paused nothing can come later, so QueueExhausted is set.
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(queue.QueueExhausted);
    // Exhausted: nothing is handed out until a queue operation clears it.
    queue.unpauseFile(f);
    EXPECT_FALSE(queue.QueueExhausted);
    EXPECT_EQ(take().name, "f");
}

TEST_F(DispatcherTest, ReportsForDeletedFilesChangeNothing) {
    QueueEntry* c = addCollection(queue, "C");
    QueueEntry* f = addFile(queue, c, "f", 2);
    addFile(queue, c, "keep", 1);
    WorkerTask t = take();
    // The user deletes the file while its segment is out: its bytes leave the totals.
    c->RemainingBytes -= f->FileBytes;
    c->TotalBytes -= f->FileBytes;
    c->ActiveSegments -= f->ActiveSegments;
    queue.QueueRemainingBytes -= f->FileBytes - f->DoneBytes;
    queue.deleteFile(f);
    c->updateCollectionProgress();
    RefreshCollection(*c);
    // Taken after the delete: none of the reports below may move it.
    const std::int64_t remaining = queue.QueueRemainingBytes;
    // Done, Retry and Error for the gone file must leave the totals alone and hand nothing to the
    // decoder.
    for (auto o : {FinishReport::Done, FinishReport::Retry, FinishReport::Error}) report(t, o);
    // A report with an empty id is dropped as well; finish.size() of 0 shows every report was
    // consumed.
    finish.push(FinishReport{"x", "", 0, FinishReport::Done});
    d->updatefinishlist();
    EXPECT_EQ(queue.QueueRemainingBytes, remaining);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(finish.size(), 0u);
    EXPECT_EQ(drain(), (std::vector<std::string>{"keep:1"}));
}

// Segment 2 has no id, so the two takes go from 1 to 3.
TEST_F(DispatcherTest, SegmentsMissingFromTheNzbAreNeverHandedOut) {
    QueueEntry* c = addCollection(queue, "C");
    addFile(queue, c, "f", {"f.1@test", "", "f.3@test"});
    WorkerTask a = take(), b = take();
    EXPECT_EQ(a.segment, 1);
    EXPECT_EQ(b.segment, 3);
    report(a, FinishReport::Done);
    report(b, FinishReport::Done);
    // Once 1 and 3 are done the file goes to the decoder with segmentTotal 3, the unlisted segment
    // included.
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].segmentTotal, 3);
}
