// Rename with the folder rule, download and unrar folder changes, Unrar,
// password and the delete-archives choice, and the command availability table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QueueFixture.h"
#include "queue/CollectionSettings.h"
#include "queue/QueueCommandAvailability.h"

using namespace vexlo;

namespace {

// The fixture supplies q, collection() and byName(). Tests that loop over cases call q.clear()
// first, so collections built for one case never meet the next.
class CollectionSettingsTest : public test::QueueFixture {};

// One rename case: a trace label, both folders before, the typed text, the expected return of
// renameCollection, and the name and folders expected afterwards.
struct RenameCase {
    const char* what;
    const char* download;
    const char* unrar;
    const char* text;
    bool changed;
    const char* name;
    const char* downloadAfter;
    const char* unrarAfter;
};

TEST_F(CollectionSettingsTest, RenameFollowsFoldersNamedAfterTheCollection) {
    // A folder whose last part equals the old name in any letter case, with no, one or two
    // trailing separators, is rewritten to the cleaned new name plus one separator, and any other
    // folder is left alone. For example "  Up: Down?  " loses ':', '?' and its outer blanks to
    // give "Up Down". The call returns false and changes nothing when cleaning leaves no text or
    // yields the current name.
    const std::vector<RenameCase> cases = {
        {"folder named after it, other case", "/dl/abc/", "/dl/abc/", "Xyz", true, "Xyz", "/dl/Xyz/", "/dl/Xyz/"},
        {"no trailing separator", "/dl/Abc", "/un/other/", "Xyz", true, "Xyz", "/dl/Xyz/", "/un/other/"},
        {"folder ending in another name stays", "/dl/films/", "/un/abc//", "Xyz", true, "Xyz", "/dl/films/",
         "/un/Xyz/"},
        {"the new name is cleaned", "/dl/Abc/", "", "  Up: Down?  ", true, "Up Down", "/dl/Up Down/", ""},
        {"same text changes nothing", "/dl/Abc/", "/dl/Abc/", "Abc", false, "Abc", "/dl/Abc/", "/dl/Abc/"},
        {"nothing left after cleaning", "/dl/Abc/", "/dl/Abc/", " ?* ", false, "Abc", "/dl/Abc/", "/dl/Abc/"},
        {"a cleaned name equal to the old one", "/dl/Abc/", "/dl/Abc/", "Abc?", false, "Abc", "/dl/Abc/",
         "/dl/Abc/"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        q.clear();
        // Every case starts from a collection named "Abc" whose folders are then overwritten, so
        // only the two folder fields vary between cases.
        QueueEntry* c = collection("Abc", {{10}});
        c->DownloadFolder = t.download;
        c->UnrarFolder = t.unrar;
        EXPECT_EQ(renameCollection(q, c, t.text), t.changed);
        EXPECT_EQ(c->Name, t.name);
        EXPECT_EQ(c->DownloadFolder, t.downloadAfter);
        EXPECT_EQ(c->UnrarFolder, t.unrarAfter);
        test::expectQueueConsistent(q);
    }
}

struct FolderCase {
    const char* what;
    bool unrarFolder;  // which chooser
    bool nameOption;   // BasedOnNZBName / CreateDirNZBName
    const char* download;
    const char* unrar;
    const char* chosen;
    const char* downloadAfter;
    const char* unrarAfter;
};

TEST_F(CollectionSettingsTest, FolderChoosers) {
    // The picked folder is reduced to single separators ending in one. With the name option the
    // cleaned collection name is appended, so "Col: 1" becomes "Col 1". Choosing a download folder
    // carries the unrar folder along only when the two were equal beforehand, and choosing an
    // unrar folder never touches the download folder.
    const std::vector<FolderCase> cases = {
        {"download, named, unrar equal: both move", false, true, "/dl/Col: 1/", "/dl/Col: 1/", "/new", "/new/Col 1/",
         "/new/Col 1/"},
        {"download, plain, unrar differs: stays", false, false, "/dl/x/", "/un/x/", "/new/", "/new/", "/un/x/"},
        {"download, doubled separators", false, false, "/a/", "/b/", "//mnt//new//", "/mnt/new/", "/b/"},
        {"unrar, named", true, true, "/dl/x/", "/dl/x/", "/un", "/dl/x/", "/un/Col 1/"},
        {"unrar, plain: download stays", true, false, "/dl/x/", "/dl/x/", "/un/", "/dl/x/", "/un/"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        q.clear();
        QueueEntry* c = collection("Col: 1", {{10}});
        c->DownloadFolder = t.download;
        c->UnrarFolder = t.unrar;
        if (t.unrarFolder)
            changeUnrarFolder(q, c, t.chosen, t.nameOption);
        else
            changeDownloadFolder(q, c, t.chosen, t.nameOption);
        EXPECT_EQ(c->DownloadFolder, t.downloadAfter);
        EXPECT_EQ(c->UnrarFolder, t.unrarAfter);
        test::expectQueueConsistent(q);
    }
}

TEST_F(CollectionSettingsTest, DeleteArchivesCheckAndToggle) {
    struct Case {
        std::uint8_t field;
        bool option;
        bool checked;
        std::uint8_t afterToggle;
    };
    // Field 0 follows the option, 1 is always checked and 2 never is. Toggling writes 2 when the
    // box showed checked and 1 when it did not, so the result no longer depends on the option. For
    // example, field 0 with the option on shows checked and becomes 2.
    const std::vector<Case> cases = {
        {0, false, false, 1}, {0, true, true, 2}, {1, false, true, 2}, {1, true, true, 2},
        {2, false, false, 1}, {2, true, false, 1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.field) + (t.option ? " option on" : " option off"));
        q.clear();
        QueueEntry* c = collection("A", {{10}});
        c->DeleteArchives = t.field;
        EXPECT_EQ(deleteArchivesChecked(*c, t.option), t.checked);
        toggleDeleteArchives(q, c, t.option);
        EXPECT_EQ(c->DeleteArchives, t.afterToggle);
        // After the toggle the shown state must be the opposite of before, whatever the option
        // says.
        EXPECT_EQ(deleteArchivesChecked(*c, t.option), !t.checked);
    }
}

TEST_F(CollectionSettingsTest, UnrarAndPassword) {
    QueueEntry* c = collection("A", {{10}});
    setUnrar(q, c, true);
    EXPECT_TRUE(c->Unrar);
    setUnrarPassword(q, c, "secret");
    EXPECT_EQ(c->UnrarPassword, "secret");
    setUnrarPassword(q, c, "");
    EXPECT_TRUE(c->UnrarPassword.empty());
    setUnrar(q, c, false);
    EXPECT_FALSE(c->Unrar);
    test::expectQueueConsistent(q);
}

TEST_F(CollectionSettingsTest, CommandAvailability) {
    struct Case {
        const char* what;
        std::vector<std::string> selected;
        QueueCommandAvailability expected;
    };
    //                                 expand any    join   split  one    collections
    const std::vector<Case> cases = {
        {"nothing", {}, {true, false, false, false, false, false}},
        {"one collection", {"A"}, {true, true, false, false, true, true}},
        {"two collections", {"A", "B"}, {true, true, true, false, false, true}},
        {"one file", {"A.f0"}, {true, true, false, true, false, false}},
        {"two files", {"A.f0", "B.f0"}, {true, true, false, true, false, false}},
        {"a file first, then a collection", {"A.f0", "B"}, {true, true, false, true, false, false}},
    };
    // Two collections, each with one file, reached through byName by the names in the table. The
    // last row shows that the first selected row fixes the kind: B, a collection after a file, is
    // left out, so only split applies.
    collection("A", {{10}});
    collection("B", {{10}});
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        std::vector<QueueEntry*> sel;
        for (const auto& n : t.selected) sel.push_back(byName(n));
        const auto a = commandAvailability(q, sel);
        EXPECT_EQ(a.expandCollapse, t.expected.expandCollapse);
        EXPECT_EQ(a.anySelected, t.expected.anySelected);
        EXPECT_EQ(a.join, t.expected.join);
        EXPECT_EQ(a.split, t.expected.split);
        EXPECT_EQ(a.oneCollection, t.expected.oneCollection);
        EXPECT_EQ(a.collections, t.expected.collections);
    }
    // expandCollapse was true even for an empty selection above, so it depends on the queue
    // holding rows, and it turns false once the queue is emptied.
    q.clear();
    EXPECT_FALSE(commandAvailability(q, {}).expandCollapse);
}

// Every selection of a queue of two collections with two files each, picked in
// every order, against the table read literally: the level of the row the
// selection began with decides the kind, rows of the other level are left out.
TEST_F(CollectionSettingsTest, CommandAvailabilityForEverySelection) {
    collection("A", {{10}, {10}});
    collection("B", {{10}, {10}});
    const std::vector<QueueEntry*> rows = {byName("A"), byName("A.f0"), byName("A.f1"),
                                           byName("B"), byName("B.f0"), byName("B.f1")};
    // Six rows give 64 masks. Counting every order of every subset, the sum over k of C(6,k)·k!,
    // the loop body runs 1957 times, once of them for the empty selection.
    for (unsigned mask = 0; mask < (1u << rows.size()); ++mask) {
        std::vector<QueueEntry*> picked;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (mask & (1u << i)) picked.push_back(rows[i]);
        std::vector<QueueEntry*> order = picked;
        // std::next_permutation only steps to lexicographically greater orders, so the do-while
        // reaches all of them only when it starts from the sorted pointers.
        std::sort(order.begin(), order.end());  // from the first permutation
        do {
            SCOPED_TRACE("selection mask " + std::to_string(mask));
            // kept counts rows on the same level as the first one. For the order B.f0, A, A.f0,
            // ofCollections is false and kept is 2, so split is expected and join, oneCollection
            // and collections are not.
            const bool ofCollections = !order.empty() && order.front()->isCollection();
            std::size_t kept = 0;
            for (QueueEntry* r : order) kept += r->isCollection() == ofCollections;
            const auto a = commandAvailability(q, order);
            EXPECT_TRUE(a.expandCollapse);
            EXPECT_EQ(a.anySelected, kept >= 1);
            EXPECT_EQ(a.join, ofCollections && kept >= 2);
            EXPECT_EQ(a.split, !ofCollections && kept >= 1);
            EXPECT_EQ(a.oneCollection, ofCollections && kept == 1);
            EXPECT_EQ(a.collections, ofCollections && kept >= 1);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

}  // namespace
