// The search sites' page parsers on pages built from their markers, and on
// malformed pages: never a crash or hang, an empty or partial list.
#include <gtest/gtest.h>

#include <functional>

#include "SitePages.h"
#include <cmath>

#include "queue/QueueText.h"
#include "search/sites/BinsearchPage.h"
#include "search/sites/BnlPage.h"
#include "search/sites/NewzleechPage.h"
#include "search/sites/NzbIndexPage.h"
#include "search/sites/SiteText.h"
#include "search/sites/YabsePage.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Same two rows as the variants test, except that the first NFO link holds an escaped "&amp;" that
// must decode to "&", and the second subject has no entities.
const std::vector<PageRow> kRows = {
    {"111", "Movie &amp; More &quot;film.nfo&quot; yEnc", "me@x.org", "alt.binaries.test", "/viewnfo.php?id=111&amp;x=1"},
    {"222", "Second post", "you@x.org", "alt.binaries.other", ""},
};

// Sizes use powers of 1024, so "1.50 GB" is 1.5 × 1073741824 = 1610612736 and "1024.5 MB" is
// 1024.5 × 1048576 = 1074266112. Text with no known unit, a non-number or a value too large gives
// 1. A bare "B" unit counts only with SizeUnits::WithBytes.
TEST(SiteText, SizeRule) {
    struct Case {
        const char* text;
        SizeUnits units;
        std::int64_t bytes;
    } cases[] = {
        {"1.50 GB", SizeUnits::Common, 1610612736}, {"10 MB", SizeUnits::Common, 10485760},
        {"512 kb", SizeUnits::Common, 524288},      {"700", SizeUnits::Common, 1},
        {"12 byte", SizeUnits::WithBytes, 12},      {"1024.5 MB", SizeUnits::WithBytes, 1074266112},
        {"x MB", SizeUnits::Common, 1},             {"99999999999999999999 GB", SizeUnits::Common, 1},
        {"300 B", SizeUnits::WithBytes, 300},       {"300 B", SizeUnits::Common, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(siteSizeBytes(c.text, c.units), c.bytes) << c.text;
}

// Ages become minutes: days × 1440, hours × 60, plain minutes. Fractions are allowed, so "2.5d" is
// 3600. Unreadable or empty text gives 1.
TEST(SiteText, AgesAndEntities) {
    EXPECT_EQ(siteAgeMinutes("12d"), 12 * 1440);
    EXPECT_EQ(siteAgeMinutes("3h"), 180);
    EXPECT_EQ(siteAgeMinutes("45m"), 45);
    EXPECT_EQ(siteAgeMinutes("2.5d"), 3600);
    EXPECT_EQ(siteAgeMinutes("xd"), 1);
    EXPECT_EQ(siteAgeMinutes(""), 1);
    // Known named and numeric entities decode. Unknown names, a lone '&' and code points beyond
    // Unicode stay as written.
    EXPECT_EQ(htmlDecode("a &amp; b &lt;c&gt; &quot;d&quot; &#65;&#x42; &auml; &bogus; & &#99999999;"),
              "a & b <c> \"d\" AB \xC3\xA4 &bogus; & &#99999999;");
    // Letters, digits and ".-_~" pass through unchanged. Every other byte becomes %XX in
    // upper-case hex, and a space becomes %20 rather than '+'.
    EXPECT_EQ(percentEncode("a.b-c_d~e|f g&h=i"), "a.b-c_d~e%7Cf%20g%26h%3Di");
}

// With these builder flags the page has no previous link but does have a next link, and the parser
// reports prevEnabled false and nextEnabled true.
TEST(BinsearchPage, SearchRows) {
    const SitePage p = parseBinsearchSearch(binsearchSearchPage(kRows, false, true));
    ASSERT_EQ(p.rows.size(), 2u);
    const SiteRow& r = p.rows[0];
    EXPECT_EQ(r.postId, "111");
    EXPECT_EQ(r.subject, "Movie & More \"film.nfo\" yEnc");
    EXPECT_EQ(r.nfoLink, "/viewnfo.php?id=111&x=1");
    EXPECT_EQ(r.sizeText, "1.50 GB");
    EXPECT_EQ(r.size, 1610612736);
    EXPECT_FLOAT_EQ(r.completion, 95.0f);
    EXPECT_TRUE(r.incomplete);
    EXPECT_EQ(r.files, 13);
    EXPECT_EQ(r.poster, "me@x.org");
    EXPECT_EQ(r.group, "alt.binaries.test");
    EXPECT_EQ(r.ageText, "12d");
    EXPECT_EQ(r.ageKey, 12 * 1440);
    EXPECT_EQ(p.rows[1].nfoLink, "");
    EXPECT_FALSE(p.prevEnabled);
    EXPECT_TRUE(p.nextEnabled);
    // An empty row list gives the no-records page, which must parse to no rows.
    EXPECT_TRUE(parseBinsearchSearch(binsearchSearchPage({}, false, false)).rows.empty());
}

// The browse parser gives every row the group passed to it, not the row's own group: row 1 was
// built with "alt.binaries.other". An empty previous token makes prevEnabled false.
TEST(BinsearchPage, BrowseRowsAndTokens) {
    const SitePage p = parseBinsearchBrowse(binsearchBrowsePage(kRows, "alt.binaries.test", "T1", "T3"), "alt.binaries.test");
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[1].postId, "222");
    EXPECT_EQ(p.rows[1].subject, "Second post");
    EXPECT_EQ(p.rows[1].poster, "you@x.org");
    EXPECT_EQ(p.rows[1].group, "alt.binaries.test");
    EXPECT_EQ(p.rows[1].ageText, "3h");
    EXPECT_EQ(p.rows[1].ageKey, 1);  // place on the page
    EXPECT_EQ(p.rows[0].size, 10485760);
    EXPECT_EQ(p.prevToken, "T1");
    EXPECT_EQ(p.nextToken, "T3");
    EXPECT_TRUE(p.prevEnabled && p.nextEnabled);
    const SitePage first = parseBinsearchBrowse(binsearchBrowsePage(kRows, "g", "", "T2"), "g");
    EXPECT_FALSE(first.prevEnabled);
    EXPECT_EQ(first.nextToken, "T2");
}

TEST(BinsearchPage, AetonMarkersAndGroups) {
    const SitePage p = parseBinsearchSearch(binsearchSearchPage(kRows, true, false, true), kAetonMarkers);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_TRUE(p.prevEnabled);
    EXPECT_FALSE(p.nextEnabled);
    // The default markers do not match the aEton page, so the same page gives no rows.
    EXPECT_TRUE(parseBinsearchSearch(binsearchSearchPage(kRows, true, false, true)).rows.empty());
    // Group lists must parse in both forms the bool selects, and the aEton front page must give
    // its groups in page order.
    EXPECT_EQ(parseBinsearchGroups(binsearchGroupsPage({"a.b.one", "a.b.two"}, false), false),
              (std::vector<std::string>{"a.b.one", "a.b.two"}));
    EXPECT_EQ(parseBinsearchGroups(binsearchGroupsPage({"a.b.x"}, true), true), std::vector<std::string>{"a.b.x"});
    EXPECT_EQ(parseAetonGroups(aetonFrontPage({"a.b.de", "a.b.fr"})), (std::vector<std::string>{"a.b.de", "a.b.fr"}));
}

TEST(NewzleechPage, RowsPagesAndGroups) {
    const SitePage p = parseNewzleechPage(newzleechPage(kRows, 7, "http://nzl"), "http://nzl", "box group");
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.totalPages, 7);
    EXPECT_EQ(p.rows[0].postId, "111");
    EXPECT_EQ(p.rows[0].subject, "Movie & More \"film.nfo\" yEnc");
    EXPECT_EQ(p.rows[0].nfoLink, "http://nzl/nfo.php?id=111");
    EXPECT_EQ(p.rows[1].nfoLink, "");
    EXPECT_EQ(p.rows[0].size, 1610612736);
    EXPECT_EQ(p.rows[0].files, 12);
    EXPECT_FLOAT_EQ(p.rows[0].completion, 99.5f);
    EXPECT_EQ(p.rows[0].ageKey, 3600);
    EXPECT_EQ(p.rows[1].group, "alt.binaries.other");
    // Group selector: the first entry is "all groups" with an empty id, the second is the group
    // with id "12".
    EXPECT_EQ(p.groupIds, (std::vector<std::string>{"", "12"}));
    EXPECT_EQ(p.groups, (std::vector<std::string>{"all groups", "alt.binaries.test"}));
    // A page without the result-page markup reports pageMarker false.
    EXPECT_FALSE(parseNewzleechPage("<html>busy</html>", "http://nzl", "").pageMarker);
}

