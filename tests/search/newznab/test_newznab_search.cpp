// The Newznab client against loopback fixture indexers: caps once, merged
// rows of two indexers, paging by offset, t=get into the import under the
// release name, each error code in the status and the log, the daily stop
// after a limit, and replies that stall or are too large.
#include <gtest/gtest.h>

#include <fstream>

#include "NewznabServer.h"
#include "QtLoop.h"
#include "base/Log.h"
#include "config/Options.h"
#include "search/newznab/NewznabSearch.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The application must exist before the fixture indexers listen.
struct QtApp {
    QtApp() { ensureQtApp(); }
};

class NewznabClient : public ::testing::Test {
protected:
    // The log queue is drained first so logText() sees only lines from this test. NZBs and
    // downloads go under the temp directory.
    void SetUp() override {
        LogQueue::instance().takeAll();
        options.NZBDir = (dir / "nzb").string();
        options.DownloadDir = (dir / "dl").string();
    }
    // The indexer address is the fixture root plus /api. A key other than kNewznabKey makes the
    // fixture fail the caps request with code 100, as the wrong-key test shows.
    void addIndexer(const std::string& name, const HttpFixture& server, const std::string& key = kNewznabKey) {
        NewznabIndexer x;
        x.Name = name;
        x.Url = server.root().toStdString() + "/api";
        x.ApiKey = key;
        options.NewznabIndexers.push_back(x);
    }
    // Runs the Qt event loop until the search is idle. It returns false after 15 s, which the
    // tests turn into a failed assertion.
    static bool wait(NewznabSearch& s) { return spinUntil([&] { return !s.busy(); }, 15s); }
    // takeAll empties the queue, so each call returns only the lines logged since the previous
    // call.
    static std::string logText() {
        std::string all;
        for (const auto& n : LogQueue::instance().takeAll()) all += n.text + "\n";
        return all;
    }
    // Counts recorded requests by their t parameter; each matching comparison adds 1.
    static int count(const HttpFixture& server, const QByteArray& t) {
        int n = 0;
        for (const auto& r : server.requests) n += r.value("t") == t;
        return n;
    }

    // Declared before one and two because members are constructed in declaration order, so the
    // application exists before the fixtures start listening.
    QtApp app;
    TempDir dir;
    TOptions options;
    HttpFixture one{serveNewznab};
    HttpFixture two{serveNewznab};
};

// Each indexer serves 25 results in pages of the caps' default 10. The pages add up to 20, 40 and
// then 50 rows, after which there is nothing more to fetch.
TEST_F(NewznabClient, MergesIndexersPagesAndReadsCapsOnce) {
    addIndexer("One", one);
    addIndexer("Two", two);
    NewznabSearch s(options, dir.path());
    NewznabQuery q;
    q.text = "show";
    q.kind = NewznabQuery::Kind::Tv;
    q.categories = "5040";
    ASSERT_TRUE(s.search(q));
    EXPECT_FALSE(s.search(q)) << "a second search while one is in flight";
    ASSERT_TRUE(wait(s));
    ASSERT_EQ(s.rows().size(), 20u) << s.status().toStdString();
    EXPECT_EQ(s.status(), "20 results");
    int fromOne = 0;
    for (const auto& r : s.rows()) fromOne += r.indexer == "One";
    EXPECT_EQ(fromOne, 10);
    // ageKey grows with age, so ascending keys put the newest rows first.
    for (std::size_t i = 1; i < s.rows().size(); ++i) EXPECT_LE(s.rows()[i - 1].ageKey, s.rows()[i].ageKey) << "newest first";
    const FixtureRequest& search = one.requests.back();
    EXPECT_EQ(search.value("t"), "tvsearch") << "the caps say tv-search is available";
    EXPECT_EQ(search.value("q"), "show");
    EXPECT_EQ(search.value("cat"), "5040");
    EXPECT_EQ(search.value("limit"), "10") << "the caps' default limit";
    EXPECT_TRUE(s.hasMore());

    // nextPage asks each indexer for its next offset; One's second search request carries offset
    // 10.
    ASSERT_TRUE(s.nextPage());
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.rows().size(), 40u);
    EXPECT_EQ(one.requests.back().value("offset"), "10");
    ASSERT_TRUE(s.nextPage());
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.rows().size(), 50u) << "25 results on each indexer";
    EXPECT_FALSE(s.hasMore());
    EXPECT_FALSE(s.nextPage());

    // A movie search limited to Two falls back to t=search because Two's caps lack movie search.
    // No indexer is asked for caps a second time by this instance.
    q.kind = NewznabQuery::Kind::Movie;
    ASSERT_TRUE(s.search(q, "Two"));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.rows().size(), 10u) << "only the indexer named";
    EXPECT_EQ(two.requests.back().value("t"), "search") << "no movie-search in the caps: a plain search";
    EXPECT_EQ(count(one, "caps"), 1);
    EXPECT_EQ(count(two, "caps"), 1);
    EXPECT_EQ(logText().find(kNewznabKey), std::string::npos) << "the key is never logged";
}

