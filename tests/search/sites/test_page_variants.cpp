// Every site's page parser on the same page written in the ways real pages
// differ: line breaks and indentation between tags, attributes in another
// order, tags and units in either case, a leading check-box cell, nested tags
// in a cell, numeric entities, closing tags after the "no records" line. Each
// variant must give the rows of the plain page.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "SitePages.h"
#include "base/Strings.h"
#include "search/sites/BinsearchPage.h"
#include "search/sites/BnlPage.h"
#include "search/sites/NewzleechPage.h"
#include "search/sites/NzbIndexPage.h"
#include "search/sites/YabsePage.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// Root address given to both the Newzleech page builder and its parser, so the links the parser
// makes absolute begin with it.
const std::string kRoot = "http://nl.example";

// Two rows written into every site's page. The first subject holds named entities, so decoding is
// compared across variants. The second row has an empty NFO link, which covers a row without one.
const std::vector<PageRow> kRows = {
    {"111", "Movie &amp; More &quot;film.nfo&quot; yEnc", "me@x.org", "alt.binaries.test", "/viewnfo.php?id=111"},
    {"222", "Second post - &quot;b.rar&quot;", "you@x.org", "alt.binaries.other", ""},
};

// One site under test: a builder that writes a whole page for given rows, and a parser for that
// page. Both are bound in lambdas, so each entry fixes its own extra arguments such as group,
// root, page count or markers.
struct Site {
    const char* name;
    std::function<std::string(const std::vector<PageRow>&)> page;
    std::function<SitePage(std::string_view)> parse;
};

// Marker set that parseBinsearchSearch needs for the aEton page.
// NoRecordsLineWithItsClosingTagsIsNoRow uses the same set, so both tests read the page with the
// same markers.
const BinsearchMarkers kAeton{"<h3>Suchergebnis</h3>", "Keine Eintraege", "Eintraege"};

// Built once on first call as a function-local static and returned by reference. Each entry pairs
// builder flags with the parser arguments that page needs. For example, the browse page is built
// for "alt.binaries.test" and parsed with that same group.
const std::vector<Site>& sites() {
    static const std::vector<Site> s = {
        {"Binsearch", [](const auto& rows) { return binsearchSearchPage(rows, true, true); },
         [](std::string_view p) { return parseBinsearchSearch(p); }},
        {"Binsearch browse", [](const auto& rows) { return binsearchBrowsePage(rows, "alt.binaries.test", "a1", "b2"); },
         [](std::string_view p) { return parseBinsearchBrowse(p, "alt.binaries.test"); }},
        {"aEton", [](const auto& rows) { return binsearchSearchPage(rows, false, true, true); },
         [](std::string_view p) { return parseBinsearchSearch(p, kAeton); }},
        {"Newzleech", [](const auto& rows) { return newzleechPage(rows, 3, kRoot); },
         [](std::string_view p) { return parseNewzleechPage(p, kRoot, "alt.binaries.test"); }},
        {"BNL", [](const auto& rows) { return bnlPage(rows, 2); }, [](std::string_view p) { return parseBnlPage(p); }},
        {"NZBIndex", [](const auto& rows) { return nzbIndexPage(rows, 2, true); },
         [](std::string_view p) { return parseNzbIndexPage(p); }},
        {"Yabse", [](const auto& rows) { return yabsePage(rows, 41); }, [](std::string_view p) { return parseYabsePage(p); }},
    };
    return s;
}

// Replaces every match using ECMAScript syntax, so "$1" in with refers to the first capture group.
// The pattern is compiled anew on each call.
std::string regexReplace(const std::string& page, const char* pattern, const char* with) {
    return std::regex_replace(page, std::regex(pattern), with);
}

// Upper-cases only tag names. After '<', letters are upper-cased until the first character that is
// neither a letter nor '/', so "</td class" becomes "</TD class". Attribute names and text stay as
// they are.
std::string upperTagNames(const std::string& page) {
    std::string out;
    bool inName = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (c == '<') {
            inName = true;
        } else if (inName && c != '/') {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                // Clearing bit 0x20 turns an ASCII lower-case letter into upper case and leaves an
                // upper-case letter unchanged.
                out += static_cast<char>(c & ~0x20);
                continue;
            }
            inName = false;
        }
        out += c;
    }
    return out;
}

