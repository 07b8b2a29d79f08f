// NL SS reply parsers, the service's code page, part sizes, age boxes and the
// date conversion from the service's time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "search/nlss/NlssDate.h"
#include "search/nlss/NlssFilter.h"
#include "search/nlss/NlssReply.h"
#include "search/nlss/NlssStatusPage.h"

namespace vexlo {
namespace {

TEST(NlssReply, ResultLinesAndServiceMessages) {
    const std::string text =
        "Welcome<br><br>to the service\r"
        "res=77\tMy.Post.part01.rar (01/40)\t52428800\t38\t40\t1700000000\talt.binaries.test\tposter@x\tk77\r"
        "res=\r"  // four characters: a message, not a result
        "\r"
        "res=78\tOther\t100\t1\t1\t1700000100\tg\tp\tk78\r";
    const NlssSearchReply r = parseNlssSearchReply(text);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].resultId, "77");
    EXPECT_EQ(r.rows[0].subject, "My.Post.part01.rar (01/40)");
    EXPECT_EQ(r.rows[0].size, 52428800);
    EXPECT_EQ(r.rows[0].partsFound, 38);
    EXPECT_EQ(r.rows[0].totalParts, 40);
    EXPECT_EQ(r.rows[0].serviceSeconds, 1700000000);
    EXPECT_EQ(r.rows[0].group, "alt.binaries.test");
    EXPECT_EQ(r.rows[0].poster, "poster@x");
    EXPECT_EQ(r.rows[0].extraKey, "k77");
    EXPECT_EQ(r.rows[1].resultId, "78");
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], "Welcome\nto the service");
    EXPECT_EQ(r.messages[1], "res=");
    EXPECT_EQ(r.rejected, 0);
}

TEST(NlssReply, OnlyMessagesGiveNoRows) {
    const NlssSearchReply r = parseNlssSearchReply("Your account has expired\rSee the site\r");
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.messages.size(), 2u);
}

TEST(NlssReply, MalformedResultLinesAreSkipped) {
    const char* bad[] = {
        "res=1\ttoo\tfew\tfields",
        "res=1\ts\t-5\t1\t1\t0\tg\tp\tk",          // negative size
        "res=1\ts\t10\t1\t0\t0\tg\tp\tk",          // no parts
        "res=1\ts\t10\t1\t2000000\t0\tg\tp\tk",    // more parts than any post has
        "res=1\ts\t10\t3\t2\t0\tg\tp\tk",          // more found than total
        "res=1\ts\t10\t1\t1\tyesterday\tg\tp\tk",  // date not a number
        "res=1\ts\t99999999999999999999\t1\t1\t0\tg\tp\tk",
    };
    for (const char* line : bad) {
        const NlssSearchReply r = parseNlssSearchReply(std::string(line) + "\r");
        EXPECT_TRUE(r.rows.empty()) << line;
        EXPECT_EQ(r.rejected, 1) << line;
    }
}

TEST(NlssReply, SectionSignRuleAndCodePage) {
    // The service writes "§" as the byte 0xA7 of its 8-bit code page.
    struct Case {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"Holiday Pics 2007 (1/\xA7)", "Holiday Pics 2007"},
        {"NoBlank(1/\xA7)", "NoBlank(1/\xC2\xA7)"},  // no blank: kept, shown as UTF-8 "§"
        {"Caf\xE9 (1/5)", "Caf\xC3\xA9 (1/5)"},
        {"Euro \x80 and quote \x93x\x94", "Euro \xE2\x82\xAC and quote \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"Ends in \xA7) not", "Ends in \xC2\xA7) not"},
        {"(1/\xC2\xA7)", "(1/\xC3\x82\xC2\xA7)"},  // UTF-8 "§" is not the service's byte; the last byte is still 0xA7
    };
    for (const auto& c : cases) EXPECT_EQ(nlssSubject(c.raw), c.shown) << c.raw;
    // In a result line.
    const NlssSearchReply r = parseNlssSearchReply("res=5\tSome file (1/\xA7)\t10\t1\t1\t0\tg\tp\tk\r");
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].subject, "Some file");
}

std::string record(const std::string& id) {
    std::string r = id;
    r.resize(100, '\0');
    return r;
}

TEST(NlssReply, MessageIdRecords) {
    const std::string text = "Notice\rres2=res=9\t" + record("<a@b>") + record("") + record("c@d") + "\r" +
                             "res2=10\t" + record("x@y") + "abc\r" + "res2=11\t" + record("bad id") + "\r";
    const NlssIdsReply r = parseNlssIdsReply(text);
    ASSERT_EQ(r.results.size(), 3u);
    EXPECT_EQ(r.results[0].resultId, "9");
    EXPECT_TRUE(r.results[0].whole);
    EXPECT_EQ(r.results[0].ids, (std::vector<std::string>{"<a@b>", "", "c@d"}));
    EXPECT_EQ(r.results[1].resultId, "10");
    EXPECT_FALSE(r.results[1].whole);
    EXPECT_TRUE(r.results[1].ids.empty());
    // An id with a blank could not be sent to a news server: the part counts as missing.
    EXPECT_EQ(r.results[2].ids, (std::vector<std::string>{""}));
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Notice"}));
}

