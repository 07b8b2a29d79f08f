// Deleting queue rows: accounting, indexes, search rows, temp folders, play
// mark and the row selected afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QueueFixture.h"
#include "queue/ExternalResultRow.h"
#include "queue/QueueDelete.h"
#include "queue/MakeKey.h"
#include "queue/QueueText.h"

#include <unistd.h>

using namespace vexlo;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Stands in for a search result row and records every showQueueState call in order, as the entry
// shown (nullptr once no entry with the key is left) and the decoder flag passed with it, so a
// test can check where a row was pointed after a delete.
class RecordingRow : public ExternalResultRow {
public:
    void showQueueState(const QueueEntry* file, bool handedToDecoder) override {
        shown.push_back(file);
        decoder.push_back(handedToDecoder);
    }
    std::vector<const QueueEntry*> shown;
    std::vector<bool> decoder;
};

class QueueDelete : public test::QueueFixture {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that run in parallel out of each
        // other's folders, and remove_all clears whatever an earlier run left under that name.
        temp = fs::temp_directory_path() / ("vexlo-delete-" + std::to_string(::getpid()));
        fs::remove_all(temp);
        fs::create_directories(temp);
    }
    void TearDown() override { fs::remove_all(temp); }
    // Gives the file a temp folder with two part files.
    fs::path partsOf(const QueueEntry* f) {
        const fs::path dir = temp / f->Id;
        fs::create_directories(dir);
        std::ofstream(dir / "part.1") << "x";
        std::ofstream(dir / "part.2") << "y";
        return dir;
    }
    // Turns row names into entries with byName; an empty focused string passes nullptr as the
    // focus, and temp is handed over as the folder that holds the files' part folders.
    DeleteOutcome del(const Names& selected, const char* focused) {
        std::vector<QueueEntry*> sel;
        for (const auto& n : selected) sel.push_back(byName(n));
        return deleteSelection(q, sel, *focused ? byName(focused) : nullptr, temp);
    }
    fs::path temp;
};

struct SelectCase {
    const char* what;
    Names selected;
    const char* focused;
    Names collectionsAfter;
    const char* selectAfter;  // "" for none
};

// Each case starts from A with files f0, f1 and f2, B with f0, and a paused C with f0 and f1; for
// example, deleting A.f1 selects A.f2 and deleting the last file A.f2 selects A.f1.
TEST_F(QueueDelete, RowsAndTheRowSelectedAfterwards) {
    const std::vector<SelectCase> cases = {
        {"one file: its next sibling", {"A.f1"}, "A.f1", {"A", "B", "C"}, "A.f2"},
        {"last file: its previous sibling", {"A.f2"}, "A.f2", {"A", "B", "C"}, "A.f1"},
        {"the neighbour is selected too: none", {"A.f1", "A.f2"}, "A.f1", {"A", "B", "C"}, ""},
        {"the last file of a collection: the neighbour collection", {"B.f0"}, "B.f0", {"A", "C"}, "C"},
        {"every file of the last collection", {"C.f0", "C.f1"}, "C.f1", {"A", "B"}, "B"},
        {"a collection: the next one", {"B"}, "B", {"A", "C"}, "C"},
        {"the last collection: the previous one", {"C"}, "C", {"A", "B"}, "B"},
        {"every collection", {"A", "B", "C"}, "B", {}, ""},
        {"nothing focused", {"A"}, "", {"B", "C"}, ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Rebuilding the same three collections for each case keeps a case from seeing what an
        // earlier delete left behind.
        q.clear();
        collection("A", {{10}, {20}, {30}});
        collection("B", {{40}});
        collection("C", {{50}, {60}}, CollectionPaused);
        const DeleteOutcome out = del(t.selected, t.focused);
        EXPECT_EQ(names(), t.collectionsAfter);
        EXPECT_EQ(out.select, *t.selectAfter ? byName(t.selectAfter) : nullptr);
        // No collection here has PlayWhileDownloading set, so no case may report the play
        // collection as deleted.
        EXPECT_FALSE(out.playCollectionDeleted);
        test::expectQueueConsistent(q);
        // Each deleted name must no longer resolve, whether it named a file or a whole collection.
        for (const auto& n : t.selected) EXPECT_EQ(byName(n), nullptr) << n;
    }
}

TEST_F(QueueDelete, FileAccountingIndexesAndTempFolder) {
    QueueEntry* a = collection("A", {{100, 100}, {200}, {300}});
    QueueEntry* fetched = a->Children[0].get();
    QueueEntry* paused = a->Children[1].get();
    QueueEntry* decoding = a->Children[2].get();
    // Segment 0 of the two-segment f0 is handed out and then fetched, so 100 of its 200 bytes stay
    // remaining; the paused f1 does not count, and the decoding f2 still does, which gives 100 +
    // 300.
    q.segmentHandedOut(fetched, 0);
    q.segmentFetched(fetched, 0);
    q.pauseFile(paused);
    q.markDecoding(decoding);
    const std::string decodingId = decoding->Id;
    const fs::path dir = partsOf(fetched);
    // A loose file in temp whose name matches a part file must survive, because only the deleted
    // file's own folder is removed.
    std::ofstream(temp / "part.1") << "not ours";
    ASSERT_EQ(q.QueueRemainingBytes, 100 + 300);

    del({"A.f0", "A.f2"}, "A.f0");
    EXPECT_EQ(names(a), (Names{"A.f1"}));
    // Only the paused A.f1 is left, and it counts in neither the queue's remaining bytes nor the
    // collection's total.
    EXPECT_EQ(q.QueueRemainingBytes, 0);
    EXPECT_EQ(a->TotalBytes, 0);
    EXPECT_EQ(a->SizeText, FormatSize(0, 0));
    EXPECT_EQ(a->PartsText, "1p");
    EXPECT_EQ(q.Decodelist.file(decodingId), nullptr);
    EXPECT_EQ(q.findFileById(decodingId), nullptr);
    // The deleted two-segment file must no longer be indexed under its key.
    EXPECT_EQ(q.Queuelist.first(fileKey("A.f0", 2)), nullptr);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(temp / "part.1"));  // only the file's own folder goes
    test::expectQueueConsistent(q);
}