TEST(BnlPage, Rows) {
    const SitePage p = parseBnlPage(bnlPage(kRows, 4));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].postId, "111");
    EXPECT_EQ(p.rows[0].size, 123456789);
    EXPECT_EQ(p.rows[0].ageText, "3h");
    EXPECT_EQ(p.rows[0].ageKey, 180);
    EXPECT_EQ(p.rows[1].subject, "Second post");
    EXPECT_EQ(p.totalPages, 4);
    // A single page still reports one total page.
    EXPECT_EQ(parseBnlPage(bnlPage(kRows, 1)).totalPages, 1);
}

TEST(NzbIndexPage, Rows) {
    const SitePage p = parseNzbIndexPage(nzbIndexPage(kRows, 3, true));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].postId, "111");
    EXPECT_EQ(p.rows[0].subject, "Movie & More \"film.nfo\" yEnc");
    EXPECT_EQ(p.rows[0].files, 5);
    EXPECT_FLOAT_EQ(p.rows[0].completion, 98.0f);
    EXPECT_EQ(p.rows[0].poster, "me@x.org");
    EXPECT_EQ(p.rows[0].size, 1074266112);
    EXPECT_EQ(p.rows[0].group, "alt.binaries.test");
    EXPECT_EQ(p.rows[0].ageKey, 60);  // hours
    EXPECT_EQ(p.totalPages, 3);
    EXPECT_TRUE(p.nextEnabled);
    EXPECT_EQ(p.groupIds, (std::vector<std::string>{"", "7"}));
}

