// The newsgroup list: LIST lines as rows, favourites, All/Fav and the filter,
// sorting, and the group list file.
#include <gtest/gtest.h>

#include "base/BinaryFile.h"
#include "config/Options.h"
#include "search/server/GroupList.h"
#include "support/TestSupport.h"

namespace vexlo {
namespace {

// Each LIST line is name, high, low and posting flag. The count is high minus low, so 1200 and
// 1000 give 200. A low above the high gives 0 rather than a negative number, and leading zeros
// still parse (300 − 1 = 299). A missing or non-numeric high or low leaves the count blank.
// Posting is true only for flag y on a line whose numbers both parse.
TEST(GroupListLine, FieldsAndLinesThatEndEarly) {
    struct Case {
        const char* line;
        const char* name;
        const char* count;
        bool posting;
    } cases[] = {
        {"alt.binaries.test 1200 1000 y", "alt.binaries.test", "200", true},
        {"alt.small 5 10 n", "alt.small", "0", false},
        {"alt.mod 0000000300 0000000001 m", "alt.mod", "299", false},
        {"alt.noflag 10 1", "alt.noflag", "9", false},
        {"alt.nolow 10", "alt.nolow", "", false},
        {"alt.bad x 1 y", "alt.bad", "", false},
        {"alt.bad2 10 z y", "alt.bad2", "", false},
        {"lonely", "lonely", "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        const GroupRow r = groupRowFromListLine(c.line);
        EXPECT_EQ(r.NewsgroupName, c.name) << c.line;
        EXPECT_EQ(r.MessageCount, c.count) << c.line;
        EXPECT_EQ(r.PostingAllowed, c.posting) << c.line;
        EXPECT_FALSE(r.Favourite);
    }
}

// Builds ten groups, alt.g0 to alt.g9, with odd ones ending .linux and even ones .misc. High is
// 100 and low is i, so alt.gN counts 100 − N.
GroupList tenGroups() {
    GroupList list;
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back("alt.g" + std::to_string(i) + (i % 2 ? ".linux" : ".misc") + " 100 " + std::to_string(i) + " y");
    list.fill(lines);
    // fill takes the lines out of the vector it is given and leaves it empty.
    EXPECT_TRUE(lines.empty());
    return list;
}

// Checking a row that is already a favourite adds no second entry. Unchecking the row removes the
// favourite and marks the list changed.
TEST(GroupListFavourites, CheckingTwiceKeepsOneAndUncheckRemoves) {
    GroupList list = tenGroups();
    list.setChecked(3, true);
    list.setChecked(3, true);
    ASSERT_EQ(list.favourites().size(), 1u);
    EXPECT_EQ(list.favourites()[0].name, "alt.g3.linux");
    EXPECT_EQ(list.searchGroup(), "");  // favourites start unchecked
    list.setFavouriteChecked(0, true);
    EXPECT_EQ(list.searchGroup(), "alt.g3.linux");
    list.setChecked(3, false);
    EXPECT_TRUE(list.favourites().empty());
    EXPECT_TRUE(list.changed());
}

// statusText is visible rows over all rows. The favourites are alt.g1.linux, alt.g2.misc and
// alt.g4.misc, and only one contains LINUX, so here the filter ignores case. Leaving favourites
// mode also clears the filter.
TEST(GroupListFavourites, FavModeAndFilterCountVisibleRows) {
    GroupList list = tenGroups();
    EXPECT_EQ(list.statusText(), "10/10");
    list.setChecked(1, true);
    list.setChecked(2, true);
    list.setChecked(4, true);
    list.showFavouritesOnly(true);
    EXPECT_EQ(list.statusText(), "3/10");
    list.setFilter("LINUX");
    EXPECT_EQ(list.statusText(), "1/10");
    list.showFavouritesOnly(false);
    EXPECT_EQ(list.filter(), "");
    EXPECT_EQ(list.statusText(), "10/10");
    // The padded text g1 linux is a substring of no name, yet it matches alt.g1.linux, so its
    // words are matched one by one.
    list.setFilter(" g1 linux ");
    EXPECT_EQ(list.statusText(), "1/10");
}

// The counts are 29, 4 and 999. Count order puts A.one (4) first and c.three (999) last, which
// text order would not, since 29 sorts before 4 as text. A second click on the same column
// reverses the order, and posting order puts non-posting rows first.
TEST(GroupListSort, NameCountAndPosting) {
    GroupList list;
    std::vector<std::string> lines{"b.two 30 1 n", "A.one 5 1 y", "c.three 1000 1 n"};
    list.fill(lines);
    list.sortBy(GroupList::NameColumn);
    EXPECT_EQ(list.rows()[0].NewsgroupName, "A.one");
    list.sortBy(GroupList::NameColumn);
    EXPECT_EQ(list.rows()[0].NewsgroupName, "c.three");
    list.sortBy(GroupList::CountColumn);
    EXPECT_EQ(list.rows()[0].NewsgroupName, "A.one");
    EXPECT_EQ(list.rows()[2].NewsgroupName, "c.three");
    list.sortBy(GroupList::PostingColumn);
    EXPECT_FALSE(list.rows()[0].PostingAllowed);
    EXPECT_TRUE(list.rows()[2].PostingAllowed);
}

// After save, no .tmp file is left beside the list and changed is cleared. A freshly loaded list
// is likewise not changed.
TEST(GroupListFile, SavedAndLoadedWithChecksAndCutFilesKeepWholeRows) {
    test::TempDir tmp;
    GroupList list = tenGroups();
    list.setChecked(5, true);
    ASSERT_TRUE(list.save(tmp / "allgroups.vex"));
    EXPECT_FALSE(list.changed());
    EXPECT_FALSE(std::filesystem::exists(tmp / "allgroups.vex.tmp"));
    const std::string bytes = test::readFile(tmp / "allgroups.vex");
    // One row: favourite byte, name length, name, count, posting byte.
    const std::string first = bytes.substr(0, 1 + 4 + 11 + 4 + 1);
    EXPECT_EQ(first, std::string("\0\x0b\0\0\0alt.g0.misc\x64\0\0\0\x01", 21));

    GroupList loaded;
    ASSERT_TRUE(loaded.load(tmp / "allgroups.vex"));
    ASSERT_EQ(loaded.rows().size(), 10u);
    EXPECT_TRUE(loaded.rows()[5].Favourite);
    EXPECT_EQ(loaded.rows()[5].MessageCount, "95");
    ASSERT_EQ(loaded.favourites().size(), 1u);
    EXPECT_FALSE(loaded.changed());
    EXPECT_EQ(loaded.statusText(), "10/10");

    // Rows of 21 (".misc") and 22 (".linux") bytes alternate: 215 in all.
    ASSERT_EQ(bytes.size(), 215u);
    // Rows 0 to 8 fill 5 × 21 + 4 × 22 = 193 bytes, so the last row spans bytes 193 to 215. A file
    // cut inside a row keeps only the whole rows before it: cuts at 214, 203 and 193 keep 9 rows,
    // a cut at 192 keeps 8, and 3 bytes keep none. Load still succeeds in every case.
    const std::pair<std::size_t, std::size_t> cuts[] = {{214, 9}, {203, 9}, {193, 9}, {192, 8}, {3, 0}};
    for (const auto& [cut, rows] : cuts) {
        test::writeFile(tmp / "cut.vex", bytes.substr(0, cut));
        GroupList part;
        ASSERT_TRUE(part.load(tmp / "cut.vex"));
        EXPECT_EQ(part.rows().size(), rows) << cut;
    }
    // A name length beyond the file's end is not read.
    test::writeFile(tmp / "bad.vex", std::string("\x01\xff\xff\xff\x7f" "abc", 8));
    GroupList bad;
    // A row whose name length runs past the end loads as success with no rows. Only a missing file
    // makes load fail.
    EXPECT_TRUE(bad.load(tmp / "bad.vex"));
    EXPECT_TRUE(bad.rows().empty());
    EXPECT_FALSE(bad.load(tmp / "missing.vex"));
}

// Group i counts 3i − 1, so the last group counts 299996. The filter group.9999 matches
// alt.group.9999 and alt.group.99990 to 99999, which is 11 rows.
TEST(GroupListFile, HundredThousandGroups) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100'000; ++i) lines.push_back("alt.group." + std::to_string(i) + " " + std::to_string(i * 3) + " 1 y");
    GroupList list;
    list.fill(lines);
    ASSERT_EQ(list.rows().size(), 100'000u);
    EXPECT_EQ(list.rows()[99'999].MessageCount, std::to_string(99'999 * 3 - 1));
    list.setFilter("group.9999");
    EXPECT_EQ(list.statusText(), "11/100000");
    test::TempDir tmp;
    ASSERT_TRUE(list.save(tmp / "allgroups.vex"));
    GroupList loaded;
    ASSERT_TRUE(loaded.load(tmp / "allgroups.vex"));
    EXPECT_EQ(loaded.rows().size(), 100'000u);
}

}  // namespace
// Changing the option after the list was built takes effect at the next setFilter. After that
// change, test no longer matches alt.binaries.Test, while Test does.
TEST(GroupListFilter, CaseRuleFollowsTheOptionAsItChanges) {
    TOptions options;
    options.CaseInsensitiveSubjectfilters = true;
    GroupList list(options);
    std::vector<std::string> lines = {"alt.binaries.Test 10 1 y", "alt.misc 5 1 y"};
    list.fill(lines);
    list.setFilter("test");
    EXPECT_EQ(list.visibleCount(), 1u);
    options.CaseInsensitiveSubjectfilters = false;
    list.setFilter("test");
    EXPECT_EQ(list.visibleCount(), 0u);
    list.setFilter("Test");
    EXPECT_EQ(list.visibleCount(), 1u);
}

}  // namespace vexlo
