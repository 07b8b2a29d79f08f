/*
 * Tests the list of recent search texts kept for each search box. recordSearch puts a text first,
 * removes its older copy and trims the list to a limit. searchHistoryLimit takes that limit from
 * the options for the box's kind. joinSearchHistory and splitSearchHistory turn the list into the
 * bar-separated text stored in settings and back.
 */
#include "config/SearchHistory.h"

#include <gtest/gtest.h>

using namespace vexlo;
using Items = std::vector<std::string>;

// With a limit of 3 and three items, "d" goes first and the oldest item, "a", is dropped.
TEST(SearchHistory, LimitDropsOldestAndNewTextGoesFirst) {
    Items items = {"c", "b", "a"};
    EXPECT_TRUE(recordSearch(items, "d", 3));
    EXPECT_EQ(items, (Items{"d", "c", "b"}));
}

// A repeated text moves to the front without a second copy. The call returns true even when the
// order stays the same.
TEST(SearchHistory, RepeatedTextMovesToTopWithoutCopy) {
    Items items = {"d", "c", "b"};
    EXPECT_TRUE(recordSearch(items, "b", 3));
    EXPECT_EQ(items, (Items{"b", "d", "c"}));
    EXPECT_TRUE(recordSearch(items, "b", 3));
    EXPECT_EQ(items, (Items{"b", "d", "c"}));
}

// Empty or blank text returns false and leaves the list alone. A limit lower than the list size
// trims it in the same call: five items with limit 2 keep "new" and "1".
TEST(SearchHistory, BlankTextChangesNothingAndLowerLimitTrims) {
    Items items = {"x", "y"};
    EXPECT_FALSE(recordSearch(items, "", 10));
    EXPECT_FALSE(recordSearch(items, "   \t", 10));
    EXPECT_EQ(items, (Items{"x", "y"}));
    Items many = {"1", "2", "3", "4", "5"};
    recordSearch(many, "new", 2);
    EXPECT_EQ(many, (Items{"new", "1"}));
}

// Each search tab reads its own searchcount, here 20 plus the tab index, in the order of the boxes
// array. The global box gets 15 and other boxes 10 here, and a default record gives 10 for a tab.
TEST(SearchHistory, LimitsPerBox) {
    TOptions o;
    for (int t = 0; t < kSearchTabCount; ++t) o.SearchBoxes[t].searchcount = 20 + t;
    const SearchBoxKind boxes[] = {SearchBoxKind::XPAT, SearchBoxKind::NLZ, SearchBoxKind::BS, SearchBoxKind::BNL,
                                   SearchBoxKind::NLSS, SearchBoxKind::NZBidx, SearchBoxKind::Yab, SearchBoxKind::Aeton};
    for (int t = 0; t < kSearchTabCount; ++t) EXPECT_EQ(searchHistoryLimit(o, boxes[t]), 20 + t);
    EXPECT_EQ(searchHistoryLimit(o, SearchBoxKind::Global), 15);
    EXPECT_EQ(searchHistoryLimit(o, SearchBoxKind::Other), 10);
    EXPECT_EQ(searchHistoryLimit(TOptions(), SearchBoxKind::XPAT), 10);
}

// Splitting drops empty pieces, so leading, trailing and doubled bars vanish and an empty string
// gives no items.
TEST(SearchHistory, JoinAndSplit) {
    EXPECT_EQ(joinSearchHistory({"new", "old"}), "new|old");
    EXPECT_EQ(splitSearchHistory("|a||b|"), (Items{"a", "b"}));
    EXPECT_TRUE(splitSearchHistory("").empty());
}