// Rows 0 and 2 are fetched with t=get and handed to the import sink with the paused flag set.
// Their files are saved under NZBDir and named by the row title.
TEST_F(NewznabClient, AddsRowsThroughGetUnderTheirReleaseNames) {
    addIndexer("One", one);
    NewznabSearch s(options, dir.path());
    std::vector<ImportRequest> imported;
    s.setImportSink([&](const ImportRequest& r) { imported.push_back(r); });
    NewznabQuery q;
    q.text = "show";
    ASSERT_TRUE(s.search(q));
    ASSERT_TRUE(wait(s));
    ASSERT_GE(s.rows().size(), 3u);
    ASSERT_TRUE(s.addToQueue({&s.rows()[0], &s.rows()[2]}, true));
    ASSERT_TRUE(wait(s));
    ASSERT_EQ(imported.size(), 2u) << s.status().toStdString();
    EXPECT_EQ(s.status(), "2 NZB file(s) added");
    EXPECT_EQ(imported[0].name, "Show.S01E1.720p & more");
    EXPECT_TRUE(imported[0].paused());
    EXPECT_EQ(fs::path(imported[0].path).parent_path(), dir / "nzb");
    std::ifstream in(imported[1].path);
    const std::string nzb((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(nzb.find("Show guid3"), std::string::npos) << "the NZB of the third row";
    EXPECT_EQ(one.requests.back().value("t"), "get");
    EXPECT_EQ(one.requests.back().value("id"), "guid3");
    EXPECT_EQ(one.requests.back().value("apikey"), kNewznabKey);
}

// The search text picks the fixture's error. Codes other than 500 and 501 show up in the status
// and the log but leave the indexer usable for the next search.
TEST_F(NewznabClient, ShowsEveryErrorCodeWithTheIndexerName) {
    addIndexer("One", one);
    NewznabSearch s(options, dir.path());
    for (int code : {100, 101, 102, 200, 201, 202, 203, 910}) {
        SCOPED_TRACE(code);
        NewznabQuery q;
        q.text = "error" + std::to_string(code);
        ASSERT_TRUE(s.search(q));
        ASSERT_TRUE(wait(s));
        EXPECT_TRUE(s.rows().empty());
        const std::string status = s.status().toStdString();
        EXPECT_NE(status.find("One: " + newznabErrorText(code) + " (" + std::to_string(code) + ")"), std::string::npos) << status;
        EXPECT_NE(logText().find("One: " + newznabErrorText(code)), std::string::npos);
        EXPECT_EQ(s.lastError("One").code, code);
    }
    NewznabQuery q;
    q.text = "show";
    ASSERT_TRUE(s.search(q)) << "those errors do not stop the indexer";
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.rows().size(), 10u);
}

// The fixture rejects the key at the caps request, and the client sends no search to an indexer
// whose caps failed.
TEST_F(NewznabClient, AWrongKeyFailsAtTheCaps) {
    addIndexer("One", one, "wrong");
    NewznabSearch s(options, dir.path());
    NewznabQuery q;
    q.text = "show";
    ASSERT_TRUE(s.search(q));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.lastError("One").code, 100);
    EXPECT_NE(s.status().toStdString().find("Incorrect user credentials (100)"), std::string::npos);
    EXPECT_EQ(count(one, "search"), 0) << "no search after a failed caps request";
}

// There are three ways to reach a limit: a search answered with 500, one answered with 501, and a
// t=get of id guid-limit answered with 501. The fixtures persist across cases, but each case makes
// a fresh NewznabSearch with an injected day counter.
TEST_F(NewznabClient, ALimitStopsThatIndexerUntilTheNextDay) {
    struct Case {
        const char* search;  // the text of the search that reaches the limit
        bool byGet;          // reached by a t=get instead
    };
    for (const Case c : {Case{"error500", false}, Case{"error501", false}, Case{"show", true}}) {
        SCOPED_TRACE(c.search);
        options.NewznabIndexers.clear();
        addIndexer("One", one);
        addIndexer("Two", two);
        // The day number is fed in through setToday; adding 1 lifts the stop without waiting for a
        // real day.
        std::int64_t today = 45000;
        NewznabSearch s(options, dir.path());
        s.setToday([&] { return today; });
        NewznabQuery q;
        q.text = c.search;
        ASSERT_TRUE(s.search(q, "One"));
        ASSERT_TRUE(wait(s));
        if (c.byGet) {
            // A copy of a real row with a changed id; addToQueue gets a pointer to this local
            // copy.
            NewznabRow limited = s.rows().front();
            limited.id = "guid-limit";
            ASSERT_TRUE(s.addToQueue({&limited}, false));
            ASSERT_TRUE(wait(s));
            EXPECT_EQ(s.lastError("One").code, 501);
        }
        EXPECT_NE(s.status().toStdString().find("no more requests until tomorrow"), std::string::npos) << s.status().toStdString();
        // One's request count is taken here to show that nothing more is sent to it while it is
        // stopped.
        const std::size_t before = one.requests.size();
        q.text = "show";
        ASSERT_TRUE(s.search(q)) << "the other indexer is still asked";
        ASSERT_TRUE(wait(s));
        EXPECT_EQ(one.requests.size(), before) << "nothing is sent to the stopped indexer";
        EXPECT_EQ(s.rows().size(), 10u);
        EXPECT_NE(s.status().toStdString().find("One: "), std::string::npos);
        // search returns false when every indexer it may ask is stopped.
        EXPECT_FALSE(s.search(q, "One")) << "only the stopped indexer: nothing to ask";
        today += 1;
        ASSERT_TRUE(s.search(q, "One")) << "the next day it is asked again";
        ASSERT_TRUE(wait(s));
        EXPECT_EQ(s.rows().size(), 10u);
    }
}

