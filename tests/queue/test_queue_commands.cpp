// Queue commands over a selection: moves, drops, join, split, pause toggles.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QueueFixture.h"
#include "queue/QueueJoinSplit.h"
#include "queue/QueueMove.h"
#include "queue/QueuePauseCommands.h"

using namespace vexlo;
using Names = std::vector<std::string>;

namespace {

class QueueCommands : public test::QueueFixture {
protected:
    // Builds A, B, C and D, each with two files named like A.f0 and A.f1 in the cases below.
    void fourCollections() {
        for (const char* n : {"A", "B", "C", "D"}) collection(n, {{100}, {200, 50}});
    }
    // Keeps the given order, so the cases can check that commands ignore the selection order.
    std::vector<QueueEntry*> rows(const Names& names) const {
        std::vector<QueueEntry*> out;
        for (const auto& n : names) out.push_back(byName(n));
        return out;
    }
};

// One row of the move table: op gets the queue and the selected rows, and expected is the
// collection order afterwards.
struct MoveCase {
    const char* what;
    std::function<void(Queue&, const std::vector<QueueEntry*>&)> op;
    Names selected;
    Names expected;
};

TEST_F(QueueCommands, MovesOfCollections) {
    // For "up first and third", A is already at the top and stays, and C swaps with B, giving A C
    // B D. The top and bottom cases show that the result follows queue order, not selection order:
    // selecting D then B gives B D A C.
    const std::vector<MoveCase> cases = {
        {"up two in the middle", moveUp, {"B", "C"}, {"B", "C", "A", "D"}},
        {"up, selection given out of order", moveUp, {"C", "B"}, {"B", "C", "A", "D"}},
        {"up the first does nothing", moveUp, {"A"}, {"A", "B", "C", "D"}},
        {"up first and third", moveUp, {"A", "C"}, {"A", "C", "B", "D"}},
        {"down two in the middle", moveDown, {"B", "C"}, {"A", "D", "B", "C"}},
        {"down the last does nothing", moveDown, {"D"}, {"A", "B", "C", "D"}},
        {"down second and last", moveDown, {"B", "D"}, {"A", "C", "B", "D"}},
        {"top keeps the order", moveToTop, {"D", "B"}, {"B", "D", "A", "C"}},
        {"bottom keeps the order", moveToBottom, {"C", "A"}, {"B", "D", "A", "C"}},
        {"empty selection", moveUp, {}, {"A", "B", "C", "D"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Each case starts from a cleared queue, so it never sees the moves made by an earlier
        // case.
        q.clear();
        fourCollections();
        t.op(q, rows(t.selected));
        EXPECT_EQ(names(), t.expected);
        test::expectQueueConsistent(q);
    }
}

TEST_F(QueueCommands, MovesOfFilesStayInTheirCollection) {
    QueueEntry* a = collection("A", {{1}, {2}, {3}});
    QueueEntry* b = collection("B", {{4}, {5}});
    // A.f2 is the last file of A, so moving it down changes nothing and it never crosses into B.
    moveDown(q, rows({"A.f2"}));
    EXPECT_EQ(names(a), (Names{"A.f0", "A.f1", "A.f2"}));
    // Each file moves within its own collection: A.f2 swaps with A.f1, and B.f1 swaps with B.f0.
    moveUp(q, rows({"A.f2", "B.f1"}));
    EXPECT_EQ(names(a), (Names{"A.f0", "A.f2", "A.f1"}));
    EXPECT_EQ(names(b), (Names{"B.f1", "B.f0"}));
    moveToTop(q, rows({"A.f1", "A.f2"}));
    EXPECT_EQ(names(a), (Names{"A.f2", "A.f1", "A.f0"}));
    // A mixed selection keeps the level of its first row.
    moveToBottom(q, rows({"A.f2", "B"}));
    // The collection row B is ignored because the first row is a file, so only A.f2 goes to the
    // bottom of A.
    EXPECT_EQ(names(), (Names{"A", "B"}));
    EXPECT_EQ(names(a), (Names{"A.f1", "A.f0", "A.f2"}));
    test::expectQueueConsistent(q);
}

// One drop case: dragged rows, the target name (empty for none), whether the drop is accepted, and
// the resulting orders.
struct DropCase {
    const char* what;
    Names dragged;
    const char* target;
    bool accepted;
    Names order;     // collections afterwards
    Names filesOfA;  // A's files afterwards
};

TEST_F(QueueCommands, DropsWithinTheSameParent) {
    // Dropping before a target keeps queue order, so dragging B then A before D gives C A B D. A
    // drop onto itself is accepted and leaves the order unchanged.
    const std::vector<DropCase> cases = {
        {"collection before the first", {"C"}, "A", true, {"C", "A", "B", "D"}, {"A.f0", "A.f1"}},
        {"two collections before the last", {"B", "A"}, "D", true, {"C", "A", "B", "D"}, {"A.f0", "A.f1"}},
        {"onto itself", {"B"}, "B", true, {"A", "B", "C", "D"}, {"A.f0", "A.f1"}},
        {"file within its collection", {"A.f1"}, "A.f0", true, {"A", "B", "C", "D"}, {"A.f1", "A.f0"}},
        {"file onto a file of another collection", {"A.f1"}, "B.f0", false, {"A", "B", "C", "D"}, {"A.f0", "A.f1"}},
        {"file onto a collection", {"A.f1"}, "B", false, {"A", "B", "C", "D"}, {"A.f0", "A.f1"}},
        {"collection onto a file", {"C"}, "A.f0", false, {"A", "B", "C", "D"}, {"A.f0", "A.f1"}},
        {"no target", {"C"}, "", false, {"A", "B", "C", "D"}, {"A.f0", "A.f1"}},
        {"files of two collections: the other one is skipped", {"A.f1", "B.f0"}, "A.f0", true,
         {"A", "B", "C", "D"}, {"A.f1", "A.f0"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        q.clear();
        fourCollections();
        // An empty target name stands for dropping on no row.
        QueueEntry* target = *t.target ? byName(t.target) : nullptr;
        // dropAllowed and dropBefore must agree on every case, and a refused drop leaves the queue
        // unchanged.
        EXPECT_EQ(dropAllowed(q, rows(t.dragged), target), t.accepted);
        EXPECT_EQ(dropBefore(q, rows(t.dragged), target), t.accepted);
        EXPECT_EQ(names(), t.order);
        EXPECT_EQ(names(byName("A")), t.filesOfA);
        // B's files never change, even when B.f0 is dragged along with a file of A.
        EXPECT_EQ(names(byName("B")), (Names{"B.f0", "B.f1"}));
        test::expectQueueConsistent(q);
    }
}

// One join case: the statuses of target and source, whether S.f1 is paused first, and the
// remaining bytes expected afterwards.
struct JoinCase {
    const char* what;
    std::uint8_t targetStatus, sourceStatus;
    bool pauseSourceFile;
    std::int64_t queueRemaining;  // after the join
};

TEST_F(QueueCommands, JoinMovesFilesAndBytes) {
    // Target T: 100 + 200 bytes; source S: 1000 + 2000 bytes.
    const std::vector<JoinCase> cases = {
        {"active into active", CollectionActive, CollectionActive, false, 3300},
        {"paused into active adds the source's bytes", CollectionActive, CollectionPaused, false, 3300},
        {"paused with a paused file into active", CollectionActive, CollectionPaused, true, 1300},
        {"active into paused drops the source's bytes", CollectionPaused, CollectionActive, false, 0},
        {"paused into paused", CollectionPaused, CollectionPaused, false, 0},
    };
    // The remaining bytes count only active collections: 100+200+1000+2000 = 3300, or 1300 with
    // S.f1's 2000 paused. A paused target leaves 0.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        q.clear();
        QueueEntry* target = collection("T", {{100}, {200}}, t.targetStatus);
        QueueEntry* source = collection("S", {{1000}, {2000}}, t.sourceStatus);
        if (t.pauseSourceFile) q.pauseFile(source->Children[1].get());
        // One segment of S.f0 is in flight, and after the join it must count toward T's
        // ActiveSegments.
        q.segmentHandedOut(source->Children[0].get(), 0);
        // Set so the join can be checked for clearing it.
        q.QueueExhausted = true;
        // T survives although S is listed first, as the queue order decides.
        EXPECT_EQ(joinSelection(q, {source, target}, nowLocal()).collection, target);
        EXPECT_FALSE(q.QueueExhausted);
        EXPECT_EQ(names(), (Names{"T"}));
        EXPECT_EQ(names(target), (Names{"T.f0", "T.f1", "S.f0", "S.f1"}));
        EXPECT_EQ(target->ActiveSegments, 1);
        EXPECT_EQ(q.QueueRemainingBytes, t.queueRemaining);
        // The text gives the file count and, when any file is paused, the paused count.
        EXPECT_EQ(target->PartsText, t.pauseSourceFile ? "3f/1p" : "4f");
        test::expectQueueConsistent(q);
    }
}

TEST_F(QueueCommands, JoinOfThreeReportsAJoinedPlayCollection) {
    collection("A", {{10}});
    QueueEntry* b = collection("B", {{20}});
    collection("C", {{30}});
    b->PlayWhileDownloading = true;
    
    EXPECT_EQ(joinSelection(q, rows({"A"}), nowLocal()).collection, nullptr);  // one is not enough
    EXPECT_EQ(joinSelection(q, rows({"A.f0", "B.f0"}), nowLocal()).collection, nullptr);  // files are not joined
    const RegroupOutcome out = joinSelection(q, rows({"C", "A", "B"}), nowLocal());
    ASSERT_NE(out.collection, nullptr);
    EXPECT_EQ(names(out.collection), (Names{"A.f0", "B.f0", "C.f0"}));
    // B had PlayWhileDownloading and was merged away, so the outcome reports it.
    EXPECT_TRUE(out.playCollectionDeleted);
    test::expectQueueConsistent(q);
}

TEST_F(QueueCommands, SplitOfSomeFiles) {
    QueueEntry* a = collection("A", {{100}, {200}, {300}});
    collection("B", {{400}});
    a->Unrar = true;
    a->UnrarPassword = "pw";
    a->DownloadFolder = "/dl/A/";
    a->UnrarFolder = "/un/A/";
    // A.f2 has a segment in flight and A.f0 is paused, so the counts below follow those two files
    // into the new collection.
    q.segmentHandedOut(a->Children[2].get(), 0);
    q.pauseFile(a->Children[0].get());
    const TDateTime now = nowLocal();
    QueueEntry* n = splitSelection(q, rows({"A.f2", "A.f0"}), now).collection;
    ASSERT_NE(n, nullptr);
    // The new collection keeps the name A and sits right after the original.
    EXPECT_EQ(names(), (Names{"A", "A", "B"}));
    EXPECT_EQ(q.collectionAt(1), n);
    EXPECT_EQ(names(n), (Names{"A.f0", "A.f2"}));
    EXPECT_EQ(names(a), (Names{"A.f1"}));
    EXPECT_TRUE(n->Unrar);
    EXPECT_EQ(n->UnrarPassword, "pw");
    EXPECT_EQ(n->DownloadFolder, "/dl/A/");
    EXPECT_EQ(n->UnrarFolder, "/un/A/");
    // The new collection gets a fresh 32-character Id but copies A's unrar and folder settings;
    // DeleteArchives is 0.
    EXPECT_EQ(n->Id.size(), 32u);
    EXPECT_NE(n->Id, a->Id);
    EXPECT_EQ(n->DeleteArchives, 0);
    EXPECT_EQ(n->ActiveSegments, 1);
    EXPECT_EQ(a->ActiveSegments, 0);
    EXPECT_EQ(n->PartsText, "1f/1p");
    // 200 for A.f1, 300 for A.f2 and 400 for B make 900; the paused A.f0 adds nothing.
    EXPECT_EQ(q.QueueRemainingBytes, 900);
    test::expectQueueConsistent(q);
}

TEST_F(QueueCommands, SplitOfEveryFileDeletesTheOldCollection) {
    QueueEntry* a = collection("A", {{100}, {200}}, CollectionPaused);
    collection("B", {{400}});
    a->PlayWhileDownloading = true;
    
    // Files of two collections: all go into one new collection after the first file's.
    const RegroupOutcome out = splitSelection(q, rows({"B.f0", "A.f1", "A.f0"}), nowLocal());
    QueueEntry* n = out.collection;
    ASSERT_NE(n, nullptr);
    // A and B are both emptied and removed, so only the new collection remains.
    EXPECT_EQ(q.collectionCount(), 1u);
    EXPECT_EQ(names(n), (Names{"A.f0", "A.f1", "B.f0"}));
    EXPECT_EQ(n->Status, CollectionPaused);  // taken from the first file's collection
    // A had PlayWhileDownloading and was deleted.
    EXPECT_TRUE(out.playCollectionDeleted);
    EXPECT_EQ(q.QueueRemainingBytes, 0);  // B's active file went into a paused collection
    test::expectQueueConsistent(q);
    EXPECT_EQ(splitSelection(q, {n}, nowLocal()).collection, nullptr);  // collections are not split
}

TEST_F(QueueCommands, PauseUnpauseAndDoubleClick) {
    QueueEntry* a = collection("A", {{100}, {200}});
    QueueEntry* b = collection("B", {{1000}});
    QueueEntry* f = a->Children[1].get();
    q.segmentHandedOut(f, 0);
    q.QueueExhausted = true;
    // Pausing a file that has a segment in flight still clears QueueExhausted.
    pauseSelection(q, {f});
    EXPECT_FALSE(q.QueueExhausted);
    EXPECT_EQ(f->Status, FilePaused);
    test::expectQueueConsistent(q);
    unpauseSelection(q, {f});
    EXPECT_EQ(f->Status, FileDownloading);  // segments still in flight
    test::expectQueueConsistent(q);
    // With both collections paused, no bytes remain in the queue.
    pauseSelection(q, {b, a});
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    test::expectQueueConsistent(q);
    unpauseSelection(q, {a});
    // Only A is unpaused, so 100+200 = 300 remain and B's 1000 stay out.
    EXPECT_EQ(q.QueueRemainingBytes, 300);
    test::expectQueueConsistent(q);

    // The double click: a file flips, a collection row is left alone.
    EXPECT_TRUE(toggleFilePause(q, a->Children[0].get()));
    EXPECT_EQ(a->Children[0]->Status, FilePaused);
    // One file is paused among A's files, shown as 1f/1p.
    EXPECT_EQ(a->PartsText, "1f/1p");
    test::expectQueueConsistent(q);
    EXPECT_TRUE(toggleFilePause(q, a->Children[0].get()));
    EXPECT_EQ(a->Children[0]->Status, FileQueued);
    // Given a collection row, it returns false and B stays paused.
    EXPECT_FALSE(toggleFilePause(q, b));
    EXPECT_EQ(b->Status, CollectionPaused);
    test::expectQueueConsistent(q);
}

}  // namespace
