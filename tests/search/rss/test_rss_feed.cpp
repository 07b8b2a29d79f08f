// RSS feeds: items with and without enclosures, entities, CDATA and broken
// feeds; the filter rules; the list file written and read back.
#include <gtest/gtest.h>

#include "base/BinaryFile.h"
#include "search/rss/RssFeed.h"
#include "support/TestSupport.h"

using namespace vexlo;

namespace {

// In the first item the enclosure follows the link; in the second it comes before it. The URL that
// appears last becomes the item's link.
TEST(RssFeed, ItemsLinksEntitiesAndCdata) {
    const char* feed =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>chan</title><link>http://chan</link>"
        "<item><title>Monk.S01E01 &amp; more</title><link>http://x/1</link>"
        "<enclosure url=\"http://x/1.nzb\" length=\"1\" type=\"application/x-nzb\"/>"
        "<description>&lt;b&gt;size&lt;/b&gt; 10  MB\n&amp;quot;q&amp;quot;</description></item>"
        "<item><enclosure url=\"http://x/2.nzb\"/><title>Second</title><link>http://x/2</link>"
        "<description><![CDATA[<p>Plain <i>text</i></p>  here]]></description></item>"
        "</channel></rss>";
    // The date argument is stamped on every item.
    const auto items = parseRssFeed(feed, 100.5);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Monk.S01E01 & more");
    EXPECT_EQ(items[0].link, "http://x/1.nzb");  // the enclosure came last
    // Trace of the first description: XML decoding gives "<b>size</b> 10  MB\n&quot;q&quot;". Tags
    // are stripped, entities decoded again, the double space collapsed and the newline dropped,
    // giving size 10 MB"q".
    EXPECT_EQ(items[0].description, "size 10 MB\"q\"");
    EXPECT_EQ(items[1].link, "http://x/2");      // the link came last
    // Inside CDATA the tags are stripped too, and "Plain text" plus "  here" collapses to single
    // spaces.
    EXPECT_EQ(items[1].description, "Plain text here");
    EXPECT_EQ(items[0].date, 100.5);
    // A reply that is not a feed, or is empty, gives no items.
    EXPECT_TRUE(parseRssFeed("<html><body>no feed</body></html>", 0).empty());
    EXPECT_TRUE(parseRssFeed("", 0).empty());
    // Broken: cut inside the second item keeps the first whole.
    const std::string cut = std::string(feed).substr(0, std::string(feed).find("<title>Second") + 9);
    const auto partial = parseRssFeed(cut, 0);
    // ASSERT_GE lets the partial second item be either kept or dropped.
    ASSERT_GE(partial.size(), 1u);
    EXPECT_EQ(partial[0].link, "http://x/1.nzb");
}

TEST(RssFeed, FilterRulesLastMatchWins) {
    // These rules cover a ";" comment line, spaces around fields, a trailing "; ..." comment, a
    // lowercase action letter, third and fourth fields for the download and unrar folders, and an
    // empty action that does not accept.
    const char* rules = "; comment line\n monk* | A \n*hdtv* | D ; no hdtv\n24.* | a | /dl/24 | /un/24\nnoaction*|\n";
    // The name matches monk* and then *hdtv*; the later deny decides.
    EXPECT_FALSE(rssFilter(rules, "monk.s01e01.hdtv").accepted);
    EXPECT_TRUE(rssFilter(rules, "monk.s01e01.dvdrip").accepted);
    const RssVerdict v = rssFilter(rules, "24.s05e01");
    EXPECT_TRUE(v.accepted);
    EXPECT_EQ(v.downloadFolder, "/dl/24");
    EXPECT_EQ(v.unrarFolder, "/un/24");
    EXPECT_FALSE(rssFilter(rules, "noaction.x").accepted);
    EXPECT_FALSE(rssFilter(rules, "unmatched").accepted);
    EXPECT_FALSE(rssFilter("", "anything").accepted);
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {{"a*c", "abbbc", true}, {"a?c", "abc", true},  {"a?c", "ac", false},   {"[ab]x", "bx", true},
                 {"[^ab]x", "bx", false}, {"[^ab]x", "cx", true}, {"*", "", true},    {"a*b*c", "aXbYc", true},
                 {"a*b*c", "aXbY", false}, {"x[", "x[", true},  {"**a", "ba", true}};
    // From the cases: * matches any run, ? exactly one character, [ab] a set, [^ab] its
    // complement, "**" acts as one star, and an unclosed "[" matches itself.
    for (const auto& c : cases) EXPECT_EQ(rssWildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
    // Many stars on a long name stay fast.
    EXPECT_FALSE(rssWildcardMatch("*a*a*a*a*a*a*a*b", std::string(5000, 'a')));
}

TEST(RssFeed, ListFileRoundTripAndHandMadeFiles) {
    test::TempDir dir;
    std::vector<RssItem> items = {{"one", "d1", 45000.25, "http://a", true, false}, {"two", "", 45001.0, "http://b", false, true}};
    // After a save no .tmp file is left behind.
    ASSERT_TRUE(saveRssTree(dir / "rsstree.vex", items));
    EXPECT_FALSE(std::filesystem::exists(dir / "rsstree.vex.tmp"));
    const auto back = loadRssTree(dir / "rsstree.vex");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "one");
    EXPECT_EQ(back[0].date, 45000.25);
    EXPECT_TRUE(back[0].accepted);
    EXPECT_TRUE(back[1].denied);
    EXPECT_EQ(back[1].link, "http://b");

    // Hand-made, in the documented layout, with and without the header.
    AtomicFileWriter w;
    ASSERT_TRUE(w.open(dir / "hand.vex"));
    w.text("Ver");
    w.u8(1);
    w.i32(4);
    w.text("name");
    w.i32(0);
    w.f64(40000.5);
    w.i32(3);
    w.text("url");
    w.u8(0);
    w.u8(1);
    ASSERT_TRUE(w.commit());
    const auto hand = loadRssTree(dir / "hand.vex");
    ASSERT_EQ(hand.size(), 1u);
    EXPECT_EQ(hand[0].name, "name");
    EXPECT_EQ(hand[0].link, "url");
    EXPECT_TRUE(hand[0].denied);
    const std::string bytes = test::readFile(dir / "hand.vex");
    // The same bytes without the first four (the header, per the comment above) still load one
    // item.
    test::writeFile(dir / "old.vex", bytes.substr(4));
    ASSERT_EQ(loadRssTree(dir / "old.vex").size(), 1u);
    // A cut or damaged file gives an empty list.
    test::writeFile(dir / "cut.vex", bytes.substr(0, bytes.size() - 3));
    EXPECT_TRUE(loadRssTree(dir / "cut.vex").empty());
    test::writeFile(dir / "huge.vex", std::string("Ver\x01\xff\xff\xff\x7f", 8));
    EXPECT_TRUE(loadRssTree(dir / "huge.vex").empty());
    EXPECT_TRUE(loadRssTree(dir / "missing.vex").empty());
}

TEST(RssFeed, NestedAndEmptyItemsAreSkippedAndAFeedIsCapped) {
    std::string nested = "<rss><channel>";
    for (int i = 0; i < 100000; ++i) nested += "<item>";
    nested += "<title>deep</title><link>http://x/deep.nzb</link>";
    for (int i = 0; i < 100000; ++i) nested += "</item>";
    nested += "</channel></rss>";
    // The title and link sit inside 100000 nested item tags, and exactly one item comes back.
    const std::vector<RssItem> deep = parseRssFeed(nested, 45000.0);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0].name, "deep");

    const std::vector<RssItem> mixed = parseRssFeed(
        "<rss><channel><item><description>only text</description></item>\n"
        "<item><title>  </title></item><item><link>http://x/a.nzb</link></item>\n"
        "<item><title>B</title></item></channel></rss>",
        45000.0);
    // An item is kept when it has a non-blank title or a link. The description-only item and the
    // blank-title item are skipped.
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].link, "http://x/a.nzb");
    EXPECT_EQ(mixed[1].name, "B");

    std::string many = "<rss><channel>";
    for (std::size_t i = 0; i < kRssMaxItems + 50; ++i) many += "<item><title>t" + std::to_string(i) + "</title></item>";
    many += "</channel></rss>";
    const std::vector<RssItem> capped = parseRssFeed(many, 45000.0);
    // Only the first kRssMaxItems items are kept, so the last one is t<kRssMaxItems-1>.
    ASSERT_EQ(capped.size(), kRssMaxItems);
    EXPECT_EQ(capped.back().name, "t" + std::to_string(kRssMaxItems - 1));
}

}  // namespace
