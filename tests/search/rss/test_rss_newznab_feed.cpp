// An indexer's Newznab RSS feed in the RSS runtime: items with newznab:attr
// elements and enclosure links holding the API key; the NZB is fetched with
// the key, and no log line (refresh, failures) ever shows it.
#include <gtest/gtest.h>

#include "HttpFixture.h"
#include "QtLoop.h"
#include "base/Log.h"
#include "config/Options.h"
#include "search/rss/RssClient.h"
#include "support/TestSupport.h"

namespace vexlo {
namespace {

using namespace std::chrono_literals;

// The key is searched for in the log at the end, so it must not appear in any other text.
constexpr const char* kKey = "f33dK3y0123456789";

struct RssNewznabFeed : ::testing::Test {
    static void SetUpTestSuite() { test::ensureQtApp(); }
    test::TempDir dir;
    TOptions o;
    std::vector<ImportRequest> imports;
    bool failNzb = false;
    // /rss returns a one-item Newznab feed whose link and enclosure both carry the key as r. Any
    // other path is an NZB, answered 500 while failNzb is set.
    test::HttpFixture http{[this](const test::FixtureRequest& r) {
        test::FixtureReply reply;
        if (r.path().startsWith("/rss")) {
            // In the XML the & is written as &amp;. Parsing turns it back into a plain & (see the
            // path checked later).
            const QByteArray link = root() + "/getnzb/abc123.nzb?i=7&amp;r=" + kKey;
            reply.body = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                         "<rss version=\"2.0\" xmlns:newznab=\"http://www.newznab.com/DTD/2010/feeds/attributes/\">\n"
                         "<channel>\n  <title>Indexer</title>\n  <item>\n    <title>Show.S02E05.1080p.WEB</title>\n"
                         "    <guid isPermaLink=\"true\">https://indexer.example/details/abc123</guid>\n"
                         "    <link>" + link + "</link>\n    <category>TV &gt; HD</category>\n"
                         "    <enclosure url=\"" + link + "\" length=\"1234567\" type=\"application/x-nzb\" />\n"
                         "    <newznab:attr name=\"category\" value=\"5040\" />\n"
                         "    <newznab:attr name=\"size\" value=\"1234567\" />\n  </item>\n</channel>\n</rss>\n";
        } else if (failNzb) {
            reply.status = 500;
        } else {
            reply.body = "<nzb>" + r.path() + "</nzb>";
        }
        return reply;
    }};
    std::unique_ptr<RssClient> rss;

    void SetUp() override {
        LogQueue::instance().takeAll();
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        rss = std::make_unique<RssClient>(o, dir / "misc", dir / "fallback");
        rss->setImportSink([this](const ImportRequest& r) { imports.push_back(r); });
    }
    QByteArray root() const { return http.root(); }
    void settle() { ASSERT_TRUE(test::spinUntil([&] { return !rss->busy(); }, 10s)); }
    static std::string logText() {
        std::string lines;
        for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
        return lines;
    }
};

TEST_F(RssNewznabFeed, FetchesTheEnclosureWithTheKeyAndNeverLogsIt) {
    rss->setRules("show* | A\n");
    // The feed address itself carries the key too.
    const std::string feed = (root() + "/rss?t=5040&dl=1&i=7&r=" + kKey).toStdString();
    ASSERT_TRUE(rss->switchTimerOn(feed, 10));
    settle();
    ASSERT_EQ(rss->items().size(), 1u);
    EXPECT_EQ(rss->items()[0].name, "Show.S02E05.1080p.WEB");
    EXPECT_TRUE(rss->items()[0].accepted);

    // This fetch fails and is logged; the entry stays queued and is fetched again on the next
    // tick.
    failNzb = true;
    rss->minuteTick();
    settle();
    EXPECT_TRUE(imports.empty());
    failNzb = false;
    rss->minuteTick();
    settle();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].name, "Show.S02E05.1080p.WEB");
    // The NZB request kept the key and a plain &.
    EXPECT_EQ(http.requests.back().path(), QByteArray("/getnzb/abc123.nzb?i=7&r=") + kKey);

    rss->switchTimerOff();
    EXPECT_FALSE(rss->refresh("ftp://indexer.example/rss?r=" + std::string(kKey)));
    const std::string log = logText();
    // In logged addresses the i and r values appear as ***. This holds for the refresh line, the
    // non-HTTP refusal, and the failed fetch, which is logged with its address up to i=.
    EXPECT_NE(log.find("Refreshing " + (root() + "/rss?t=5040&dl=1&i=***&r=***").toStdString()), std::string::npos) << log;
    EXPECT_NE(log.find("Not an HTTP address: ftp://indexer.example/rss?r=***"), std::string::npos) << log;
    EXPECT_NE(log.find("Request failed: Error transferring"), std::string::npos) << "the failed NZB fetch is logged";
    EXPECT_NE(log.find("(" + (root() + "/getnzb/abc123.nzb?i=").toStdString()), std::string::npos)
        << "with the address asked";
    // The key appears nowhere in the log.
    EXPECT_EQ(log.find(kKey), std::string::npos) << log;
}

}  // namespace
}  // namespace vexlo
