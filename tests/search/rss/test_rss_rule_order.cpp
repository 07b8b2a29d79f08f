// RSS filter rules in every order (the last matching line decides, no match
// denies) and feeds that list an item, a title or a link more than once.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "base/Strings.h"
#include "config/Options.h"
#include "search/rss/RssFeed.h"
#include "search/rss/RssWatch.h"

using namespace vexlo;

namespace {

// A rule line, whether it accepts, and its expected download folder.
struct Rule {
    const char* line;
    bool accepts;
    const char* folder;  // download folder of an accepting rule
};

// The rules, and for each item name which rules match it (by hand, not by the matcher).
const Rule kRules[] = {
    {"monk* | A | /dl/monk", true, "/dl/monk"},
    {"*hdtv* | D", false, ""},
    {"*s01e02* | a | /dl/second", true, "/dl/second"},
    {"  *720P*   |   d  ", false, ""},
    {"; monk* | D  (a comment line)", false, ""},
    {"other.[12]* | A", true, ""},
};
// The matching list is worked out by hand. Rule 3's uppercase 720P still matches the lowercased
// names, and rule 4 is a comment that matches nothing.
struct Item {
    const char* name;
    std::vector<int> matching;  // indexes into kRules
};
const Item kItems[] = {
    {"Monk.S01E01.HDTV", {0, 1}},
    {"Monk.S01E02.HDTV.720p", {0, 1, 2, 3}},
    {"Monk.S01E03.DVDRip", {0}},
    {"Other.2007.720p", {3, 5}},
    {"Other.S01E02", {2}},
    {"Unrelated", {}},
};

// Six rules give 6! = 720 orders, each joined with CRLF.
TEST(RssRuleOrder, EveryOrderOfTheRulesTheLastMatchDecides) {
    std::vector<int> order(std::size(kRules));
    std::iota(order.begin(), order.end(), 0);
    int orders = 0;
    do {
        std::string rules;
        for (int i : order) rules += std::string(kRules[i].line) + "\r\n";
        for (const Item& item : kItems) {
            // After the loop, decider is the last rule in this order that matches the item, or -1
            // if none does.
            int decider = -1;
            for (int i : order)
                if (std::find(item.matching.begin(), item.matching.end(), i) != item.matching.end()) decider = i;
            const RssVerdict v = rssFilter(rules, toLower(item.name));
            SCOPED_TRACE(std::string(item.name) + " with rules\n" + rules);
            // Accepted only when some rule matches and the last matching one accepts. "Unrelated"
            // is always denied.
            ASSERT_EQ(v.accepted, decider >= 0 && kRules[decider].accepts);
            // The folder is the deciding rule's; it is empty when denied, and also for
            // "other.[12]* | A", which has none.
            EXPECT_EQ(v.downloadFolder, v.accepted ? kRules[decider].folder : "");
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 720);
}

TEST(RssRuleOrder, RepeatedRulesDecideAsOne) {
    // The same rule twice, and an accept and a deny of one pattern in both orders.
    const std::pair<const char*, bool> cases[] = {
        {"monk* | A\nmonk* | A\n", true},
        {"monk* | D\nmonk* | D\n", false},
        {"monk* | A\nmonk* | D\n", false},
        {"monk* | D\nmonk* | A\n", true},
        {"monk* | A\nmonk* | D\nmonk* | A\n", true},
        {"monk* | D\nmonk* | A\nmonk* | D\n", false},
        {"monk* | A\n*monk* | D\n", false},
        {"*monk* | D\nmonk* | A\n", true},
    };
    // monk* and *monk* both match "monk.s01e01", and repeats never add weight: the last matching
    // line alone decides.
    for (const auto& [rules, accepted] : cases) EXPECT_EQ(rssFilter(rules, "monk.s01e01").accepted, accepted) << rules;
}

std::string feedXml(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">\n  <channel>\n    <title>t</title>\n";
    for (const auto& [title, link] : items)
        xml += "    <item>\n      <title>" + title + "</title>\n      <link>" + link + "</link>\n    </item>\n";
    return xml + "  </channel>\n</rss>\n";
}

// RssWatch is driven directly with parsed feeds and no network. A title already listed is not
// queued again, not even under a new link or in a later refresh. Two titles with one link are
// queued twice.
TEST(RssRuleOrder, RepeatedItemsTitlesAndLinksAreQueuedOnce) {
    TOptions options;
    const char* rules = "monk* | A\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> first, second;
        std::vector<std::string> queued;  // links, in order
    };
    const std::vector<Case> cases = {
        {"one item twice", {{"Monk.1", "http://x/1"}, {"Monk.1", "http://x/1"}}, {}, {"http://x/1"}},
        {"one title, two links", {{"Monk.1", "http://x/1"}, {"Monk.1", "http://x/1b"}}, {}, {"http://x/1"}},
        {"the twin apart", {{"Monk.1", "http://x/1"}, {"Other", "http://x/o"}, {"Monk.1", "http://x/1"}}, {}, {"http://x/1"}},
        {"three times with others between",
         {{"Monk.1", "http://x/1"}, {"Monk.2", "http://x/2"}, {"Monk.1", "http://x/1"}, {"Monk.2", "http://x/2"},
          {"Monk.1", "http://x/1"}},
         {},
         {"http://x/1", "http://x/2"}},
        {"again in the next refresh", {{"Monk.1", "http://x/1"}}, {{"Monk.2", "http://x/2"}, {"Monk.1", "http://x/1"}},
         {"http://x/1", "http://x/2"}},
        {"twice in the next refresh", {{"Other", "http://x/o"}}, {{"Monk.3", "http://x/3"}, {"Monk.3", "http://x/3"}},
         {"http://x/3"}},
        {"two titles, one link", {{"Monk.1", "http://x/1"}, {"Monk.1.repost", "http://x/1"}}, {},
         {"http://x/1", "http://x/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh watch that is switched on.
        RssWatch w(options);
        w.switchOn(10);
        w.applyTimerRefresh(parseRssFeed(feedXml(c.first), 0), rules, false);
        if (!c.second.empty()) w.applyTimerRefresh(parseRssFeed(feedXml(c.second), 0), rules, false);
        std::vector<std::string> links;
        for (const auto& d : w.autoDownloads()) links.push_back(d.link);
        EXPECT_EQ(links, c.queued);
        // Every title is listed once.
        std::vector<std::string> names;
        for (const auto& i : w.items()) names.push_back(i.name);
        std::vector<std::string> unique = names;
        std::sort(unique.begin(), unique.end());
        // std::unique returns end only when no two sorted names are equal.
        EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "a title listed twice";
    }
}

}  // namespace