TEST(YabsePage, Rows) {
    const SitePage p = parseYabsePage(yabsePage(kRows, 45));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.totalPages, 3);
    EXPECT_EQ(p.rows[0].postId, "111");
    EXPECT_EQ(p.rows[0].subject, "Movie & More \"film.nfo\" yEnc");
    EXPECT_EQ(p.rows[0].files, 3);
    EXPECT_FLOAT_EQ(p.rows[0].completion, 95.0f);
    EXPECT_EQ(p.rows[0].sizeText, "12.5 mb");
    EXPECT_EQ(p.rows[0].size, 13107200);
    EXPECT_EQ(p.rows[0].poster, "me@x.org");
    EXPECT_EQ(p.rows[1].group, "alt.binaries.other");
    EXPECT_EQ(p.rows[0].ageKey, 2 * 1440);
    // A page built with no rows and a count of zero must give no rows.
    EXPECT_TRUE(parseYabsePage(yabsePage({}, 0)).rows.empty());
    EXPECT_EQ(p.groups.size(), 2u);
}

// Every parser on pages that are cut, empty, huge, hostile or nonsense.
TEST(SitePages, MalformedPagesGiveEmptyOrPartialLists) {
    // Each parser is paired with a page from its own builder holding kRows; that page must parse
    // to both rows.
    struct Parser {
        const char* name;
        std::function<SitePage(std::string_view)> parse;
        std::string good;
    };
    const std::vector<Parser> parsers = {
        {"binsearch", [](std::string_view p) { return parseBinsearchSearch(p); }, binsearchSearchPage(kRows, true, true)},
        {"browse", [](std::string_view p) { return parseBinsearchBrowse(p, "g"); }, binsearchBrowsePage(kRows, "g", "a", "b")},
        {"aeton", [](std::string_view p) { return parseBinsearchSearch(p, kAetonMarkers); }, binsearchSearchPage(kRows, 1, 1, 1)},
        {"newzleech", [](std::string_view p) { return parseNewzleechPage(p, "http://nzl", ""); }, newzleechPage(kRows, 2, "http://nzl")},
        {"bnl", [](std::string_view p) { return parseBnlPage(p); }, bnlPage(kRows, 2)},
        {"nzbindex", [](std::string_view p) { return parseNzbIndexPage(p); }, nzbIndexPage(kRows, 2, true)},
        {"yabse", [](std::string_view p) { return parseYabsePage(p); }, yabsePage(kRows, 30)},
    };
    for (const Parser& ps : parsers) {
        SCOPED_TRACE(ps.name);
        const std::size_t full = ps.parse(ps.good).rows.size();
        ASSERT_EQ(full, 2u);
        // Cut at every length: never more rows than the whole page.
        for (std::size_t n = 0; n < ps.good.size(); n += 7) EXPECT_LE(ps.parse(ps.good.substr(0, n)).rows.size(), full);
        EXPECT_TRUE(ps.parse("").rows.empty());
        // One mebibyte of '<' with no closing '>' must end without rows.
        EXPECT_TRUE(ps.parse(std::string(1 << 20, '<')).rows.empty());
        // Script text is only scanned as text. A lone cell with an out-of-range entity gives no
        // row.
        EXPECT_TRUE(ps.parse("<script>while(1){}</script><tr><td>&#xFFFFFFFF;&amp;&lt;</td></tr>").rows.empty());
        // Huge: many copies of the rows read in one pass.
        std::string big;
        // 200 copies in one string must give at least the rows of one copy.
        for (int i = 0; i < 200; ++i) big += ps.good;
        EXPECT_GE(ps.parse(big).rows.size(), full);
        // Random bytes inside the page do not break it.
        std::string noisy = ps.good;
        // From byte 13 onward, every 97th byte is replaced by one of '<', '>', '"', '&' or NUL,
        // chosen by position; the literal's fifth character is the embedded '\0'. Noise may split
        // a row in two, so one extra row is allowed.
        for (std::size_t i = 13; i < noisy.size(); i += 97) noisy[i] = "<>\"&\0"[i % 5];
        EXPECT_LE(ps.parse(noisy).rows.size(), full + 1);
    }
}

