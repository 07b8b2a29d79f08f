// Reading Newznab replies: result pages with their attributes, paging and
// either case of tags; capabilities; the error element; sizes and ages.
#include <gtest/gtest.h>

#include "NewznabServer.h"
#include "search/newznab/NewznabPage.h"
#include "search/newznab/NewznabUrls.h"
#include "search/RedactedUrl.h"

using namespace vexlo;

// This is the fixture's first page, 4 of 25 results. now is read from the clock because ages are
// measured from it.
TEST(NewznabPage, ReadsItemsWithTheirAttributesInEitherCase) {
    const std::int64_t now = std::time(nullptr);
    const NewznabPage page = parseNewznabResults(test::newznabResultsPage(0, 4, 25), now);
    ASSERT_TRUE(page.isRss);
    EXPECT_EQ(page.error.code, 0);
    EXPECT_EQ(page.offset, 0);
    EXPECT_EQ(page.total, 25);
    ASSERT_EQ(page.rows.size(), 4u) << "the third item is written in upper case and still read";
    const NewznabRow& r = page.rows[2];
    EXPECT_EQ(r.title, "Show.S01E3.720p & more");
    // 734003202 bytes is 700 * 1048576 + 2, so sizeText uses 1024-based megabytes with one
    // decimal.
    EXPECT_EQ(r.size, 734003202) << "the size attribute wins over the enclosure length";
    EXPECT_EQ(r.sizeText, "700.0 MB");
    EXPECT_EQ(r.categoryIds, "5000,5040");
    EXPECT_EQ(r.category, "TV > HD");
    EXPECT_EQ(r.grabs, 20);
    EXPECT_EQ(r.poster, "poster3@example.org");
    EXPECT_EQ(r.group, "alt.binaries.test");
    EXPECT_EQ(r.id, "guid3");
    EXPECT_NE(r.nzbUrl.find("t=get&id=guid3"), std::string::npos) << "entities in the enclosure address are decoded";
    EXPECT_EQ(r.ageText, "3d") << "the age comes from usenetdate, not pubDate";
    // ageKey counts minutes: three days are 4320, with 2 minutes of slack for the clock.
    EXPECT_NEAR(r.ageKey, 3 * 1440, 2);
}

// Without newznab attributes the size comes from the enclosure length, the id from a guid that is
// no address, and the age from pubDate.
TEST(NewznabPage, ItemsWithoutAttributesFallBackToTheRssElements) {
    const char* xml =
        "<rss version=\"2.0\"><channel>\n"
        "<item><title><![CDATA[Film.2024.1080p]]></title><guid>abc123</guid>\n"
        "  <link>https://ix.example/getnzb/abc123.nzb</link>\n"
        "  <pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate>\n"
        "  <enclosure url=\"https://ix.example/getnzb/abc123.nzb?r=KEY\" length=\"2147483648\" type=\"application/x-nzb\" />\n"
        "</item>\n"
        "<item><title>no link, dropped</title></item>\n"
        "<item><title></title><link>https://ix.example/x.nzb</link></item>\n"
        "</channel></rss>";
    // This is exactly one day after the item's pubDate, hence the age text 1d.
    const std::int64_t jan2 = 1704189600;  // 2024-01-02 10:00 UTC
    const NewznabPage page = parseNewznabResults(xml, jan2);
    // Only the first item survives: the second has no link or enclosure, and the third has an
    // empty title.
    ASSERT_EQ(page.rows.size(), 1u);
    // A reply that states no total reads as -1.
    EXPECT_EQ(page.total, -1);
    EXPECT_EQ(page.rows[0].title, "Film.2024.1080p");
    // 2147483648 is 2 * 1073741824, beyond a 32-bit int, and it formats as 2.0 GB.
    EXPECT_EQ(page.rows[0].size, 2147483648);
    EXPECT_EQ(page.rows[0].sizeText, "2.0 GB");
    EXPECT_EQ(page.rows[0].id, "abc123") << "a guid that is no address is the id";
    EXPECT_EQ(page.rows[0].nzbUrl, "https://ix.example/getnzb/abc123.nzb?r=KEY") << "the enclosure wins over the link";
    EXPECT_EQ(page.rows[0].ageText, "1d");
}

