// Sorting by a header click and the subject filter's matching rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QueueFixture.h"
#include "queue/QueueSort.h"
#include "queue/SubjectFilter.h"

using namespace vexlo;
using Names = std::vector<std::string>;

namespace {

// Each sort case calls build() on an emptied queue, so every case starts from the same three
// collections in the order b, A, c.
class QueueSortTest : public test::QueueFixture {
protected:
    // Collections b (3 files), A (1 file), c (2 files); files with mixed-case names and groups.
    void build() {
        // Files of b in build order: zeta is 300 bytes in one part, Alpha 300 in three parts and
        // beta 205 in two. The size and parts cases rely on these sums, and zeta and Alpha tie on
        // size.
        QueueEntry* b = collection("b", {});
        file(b, "zeta", {300});
        file(b, "Alpha", {100, 100, 100});
        file(b, "beta", {200, 5});
        // Only Alt.c differs in case, so a case-sensitive compare would put Alpha first. The group
        // case expects beta, zeta, Alpha instead.
        b->Children[0]->Group = "alt.b";
        b->Children[1]->Group = "Alt.c";
        b->Children[2]->Group = "alt.a";
        // These post dates make Alpha (1) the oldest and zeta (3) the newest, which gives Alpha,
        // beta, zeta for the age column.
        b->Children[0]->PostDate = 3;
        b->Children[1]->PostDate = 1;
        b->Children[2]->PostDate = 2;
        // A holds 10 bytes and c 1001, with b at 805 between them, so the size order of the
        // collections matches their name order A, b, c.
        collection("A", {{10}});
        collection("c", {{1000}, {1}});
    }
};

struct SortCase {
    const char* what;
    // The names are resolved with byName before each click; an empty list means no selection.
    std::vector<std::pair<int, Names>> clicks;  // column, selection
    // Whether a click without a selection may reorder the top-level collections; with false such a
    // click leaves everything as built.
    bool allowRoot;
    Names collections;
    Names filesOfB;
};

TEST_F(QueueSortTest, HeaderClicks) {
    const Names bAsBuilt{"zeta", "Alpha", "beta"};
    // Ties keep their current order in both directions: zeta stays before Alpha whether size
    // ascends or descends, so the descending list is not the ascending one reversed.
    const std::vector<SortCase> cases = {
        {"no selection, option off: nothing", {{QueueColSubject, {}}}, false, {"b", "A", "c"}, bAsBuilt},
        {"no selection: collections by name", {{QueueColSubject, {}}}, true, {"A", "b", "c"}, bAsBuilt},
        {"second click on the column flips", {{QueueColSubject, {}}, {QueueColSubject, {}}}, true, {"c", "b", "A"}, bAsBuilt},
        {"collections by remaining size", {{QueueColSize, {}}}, true, {"A", "b", "c"}, bAsBuilt},
        {"a file selected: its collection's files", {{QueueColSubject, {"beta"}}}, false, {"b", "A", "c"},
         {"Alpha", "beta", "zeta"}},
        {"a collection selected: its files", {{QueueColSubject, {"b"}}}, false, {"b", "A", "c"}, {"Alpha", "beta", "zeta"}},
        {"by size", {{QueueColSize, {"b"}}}, false, {"b", "A", "c"}, {"beta", "zeta", "Alpha"}},
        {"by size, descending", {{QueueColSize, {"b"}}, {QueueColSize, {"b"}}}, false, {"b", "A", "c"}, {"zeta", "Alpha", "beta"}},
        {"by parts", {{QueueColParts, {"b"}}}, false, {"b", "A", "c"}, {"zeta", "beta", "Alpha"}},
        {"by age: oldest first", {{QueueColAge, {"b"}}}, false, {"b", "A", "c"}, {"Alpha", "beta", "zeta"}},
        {"by group without regard to case", {{QueueColGroup, {"b"}}}, false, {"b", "A", "c"}, {"beta", "zeta", "Alpha"}},
        {"another column starts ascending", {{QueueColSize, {"b"}}, {QueueColSubject, {"b"}}}, false, {"b", "A", "c"},
         {"Alpha", "beta", "zeta"}},
        {"status column keeps the order", {{QueueColStatus, {"b"}}}, false, {"b", "A", "c"}, bAsBuilt},
    };
    // The queue is rebuilt and the sort state made fresh for each case, so a repeated column flips
    // only between clicks of one case.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        q.clear();
        build();
        QueueSortState state;
        for (const auto& [column, selected] : t.clicks) {
            std::vector<QueueEntry*> sel;
            for (const auto& n : selected) sel.push_back(byName(n));
            sortByHeaderClick(q, state, column, sel, t.allowRoot);
        }
        EXPECT_EQ(names(), t.collections);
        EXPECT_EQ(names(byName("b")), t.filesOfB);
        test::expectQueueConsistent(q);
    }
}

TEST(SubjectFilterTest, IncludeExcludeAndCase) {
    struct Case {
        const char* text;
        bool include, caseInsensitive;
        const char* name;
        bool shown;
    };
    // In include mode a name is shown when it holds every word as a substring, in any order.
    // Exclude mode hides exactly those names, so "Linux distro" stays visible when excluding
    // "linux iso". Blank text shows everything in either mode.
    const std::vector<Case> cases = {
        {"", true, true, "anything", true},
        {"   ", false, true, "anything", true},
        {"linux iso", true, true, "Linux distro ISO part", true},
        {"linux iso", true, true, "Linux distro", false},
        {"linux iso", false, true, "Linux distro ISO part", false},
        {"linux iso", false, true, "Linux distro", true},
        {"  linux   iso ", true, true, "iso of linux", true},
        {"Linux", true, false, "linux", false},
        {"Linux", true, false, "Linux", true},
        {"Linux", false, false, "linux", true},
        {"nux", true, true, "LINUX", true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.text) + " / " + t.name);
        SubjectFilter f;
        f.setText(t.text);
        f.setInclude(t.include);
        f.setCaseInsensitive(t.caseInsensitive);
        EXPECT_EQ(f.shows(t.name), t.shown);
    }
    // words() splits on runs of spaces and drops the empty pieces left by leading, trailing and
    // repeated spaces.
    SubjectFilter f;
    f.setText("  a  bb c ");
    EXPECT_EQ(f.words(), (Names{"a", "bb", "c"}));
}

}  // namespace
