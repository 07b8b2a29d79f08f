// Value forms of the settings file: tab captions, schedule days, the toolbar
// mask, stored column positions and the path clean-up of TempDir.
#include <gtest/gtest.h>

#include "base/NormalizePath.h"
#include "config/ColumnOrder.h"
#include "config/FormEncoding.h"
#include "config/ScheduleDay.h"
#include "config/ToolbarMask.h"
#include "config/UnrarMoveMasks.h"

using namespace vexlo;

TEST(FormEncoding, EncodesCaptions) {
    // The cases show that letters and the marks * - . _ @ pass unchanged, a space becomes '+', and
    // every other byte, digits included, becomes '%' plus two lowercase hex digits; for example,
    // "100%" encodes to "%31%30%30%25".
    const std::pair<const char*, const char*> cases[] = {
        {"Download queue", "Download+queue"},
        {"Tab 1", "Tab+%31"},
        {"a*b-c.d_e@f", "a*b-c.d_e@f"},
        {"100%", "%31%30%30%25"},
        {"x/y+z", "x%2fy%2bz"},
        {"\xE9t\xE9", "%e9t%e9"},
    };
    // Each pair is checked both ways, so decoding must exactly undo encoding.
    for (auto [plain, enc] : cases) {
        EXPECT_EQ(formEncode(plain), enc);
        EXPECT_EQ(formDecode(enc), plain);
    }
}

TEST(FormEncoding, DecodesLeniently) {
    // "%%" decodes to one '%', and '+' decodes to a space.
    EXPECT_EQ(formDecode("50%%+off"), "50% off");
    EXPECT_EQ(formDecode("%4A%4a"), "JJ");
    // Bad or cut-off escapes are kept as literal text rather than failing the decode.
    EXPECT_EQ(formDecode("bad%zz%4"), "bad%zz%4");
    std::string all;
    // All 256 byte values, NUL and high bytes included, must survive a round trip.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(formDecode(formEncode(all)), all);
}

TEST(ScheduleDay, FormatsAndParsesLevels) {
    ScheduleDay day{};
    // Levels run from 0 to 10, and each hour is written as two decimal digits, giving 48
    // characters. Hour 10 has level 10 and writes "10"; hours 22 and 23 wrap back to "00" and
    // "01".
    for (int h = 0; h < 24; ++h) day[h] = static_cast<std::uint8_t>(h % 11);
    const std::string text = formatScheduleDay(day);
    EXPECT_EQ(text, "000102030405060708091000010203040506070809100001");
    ScheduleDay back{};
    EXPECT_TRUE(parseScheduleDay(text, back));
    EXPECT_EQ(back, day);
}

// The parse fails, but the hours before the first bad pair are kept. In "0511", hour 0 gets level
// 5, and because 11 is over the limit, hour 1 and every later hour stay at 10.
TEST(ScheduleDay, MalformedDayIsReadAsFarAsValid) {
    struct Case {
        const char* text;
        int validHours;  // hours taken from the text; the rest are 10
        int firstLevel;
    } cases[] = {
        {"0005", 2, 0},
        {"00051", 2, 0},
        {"0005x709", 2, 0},
        {"0511", 1, 5},  // 11 is no level
        {"", 0, 10},
        {"ab", 0, 10},
    };
    for (const auto& c : cases) {
        ScheduleDay day{};
        EXPECT_FALSE(parseScheduleDay(c.text, day)) << c.text;
        EXPECT_EQ(day[0], c.firstLevel) << c.text;
        for (int h = c.validHours; h < 24; ++h) EXPECT_EQ(day[h], 10) << c.text << " hour " << h;
    }
    ScheduleDay day{};
    // Fifty characters fill all 24 hours, yet the parse still reports failure.
    EXPECT_FALSE(parseScheduleDay(std::string(48, '0') + "00", day));  // too long: hours read, flagged
    EXPECT_EQ(day[23], 0);
}

TEST(ToolbarMask, HidesOnlyZeroItems) {
    // "101" with five items: item 2 hidden, 1, 3, 4, 5 shown.
    const bool want[] = {true, false, true, true, true};
    // Indices 3 and 4 lie past the mask, so they count as shown.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(toolbarItemVisible("101", i), want[i]) << i;
    EXPECT_TRUE(toolbarItemVisible("", 0));
    // Only the character '0' hides an item; 'x' does not.
    EXPECT_TRUE(toolbarItemVisible("x0", 0));
    EXPECT_EQ(makeToolbarMask({true, false, true, true}), "1011");
}

TEST(ColumnOrder, AppliesStoredPositions) {
    // Newzleech defaults: column 6 shown first.
    EXPECT_EQ(applyStoredColumnPositions({0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0}),
              (std::vector<int>{6, 0, 1, 2, 3, 4, 5}));
    // Two columns store position 0: the lower-numbered one gets it, the other is not moved.
    EXPECT_EQ(applyStoredColumnPositions({0, 1, 2}, {1, 0, 0}), (std::vector<int>{1, 0, 2}));
    // Position 2 stored by none: that place keeps the current order.
    EXPECT_EQ(applyStoredColumnPositions({2, 1, 0}, {0, 1, 7}), (std::vector<int>{0, 1, 2}));
    // An empty stored list keeps the current order.
    EXPECT_EQ(applyStoredColumnPositions({0, 1, 2}, {}), (std::vector<int>{0, 1, 2}));
}

TEST(NormalizePath, CollapsesSeparators) {
    // Runs of one separator collapse and the outer spaces are trimmed. A leading "\\" stays, and
    // mixed neighbours such as "/\/" are not merged.
    const std::pair<const char*, const char*> cases[] = {
        {"  /data//temp///x/ ", "/data/temp/x/"},
        {"\\\\server\\\\share\\", "\\\\server\\share\\"},
        {"C:\\\\a\\\\\\b", "C:\\a\\b"},
        {"a/\\/b", "a/\\/b"},
        {"", ""},
    };
    for (auto [in, want] : cases) EXPECT_EQ(NormalizePath(in), want) << in;
}

TEST(UnrarMoveMasks, ParsesFlagsAndMasks) {
    auto masks = parseUnrarMoveMasks("0*.nfo|1*.jpg||1|1sample*");
    ASSERT_EQ(masks.size(), 4u);
    EXPECT_FALSE(masks[0].selected);
    EXPECT_EQ(masks[0].mask, "*.nfo");
    EXPECT_TRUE(masks[1].selected);
    EXPECT_EQ(masks[1].mask, "*.jpg");
    EXPECT_EQ(masks[2].mask, "");
    // Only entries flagged '1' come back, here "*.jpg" and "sample*".
    EXPECT_EQ(selectedUnrarMoveMasks("0*.nfo|1*.jpg||1|1sample*"), (std::vector<std::string>{"*.jpg", "sample*"}));
    EXPECT_TRUE(selectedUnrarMoveMasks("0*.nfo|0*.jpg").empty());
    // Each entry is written as its flag followed by its mask, joined by '|'.
    EXPECT_EQ(joinUnrarMoveMasks({{true, "*.nfo"}, {false, "*.jpg"}}), "1*.nfo|0*.jpg");
}