TEST_F(QueueDelete, AnIdThatIsNoFolderNameLeavesTheTempFolderAlone) {
    QueueEntry* a = collection("A", {{100}, {200}});
    std::ofstream(temp / "part.1") << "keep";
    // An empty Id would make temp / Id the temp folder itself, and ".." would make it the parent
    // folder; the delete must remove neither.
    q.setId(a->Children[0].get(), "");
    q.setId(a->Children[1].get(), "..");
    del({"A.f0", "A.f1"}, "");
    EXPECT_TRUE(fs::exists(temp / "part.1"));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_EQ(q.collectionCount(), 0u);
}

TEST_F(QueueDelete, SearchRowsFollowTheFirstFileLeftWithTheKey) {
    QueueEntry* a = collection("A", {{100}});
    QueueEntry* b = collection("B", {});
    // Giving the file in B the same name and segment count makes its key equal to the key of the
    // file in A.
    QueueEntry* twin = file(b, "A.f0", {100});  // same subject and segment count: same key
    QueueEntry* first = a->Children[0].get();
    ASSERT_EQ(first->Key, twin->Key);
    RecordingRow xpat, nlss;
    q.XpatList.addRow(first->Key, &xpat);
    q.NlssList.addRow(first->Key, &nlss);
    first->XpatResult = &xpat;
    first->NlssResult = &nlss;

    // Once A.f0 is gone, both rows are pointed at the twin with one call each, and the twin takes
    // over the row pointers.
    del({"A.f0"}, "");
    ASSERT_EQ(xpat.shown.size(), 1u);
    EXPECT_EQ(xpat.shown[0], twin);
    EXPECT_EQ(twin->XpatResult, &xpat);
    ASSERT_EQ(nlss.shown.size(), 1u);
    EXPECT_EQ(nlss.shown[0], twin);
    EXPECT_EQ(twin->NlssResult, &nlss);

    // Deleting B removes the last entry with the key, so each row is shown nullptr and told that
    // nothing was handed to the decoder.
    del({"B"}, "");
    ASSERT_EQ(xpat.shown.size(), 2u);
    EXPECT_EQ(xpat.shown[1], nullptr);
    EXPECT_EQ(nlss.shown[1], nullptr);
    EXPECT_FALSE(xpat.decoder[1]);
    test::expectQueueConsistent(q);
}

TEST_F(QueueDelete, APlayCollectionGoingAwayAsksToStopThePlayer) {
    // Both ways of removing A are checked: deleting its only file and deleting the whole
    // collection.
    for (const bool byFile : {true, false}) {
        SCOPED_TRACE(byFile ? "its last file" : "the collection");
        q.clear();
        QueueEntry* a = collection("A", {{100}});
        collection("B", {{100}});
        a->PlayWhileDownloading = true;
        
        const DeleteOutcome out = byFile ? del({"A.f0"}, "A.f0") : del({"A"}, "A");
        EXPECT_TRUE(out.playCollectionDeleted);
        test::expectQueueConsistent(q);
    }
    // Another collection going away leaves the mark alone.
    q.clear();
    collection("A", {{100}})->PlayWhileDownloading = true;
    collection("B", {{100}});
    
    // Deleting only B, which has no play mark, must not report the play collection as deleted.
    EXPECT_FALSE(del({"B"}, "B").playCollectionDeleted);
}

}  // namespace