// Every Newznab error code with its fixed text; only 500 and 501 count as a reached limit.
TEST(NewznabPage, ReadsErrorsOfEveryCode) {
    struct Case {
        int code;
        const char* text;
        bool limit;
    };
    const Case cases[] = {{100, "Incorrect user credentials", false}, {101, "Account suspended", false},
                          {102, "Insufficient privileges or not authorized", false}, {200, "Missing parameter", false},
                          {201, "Incorrect parameter", false}, {202, "No such function", false},
                          {203, "Function not available", false}, {500, "Request limit reached", true},
                          {501, "Download limit reached", true}, {910, "API disabled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string xml = test::newznabErrorReply(c.code, "described");
        // The same error document is recognised by the results reader, which yields no rows, and
        // by the caps reader.
        EXPECT_EQ(parseNewznabResults(xml, 0).error.code, c.code);
        EXPECT_TRUE(parseNewznabResults(xml, 0).rows.empty());
        EXPECT_EQ(parseNewznabCaps(xml).error.code, c.code);
        EXPECT_EQ(parseNewznabError(xml).description, "described");
        EXPECT_EQ(newznabErrorText(c.code), c.text);
        EXPECT_EQ(newznabLimitReached(c.code), c.limit);
    }
    EXPECT_EQ(parseNewznabError("<ERROR CODE=\"500\"/>").code, 500) << "either case";
    EXPECT_EQ(parseNewznabError("<error description=\"no code\"/>").code, 1) << "an error without a code is still one";
    // A results page carries no error element, so its code is 0.
    EXPECT_EQ(parseNewznabError(test::newznabResultsPage(0, 1, 1)).code, 0);
}

// The fixture's caps allow limits up to 10, default 10. They offer search and tv-search but not
// movie search, and list three categories.
TEST(NewznabPage, ReadsCapabilities) {
    const NewznabCaps caps = parseNewznabCaps(test::newznabCapsReply());
    EXPECT_TRUE(caps.read);
    EXPECT_EQ(caps.limitMax, 10);
    EXPECT_EQ(caps.limitDefault, 10);
    EXPECT_TRUE(caps.search);
    EXPECT_TRUE(caps.tvSearch);
    EXPECT_FALSE(caps.movieSearch);
    ASSERT_EQ(caps.categories.size(), 3u);
    EXPECT_EQ(caps.categories[1].id, "5040");
    EXPECT_EQ(caps.categories[1].name, "TV > HD");
    // A page that is no caps document leaves read false.
    EXPECT_FALSE(parseNewznabCaps("<html><body>not an indexer</body></html>").read);
}

// Query values are percent-encoded, with a space as %20, & as %26, = as %3D and a comma as %2C.
// The parameters follow a fixed order: t, q, cat, maxage, limit, offset, extended, apikey.
TEST(NewznabUrls, BuildEveryRequestWithItsParameters) {
    NewznabIndexer ix;
    // An address without a path gets /api appended, while one that already ends in /api is used as
    // given.
    ix.Url = "https://ix.example";
    ix.ApiKey = "k&y=1";
    ix.Categories = "5000";
    EXPECT_EQ(newznabCapsUrl(ix), "https://ix.example/api?t=caps&apikey=k%26y%3D1");
    NewznabQuery q;
    // Kind Tv becomes t=tvsearch. With no categories of its own, the query takes the indexer's
    // 5000.
    q.kind = NewznabQuery::Kind::Tv;
    q.text = "show & tell";
    q.maxAgeDays = 30;
    q.limit = 50;
    q.offset = 100;
    EXPECT_EQ(newznabSearchUrl(ix, q),
              "https://ix.example/api?t=tvsearch&q=show%20%26%20tell&cat=5000&maxage=30&limit=50&offset=100&extended=1&apikey=k%26y%3D1");
    q.kind = NewznabQuery::Kind::Movie;
    q.categories = "2000,2040";
    // A zero age, limit or offset is left out of the address, and the query's categories replace
    // the indexer's.
    q.maxAgeDays = q.limit = q.offset = 0;
    EXPECT_EQ(newznabSearchUrl(ix, q), "https://ix.example/api?t=movie&q=show%20%26%20tell&cat=2000%2C2040&extended=1&apikey=k%26y%3D1");
    ix.Url = "http://ix.example/newznab/api";
    EXPECT_EQ(newznabGetUrl(ix, "a b"), "http://ix.example/newznab/api?t=get&id=a%20b&apikey=k%26y%3D1");
    // Any scheme other than http or https, a missing scheme and an empty address all give an empty
    // URL.
    for (const char* bad : {"ftp://ix.example/api", "file:///etc/passwd", "ix.example/api", ""}) {
        ix.Url = bad;
        EXPECT_EQ(newznabCapsUrl(ix), "") << bad;
    }
}

// The values of apikey, i and r are masked, with names matched regardless of case and parameters
// split on & or ;. keyword is left alone because only whole names count, and text around the
// address is kept as it is.
TEST(RedactedUrl, HidesKeysInAddresses) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://ix.example/api?t=get&id=1&apikey=SECRET", "https://ix.example/api?t=get&id=1&apikey=***"},
        {"https://ix.example/rss?t=5000&dl=1&i=42&r=SECRET", "https://ix.example/rss?t=5000&dl=1&i=***&r=***"},
        {"http://x/feed?APIKEY=SECRET;q=a#top", "http://x/feed?APIKEY=***;q=a#top"},
        {"http://x/feed", "http://x/feed"},
        {"http://x/feed?keyword=a", "http://x/feed?keyword=a"},
        {"Error transferring http://x/api?t=get&apikey=SECRET - server replied: Internal Server Error",
         "Error transferring http://x/api?t=get&apikey=*** - server replied: Internal Server Error"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(redactedUrl(in), out) << in;
}