// Flips the case of each size unit that follows a digit, allowing whitespace or &nbsp; in between.
// For example, "12.5 mb" becomes "12.5 MB" and "1.50 GB" becomes "1.50 gb". Text between matches
// is copied unchanged.
std::string swapUnitCase(const std::string& page) {
    std::string out = page;
    // The trailing \b stops a unit from matching the start of a longer word, so "MBit" is left
    // alone.
    const std::regex unit(R"((\d(?:\s|&nbsp;)*)(GB|MB|KB|gb|mb|kb)\b)");
    std::string result;
    auto it = std::sregex_iterator(out.begin(), out.end(), unit);
    std::size_t last = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        result += out.substr(last, static_cast<std::size_t>(m.position(0)) - last);
        std::string u = m[2].str();
        // XOR with 0x20 swaps the case of each ASCII letter; the pattern only admits units that
        // are all upper or all lower case.
        for (char& c : u) c = static_cast<char>(c ^ 0x20);
        result += m[1].str() + u;
        // last marks where the previous match ended, so the text after the final unit is appended
        // once the loop is done.
        last = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    return result + out.substr(last);
}

// One way of rewriting a page. page changes the finished page text, and row changes each row
// before the page is built. The default row function returns the row as given.
struct Variant {
    const char* name;
    std::function<std::string(const std::string&)> page;  // applied to the built page
    std::function<PageRow(PageRow)> row = [](PageRow r) { return r; };
};

const std::vector<Variant>& variants() {
    // The line-break variant turns every "><" into CR LF, a tab and spaces. The attribute variant
    // swaps the first two quoted attributes of each tag that has at least two, so <a href="x"
    // class="y"> becomes <a class="y" href="x">. A variant whose pattern is absent from a page
    // leaves that page unchanged.
    static const std::vector<Variant> v = {
        {"line breaks and indentation", [](const std::string& p) { return regexReplace(p, "><", ">\r\n\t    <"); }},
        {"attributes in another order",
         [](const std::string& p) { return regexReplace(p, R"re(<(\w+) (\w+)="([^"]*)" (\w+)="([^"]*)")re", R"re(<$1 $4="$5" $2="$3")re"); }},
        {"upper-case tags", upperTagNames},
        {"units in the other case", swapUnitCase},
        {"a leading check-box cell",
         [](const std::string& p) {
             // Inserts a check-box cell at the start of each row opened with class "content1", so
             // the parser must skip a cell before the columns it reads.
             return regexReplace(p, R"(<tr class="content1">)",
                                 R"(<tr class="content1"><td class="check"><input type="checkbox" name="binary[]" value="x"></td>)");
         }},
        {"nested tags in a cell",
         [](const std::string& p) {
             // Puts a highlight span holding a bold word before the text of each "d" span and each
             // size-1 font. It then wraps the text of each "?p=" link in <b>, so cell text must be
             // read past nested tags.
             std::string out = regexReplace(p, R"(<span class="d">)", R"(<span class="d"><span class="hl"><b>new</b></span> )");
             out = regexReplace(out, R"(<font size="1">)", R"(<font size="1"><span class="hl"><b>*</b></span> )");
             return regexReplace(out, R"re((<a href="\?p=[^"]*">)([^<]*)</a>)re", "$1<b>$2</b></a>");
         }},
        {"numeric entities", [](const std::string& p) { return p; },
         [](PageRow r) {
             // Writes the subject's &amp; and &quot; as &#38; and &#x22; before the page is built.
             // The parser must then decode decimal and hex numeric entities to the same text as
             // the named ones.
             r.subject = std::regex_replace(std::regex_replace(r.subject, std::regex("&amp;"), "&#38;"), std::regex("&quot;"), "&#x22;");
             return r;
         }},
    };
    return v;
}

// Applies the variant's row rewrite to a copy of each row, keeping their order.
std::vector<PageRow> applyRows(const Variant& v, const std::vector<PageRow>& rows) {
    std::vector<PageRow> out;
    for (const PageRow& r : rows) out.push_back(v.row(r));
    return out;
}