// File counts clamp to 0..1000000000, "nan" gives 1, and "3.9" truncates to 3. Completion clamps
// to 0..100, and "nan" gives 0.
TEST(SitePages, HugeOrBrokenNumbersStayInRange) {
    // Numbers a site might send in the count and completion cells.
    struct Case {
        const char* files;
        const char* completion;
        int wantFiles;
        float wantCompletion;
    } cases[] = {
        {"1e300", "99.5", 1000000000, 99.5f}, {"-1e300", "1e300", 0, 100.0f}, {"12", "-5", 12, 0.0f},
        {"nan", "nan", 1, 0.0f},               {"3.9", "100", 3, 100.0f},
    };
    for (const auto& c : cases) {
        std::string page = newzleechPage({kRows[1]}, 1, "http://nl");
        // 11 and 13 are the lengths of "<td>12</td>" and "<td>99.5</td>". The built page must hold
        // both cells, or find gives npos and replace throws.
        page.replace(page.find("<td>12</td>"), 11, std::string("<td>") + c.files + "</td>");
        page.replace(page.find("<td>99.5</td>"), 13, std::string("<td>") + c.completion + "</td>");
        const SitePage p = parseNewzleechPage(page, "http://nl", "g");
        ASSERT_EQ(p.rows.size(), 1u) << c.files;
        EXPECT_EQ(p.rows[0].files, c.wantFiles) << c.files;
        EXPECT_FLOAT_EQ(p.rows[0].completion, c.wantCompletion) << c.completion;
    }
}

TEST(SitePages, BnlSizeColumnShowsASizeNotTheByteCount) {
    const SitePage p = parseBnlPage(bnlPage(kRows, 1));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0].size, 123456789);
    // The size column's text is FormatSize's output for the byte count, not the raw number.
    EXPECT_EQ(p.rows[0].sizeText, FormatSize(123456789, 0));
    EXPECT_NE(p.rows[0].sizeText, "123456789");
}

TEST(SitePages, YabseUpperCaseUnitsAndCountsAnywhereInTheDetails) {
    std::string page = yabsePage({kRows[1]}, 1);
    // 34 is the length of the replaced text. The new details put the size first, in upper-case
    // "MB", and the file count last, so each value must be found by its unit rather than its
    // place.
    page.replace(page.find("- 3 files - 95/100 parts - 12.5 mb"), 34, "- 350.21 MB - 95/100 parts - 7 Files");
    const SitePage p = parseYabsePage(page);
    ASSERT_EQ(p.rows.size(), 1u);
    // 350.21 × 1048576 is rounded to the nearest byte.
    EXPECT_EQ(p.rows[0].size, std::llround(350.21 * 1024 * 1024));
    EXPECT_EQ(p.rows[0].sizeText, "350.21 MB");
    EXPECT_EQ(p.rows[0].files, 7);
}

TEST(SiteText, EntityRunsWithoutSemicolonsDecodeAsText) {
    // 100000 ampersands with no semicolon must come back unchanged.
    const std::string ampersands(100000, '&');
    EXPECT_EQ(htmlDecode(ampersands), ampersands);
    // "&amp" followed by 50 letters before ';' is not a known entity and stays as text.
    EXPECT_EQ(htmlDecode("&amp" + std::string(50, 'x') + ";"), "&amp" + std::string(50, 'x') + ";");
    // A doubled '&' keeps the first one as text. &#x10FFFF; and &#1114111; name the same code
    // point, the highest Unicode allows, and both decode.
    EXPECT_EQ(htmlDecode("&&amp;&#x10FFFF;&#1114111;"), "&&\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF");
}

}  // namespace
