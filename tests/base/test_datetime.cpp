/*
 * Checks conversion between civil dates and TDateTime day counts, where day 0 is 1899-12-30 and
 * 1970-01-01 is day 25569. It tests both directions, time of day carried as the fraction of a day,
 * Unix timestamp round trips and date validity.
 */
#include <gtest/gtest.h>

#include "base/DateTime.h"

using namespace vexlo;

TEST(DateTime, EpochAndKnownDates) {
    // 1900 is not a leap year, so 1900-02-28 is day 60 and 1900-03-01 is day 61.
    struct Case { int y, m, d; double days; } cases[] = {
        {1899, 12, 30, 0}, {1970, 1, 1, 25569}, {2007, 10, 3, 39358}, {2000, 2, 29, 36585}, {1900, 3, 1, 61},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(encodeDateTime(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        CivilDate back = decodeDateTime(c.days);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, TimeOfDayAndUnix) {
    TDateTime t = encodeDateTime(2007, 10, 3, 21, 14, 5);
    CivilDate c = decodeDateTime(t);
    EXPECT_EQ(c.hour, 21);
    EXPECT_EQ(c.minute, 14);
    EXPECT_EQ(c.second, 5);
    // The UTC path goes through a double and is compared within a millisecond; the local path is
    // compared exactly.
    EXPECT_NEAR(dateTimeToUnix(unixToDateTime(1191446045)), 1191446045, 1e-3);
    EXPECT_EQ(localDateTimeToUnix(unixToLocalDateTime(1191446045)), 1191446045);
}

TEST(DateTime, Validity) {
    EXPECT_TRUE(isValidDate(2004, 2, 29));
    // 1900 is divisible by 100 but not by 400, so it has no February 29.
    EXPECT_FALSE(isValidDate(1900, 2, 29));
    EXPECT_FALSE(isValidDate(2007, 13, 1));
    EXPECT_FALSE(isValidDate(2007, 4, 31));
}