TEST(NlssReply, PartSizes) {
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(nlssPartSizes(1234, 1, {"a"}), (V{1234}));
    EXPECT_EQ(nlssPartSizes(1000, 3, {"a", "b", "c"}), (V{333, 333, 334}));
    // Missing parts get nothing; the last part with an id takes the remainder.
    EXPECT_EQ(nlssPartSizes(1000, 3, {"a", "b", "c", ""}), (V{333, 333, 334, 0}));
    EXPECT_EQ(nlssPartSizes(10, 0, {"a", "b"}), (V{5, 5}));
    EXPECT_EQ(nlssPartSizes(10, 0, {"", ""}), (V{0, 0}));
    EXPECT_TRUE(nlssPartSizes(10, 1, {}).empty());
}

TEST(NlssFilter, AgeBoxes) {
    struct Case {
        const char* text;
        double days;
    } cases[] = {{"7d", 7},   {"12h", 0.5},  {"30m", 30.0 / 1440}, {"3", 3},  {"1.5", 1.5},
                 {"1,5d", 1.5}, {"", 0},     {"abc", 0},           {"-2", 0}, {" 2D ", 2}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(nlssParseAgeDays(c.text), c.days) << c.text;
}

// Sets the process's local zone for one test.
class LocalZone {
public:
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (had_) ::setenv("TZ", old_.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// Seconds since 1970 of a civil date-time read as UTC.
std::int64_t civil(int y, int mo, int d, int h, int mi) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return ::timegm(&t);
}

TEST(NlssDate, BerlinWallClockAcrossBothChangesOfTheYear) {
    LocalZone utc("UTC");
    // 2026: summer time from 29 March 02:00 (CET, +1) to 25 October 03:00 (CEST, +2).
    struct Case {
        std::int64_t wall;   // Berlin wall clock as sent
        std::int64_t utc;    // the moment
    } cases[] = {
        {civil(2026, 1, 15, 12, 0), civil(2026, 1, 15, 11, 0)},
        {civil(2026, 3, 29, 1, 59), civil(2026, 3, 29, 0, 59)},   // last minute of winter time
        {civil(2026, 3, 29, 3, 0), civil(2026, 3, 29, 1, 0)},     // first of summer time
        {civil(2026, 3, 29, 2, 30), civil(2026, 3, 29, 1, 30)},   // in the gap: moved forward to 03:30 CEST
        {civil(2026, 7, 1, 12, 0), civil(2026, 7, 1, 10, 0)},
        {civil(2026, 10, 25, 1, 59), civil(2026, 10, 24, 23, 59)},  // summer time
        {civil(2026, 10, 25, 3, 0), civil(2026, 10, 25, 2, 0)},     // winter time again
        {civil(2026, 12, 31, 23, 30), civil(2026, 12, 31, 22, 30)},
    };
    for (const auto& c : cases) {
        const TDateTime got = nlssServiceDateToLocal(c.wall);
        EXPECT_EQ(localDateTimeToUnix(got), c.utc) << c.wall;
    }
    // The repeated hour of October: one of its two moments.
    const std::int64_t got = localDateTimeToUnix(nlssServiceDateToLocal(civil(2026, 10, 25, 2, 30)));
    EXPECT_TRUE(got == civil(2026, 10, 25, 0, 30) || got == civil(2026, 10, 25, 1, 30)) << got;
}

TEST(NlssDate, ShownInTheLocalZone) {
    LocalZone ny("America/New_York");
    // 12:00 in Berlin on 1 July is 10:00 UTC, 06:00 in New York (EDT).
    const CivilDate d = decodeDateTime(nlssServiceDateToLocal(civil(2026, 7, 1, 12, 0)));
    EXPECT_EQ(d.hour, 6);
    EXPECT_EQ(d.day, 1);
    // 12:00 on 15 January is 11:00 UTC, 06:00 EST.
    EXPECT_EQ(decodeDateTime(nlssServiceDateToLocal(civil(2026, 1, 15, 12, 0))).hour, 6);
    // 01:00 on 1 March in Berlin is 00:00 UTC, 19:00 of the day before in New York.
    const CivilDate m = decodeDateTime(nlssServiceDateToLocal(civil(2026, 3, 1, 1, 0)));
    EXPECT_EQ(m.day, 28);
    EXPECT_EQ(m.hour, 19);
}

}  // namespace
}  // namespace vexlo

namespace vexlo {
namespace {

TEST(NlssStatusPage, TableIsReducedToLines) {
    const std::string html =
        "<html><body><h1>Status</h1><table>\r\n"
        "<tr><td>Indexing turn-around</td><td>5&nbsp;min</td></tr>\r\n"
        "<tr><td colspan=2><hr></td></tr>"
        "<tr><td>Posts\tindexed</td><td><b>12,345</b></td></tr>"
        "<tr><td>Spaced    out</td></tr>"
        "</table><p>footer</p>";
    EXPECT_EQ(nlssStatusPageText(html), "Indexing turn-around5min\nPostsindexed12,345\nSpaced out\n");
    EXPECT_EQ(nlssStatusPageText("<html>no table here</html>"), "");
}

}  // namespace
}  // namespace vexlo