// If the ASSERT_EQ on the row count fails, it returns only from this helper, so the loop never
// indexes past got.rows.
void expectSameRows(const SitePage& want, const SitePage& got, const std::string& what) {
    ASSERT_EQ(got.rows.size(), want.rows.size()) << what;
    EXPECT_FALSE(got.parseError) << what;
    for (std::size_t i = 0; i < want.rows.size(); ++i) {
        const SiteRow& a = want.rows[i];
        const SiteRow& b = got.rows[i];
        const std::string at = what + ", row " + std::to_string(i);
        EXPECT_EQ(b.postId, a.postId) << at;
        EXPECT_EQ(b.subject, a.subject) << at;
        // Size text is compared without regard to case because the unit variant flips the unit's
        // case. The byte count in size must still match exactly.
        EXPECT_TRUE(equalsNoCase(b.sizeText, a.sizeText)) << at << ": " << b.sizeText << " vs " << a.sizeText;
        EXPECT_EQ(b.size, a.size) << at;
        EXPECT_EQ(b.files, a.files) << at;
        EXPECT_EQ(b.ageText, a.ageText) << at;
        EXPECT_EQ(b.ageKey, a.ageKey) << at;
        EXPECT_EQ(b.group, a.group) << at;
        EXPECT_FLOAT_EQ(b.completion, a.completion) << at;
        EXPECT_EQ(b.incomplete, a.incomplete) << at;
        EXPECT_EQ(b.poster, a.poster) << at;
        EXPECT_EQ(b.nfoLink, a.nfoLink) << at;
    }
}

// For each site, the parse of the plain page is the reference. Each variant is compared with it
// rather than with kRows, because the parsers decode entities and derive fields.
TEST(PageVariants, EveryVariantGivesThePlainRows) {
    for (const Site& site : sites()) {
        const SitePage plain = site.parse(site.page(kRows));
        ASSERT_EQ(plain.rows.size(), kRows.size()) << site.name;
        ASSERT_FALSE(plain.parseError) << site.name;
        for (const Variant& v : variants()) {
            // Order matters: the rows are rewritten first, the page is built from them, and only
            // then is the page text rewritten.
            const std::string page = v.page(site.page(applyRows(v, kRows)));
            expectSameRows(plain, site.parse(page), std::string(site.name) + ", " + v.name);
        }
    }
}

TEST(PageVariants, PlainRowsHoldWhatThePageSays) {
    // The plain rows the table compares with are right in the first place.
    const SitePage bs = parseBinsearchSearch(binsearchSearchPage(kRows, false, false));
    ASSERT_EQ(bs.rows.size(), 2u);
    EXPECT_EQ(bs.rows[0].files, 13);
    EXPECT_EQ(bs.rows[0].nfoLink, "/viewnfo.php?id=111");
    EXPECT_EQ(bs.rows[0].group, "alt.binaries.test");
    const SitePage ya = parseYabsePage(yabsePage(kRows, 2));
    ASSERT_EQ(ya.rows.size(), 2u);
    EXPECT_EQ(ya.rows[0].files, 3);
    EXPECT_EQ(ya.rows[0].size, 13107200);
    const SitePage nl = parseNewzleechPage(newzleechPage(kRows, 1, kRoot), kRoot, "g");
    ASSERT_EQ(nl.rows.size(), 2u);
    // Newzleech decodes &amp; and &quot; in the subject to plain characters.
    EXPECT_EQ(nl.rows[0].subject, "Movie & More \"film.nfo\" yEnc");
    EXPECT_EQ(nl.rows[0].files, 12);
}

// Each Binsearch-style page with no rows gets its no-records line followed by closing tags in
// three spellings: plain, broken over lines, and upper case. Neither that page nor any variant of
// it may yield a row.
TEST(PageVariants, NoRecordsLineWithItsClosingTagsIsNoRow) {
    struct Case {
        const char* name;
        std::string page;
        BinsearchMarkers markers;
    } cases[] = {
        {"Binsearch", binsearchSearchPage({}, false, false), BinsearchMarkers{}},
        {"aEton", binsearchSearchPage({}, false, false, true), kAeton},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(parseBinsearchSearch(c.page, c.markers).rows.empty()) << c.name;
        for (const char* tail : {"</td></tr>", "</td>\n  </tr>\n", "</TD></TR>"}) {
            const std::string marker(c.markers.noRecords);
            std::string page = c.page;
            // Relies on the built page holding the no-records text. Without it, find gives npos
            // and replace throws std::out_of_range.
            page.replace(page.find(marker), marker.size(), marker + tail);
            EXPECT_TRUE(parseBinsearchSearch(page, c.markers).rows.empty()) << c.name << " + " << tail;
            for (const Variant& v : variants())
                EXPECT_TRUE(parseBinsearchSearch(v.page(page), c.markers).rows.empty()) << c.name << ", " << v.name;
        }
    }
}

}  // namespace