// The second value of setLimits is the byte cap 1 << 20 = 1048576 that the huge reply exceeds. The
// stalled reply also has to end through the limits, since the fixture never answers it.
TEST_F(NewznabClient, StalledAndHugeRepliesEndWithAnError) {
    addIndexer("One", one);
    NewznabSearch s(options, dir.path());
    s.setLimits(1500, 1 << 20);
    NewznabQuery q;
    q.text = "show";
    // A normal search runs first, so One's caps are already read when the slow and huge texts
    // reach the fixture.
    ASSERT_TRUE(s.search(q));
    ASSERT_TRUE(wait(s));
    for (const char* text : {"slow", "huge"}) {
        SCOPED_TRACE(text);
        q.text = text;
        ASSERT_TRUE(s.search(q));
        ASSERT_TRUE(wait(s));
        EXPECT_TRUE(s.rows().empty());
        EXPECT_NE(s.status().toStdString().find("One: "), std::string::npos) << s.status().toStdString();
        if (std::string(text) == "huge") EXPECT_NE(s.status().toStdString().find("larger than 1048576"), std::string::npos);
    }
}

TEST_F(NewznabClient, RefusesReplyThatIsNoResultPageAndAddressesThatAreNoHttp) {
    // Every request to this fixture, caps or not, gets the same HTML login page, which the client
    // reports as no RSS result page.
    HttpFixture html([](const FixtureRequest& r) {
        if (r.value("t") == "caps") return FixtureReply{200, "<html><body>Login</body></html>"};
        return FixtureReply{200, "<html><body>Login</body></html>"};
    });
    addIndexer("Html", html);
    NewznabIndexer file;
    file.Name = "File";
    file.Url = "file:///etc/passwd";
    options.NewznabIndexers.push_back(file);
    NewznabSearch s(options, dir.path());
    NewznabQuery q;
    q.text = "show";
    ASSERT_TRUE(s.search(q));
    ASSERT_TRUE(wait(s));
    const std::string status = s.status().toStdString();
    EXPECT_NE(status.find("Html: the reply is no RSS result page"), std::string::npos) << status;
    EXPECT_NE(status.find("File: the API address is no http or https address"), std::string::npos) << status;
    // With only the File indexer named there is nothing valid to ask, so search refuses.
    EXPECT_FALSE(s.search(q, "File"));
}

}  // namespace

// An indexer nobody answers on: the status names the indexer and the reason; the
// log line also names the address asked, its key hidden.
TEST_F(NewznabClient, AnUnreachableIndexerIsLoggedWithItsAddress) {
    NewznabIndexer x;
    x.Name = "Gone";
    // A loopback port with no listener, so the connection is refused.
    const std::string root = "http://127.0.0.1:" + std::to_string(freeLoopbackPort());
    x.Url = root + "/api";
    x.ApiKey = kNewznabKey;
    options.NewznabIndexers.push_back(x);
    NewznabSearch s(options, dir.path());
    NewznabQuery q;
    q.text = "show";
    ASSERT_TRUE(s.search(q));
    ASSERT_TRUE(wait(s));
    const std::string status = s.status().toStdString();
    EXPECT_NE(status.find("Gone: Connection refused"), std::string::npos) << status;
    EXPECT_EQ(status.find(root), std::string::npos) << status;
    const std::string log = logText();
    // The log line adds the requested address after the reason, and the check below shows that the
    // key in that address is masked.
    EXPECT_NE(log.find("Gone: Connection refused (" + root + "/api?"), std::string::npos) << log;
    EXPECT_EQ(log.find(kNewznabKey), std::string::npos) << log;
}
