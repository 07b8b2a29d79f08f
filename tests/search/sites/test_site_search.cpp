// The search-site clients against a loopback HTTP fixture: search, paging,
// NFO, adding a post (the NZB reaching the import under "x"-suffixed file
// names), the proxy, and replies that are too large, looping or missing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <sstream>

#include "HttpFixture.h"
#include "QtLoop.h"
#include "SitePages.h"
#include "SiteServer.h"
#include "config/Options.h"
#include "queue/ImportnzbThread.h"
#include "search/sites/SiteSearch.h"
#include "support/TestSupport.h"

using namespace vexlo;
using namespace vexlo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Each test gets a Qt application and a fresh temporary directory; optionsFor points all six site
// roots at one address and puts the NZB and download folders inside that directory.
class SiteClient : public ::testing::Test {
protected:
    void SetUp() override { ensureQtApp(); }

    TOptions optionsFor(const std::string& root) {
        TOptions o;
        o.Services.NewzleechRoot = o.Services.BinsearchRoot = o.Services.BNLRoot = o.Services.NZBidxRoot =
            o.Services.YabRoot = o.Services.AetonRoot = root;
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        o.SaveViewedNFOFile = true;
        return o;
    }
    // Runs the Qt event loop until the search stops being busy, for at most 15 s; it returns false
    // on timeout, so ASSERT_TRUE(wait(s)) fails the test instead of hanging.
    static bool wait(SiteSearch& s) { return spinUntil([&] { return !s.busy(); }, 15s); }

    // Also passed to SiteSearch as its data path, so saved NFO files and group lists land under
    // it.
    TempDir dir;
};

TEST_F(SiteClient, EverySiteSearchesPagesShowsNfosAndAddsPosts) {
    for (SiteKind kind : kSiteKinds) {
        SCOPED_TRACE(siteName(kind));
        std::string root;
        // root is captured by reference and filled in only after the server starts, because the
        // handler needs the server's own address to build links in its pages.
        HttpFixture server([&](const FixtureRequest& r) { return serveSite(kind, r, root); });
        root = server.root().toStdString();
        const TOptions options = optionsFor(root);
        // Cleared for each site so the name collision below starts from an empty folder: the first
        // add keeps the plain name and the second gets an "x" before ".nzb".
        fs::remove_all(dir / "nzb");
        SiteSearch s(kind, options, dir.path());
        std::vector<ImportRequest> imported;
        s.setImportSink([&](const ImportRequest& r) { imported.push_back(r); });

        SiteQuery q;
        q.text = "film title";
        ASSERT_TRUE(s.search(q));
        // search refuses to start while a request is in flight, and this refused call must not
        // disturb the running one.
        EXPECT_FALSE(s.search(q)) << "a second request while one is in flight";
        ASSERT_TRUE(wait(s));
        ASSERT_EQ(s.rows().size(), 2u);
        EXPECT_EQ(s.rows()[0].postId, "111");
        EXPECT_EQ(s.rows()[0].subject, "Film.Title.2008 \"film.nfo\" yEnc");
        EXPECT_FALSE(s.previousEnabled());
        ASSERT_TRUE(s.nextEnabled());
        // The first page's status text is kept so that stepping back can be checked to restore it
        // exactly.
        const QString page1 = s.status();

        ASSERT_TRUE(s.nextPage());
        ASSERT_TRUE(wait(s));
        ASSERT_EQ(s.rows().size(), 1u);
        EXPECT_EQ(s.rows()[0].postId, "333");
        EXPECT_TRUE(isSecondPage(server.requests.back(), kind)) << server.requests.back().target.constData();
        EXPECT_NE(s.status(), page1);
        EXPECT_TRUE(s.previousEnabled());

        ASSERT_TRUE(s.previousPage());
        ASSERT_TRUE(wait(s));
        ASSERT_EQ(s.rows().size(), 2u);
        EXPECT_EQ(s.status(), page1);

        // Only sites whose rows carry an NFO link are checked; the text arrives through nfoReady
        // and is also written to dir/NFO because SaveViewedNFOFile is set.
        if (!s.rows()[0].nfoLink.empty()) {
            QString caption, text;
            QObject::connect(&s, &SiteSearch::nfoReady, [&](const QString& c, const QString& t) { caption = c, text = t; });
            ASSERT_TRUE(s.viewNfo(s.rows()[0]));
            ASSERT_TRUE(wait(s));
            EXPECT_EQ(caption, "film.nfo");
            EXPECT_EQ(text, "NFO line one\nline two\n");
            EXPECT_TRUE(fs::exists(dir / "NFO" / "film.nfo"));
            // Removed so the next site's existence check starts from nothing.
            fs::remove_all(dir / "NFO");
        }

        const SiteRow row = s.rows()[0];
        const SiteSearch::AddRequest add = SiteSearch::defaultAddRequest(row, options, true);
        // The same row is added twice: the import name drops the quotes from the subject, and the
        // second NZB file collides with the first, so it is saved with the "x" suffix.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(s.addToQueue({&row}, add));
            ASSERT_TRUE(wait(s));
        }
        ASSERT_EQ(imported.size(), 2u);
        const std::string name = "Film.Title.2008 \"film.nfo\" yEnc";
        EXPECT_EQ(imported[0].name, "Film.Title.2008 film.nfo yEnc");
        EXPECT_EQ(imported[1].name, imported[0].name);
        EXPECT_EQ(imported[0].path, (dir / "nzb" / "Film.Title.2008 film.nfo yEnc.nzb").string());
        EXPECT_EQ(imported[1].path, (dir / "nzb" / "Film.Title.2008 film.nfo yEncx.nzb").string());
        EXPECT_EQ(imported[0].mode, "p");
        EXPECT_EQ(imported[0].move, "");
        // The second file's contents match the fixture's NZB document, so the rename did not touch
        // what was written.
        EXPECT_EQ(readFile(imported[1].path), nzbDocument("Film.Title.2008"));
    }
}

// A real import thread stands in for the sink, so the fetched NZB must end up as one queued
// collection named after the row's subject.
TEST_F(SiteClient, FetchedNzbArrivesInTheImport) {
    std::string root;
    HttpFixture server([&](const FixtureRequest& r) { return serveSite(SiteKind::Binsearch, r, root); });
    root = server.root().toStdString();
    const TOptions options = optionsFor(root);
    Queue queue;
    TImportnzbThread import(queue, options);
    import.start();
    SiteSearch s(SiteKind::Binsearch, options, dir.path());
    s.setImportSink([&](const ImportRequest& r) {
        import.AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder);
    });
    SiteRow row;
    row.postId = "111";
    row.subject = "Film.Title.2008";
    ASSERT_TRUE(s.addToQueue({&row}, SiteSearch::defaultAddRequest(row, options, false)));
    ASSERT_TRUE(wait(s));
    ASSERT_TRUE(import.waitIdle(10s));
    ASSERT_EQ(queue.collectionCount(), 1u);
    EXPECT_EQ(queue.collectionAt(0)->Name, "Film.Title.2008");
    // With the third argument false, the NZB request carries no server=2.
    EXPECT_EQ(server.requests.back().path(), "/index.php?action=nzb&111=on");
    import.terminate();
}

TEST_F(SiteClient, EverySiteGoesThroughTheHttpProxyWhenSet) {
    // Through an HTTP proxy the request target is the absolute address, so the handler routes by
    // the ".invalid" host prefix and serves that site with that host as its root; anything else
    // gets a 404.
    HttpFixture proxy([](const FixtureRequest& r) {
        for (SiteKind k : kSiteKinds)
            if (r.target.startsWith("http://" + QByteArray(siteName(k)) + ".invalid/"))
                return serveSite(k, r, "http://" + std::string(siteName(k)) + ".invalid");
        return FixtureReply{404, "no"};
    });
    for (SiteKind kind : kSiteKinds) {
        SCOPED_TRACE(siteName(kind));
        TOptions o = optionsFor("http://" + std::string(siteName(kind)) + ".invalid");
        o.HTTPProxy_enabled = true;
        o.HTTPProxy_address = "127.0.0.1";
        o.HTTPProxy_port = std::to_string(proxy.port());
        // Credentials are set, but only the routing through the proxy is checked.
        o.HTTPProxy_auth = true;
        o.HTTPProxy_username = "user";
        o.HTTPProxy_password = "secret";
        SiteSearch s(kind, o, dir.path());
        const std::size_t before = proxy.requests.size();
        SiteQuery q;
        q.text = "x";
        ASSERT_TRUE(s.search(q));
        ASSERT_TRUE(wait(s));
        // At least one new request reached the proxy, and the last one named this site's host.
        ASSERT_GT(proxy.requests.size(), before);
        EXPECT_TRUE(proxy.requests.back().target.startsWith("http://" + QByteArray(siteName(kind)) + ".invalid/"));
        EXPECT_EQ(s.rows().size(), 2u);
    }
    // Without the proxy setting the site's own (unresolvable) address is used.
    TOptions direct = optionsFor("http://binsearch.invalid");
    // Without the proxy the unresolvable host cannot be reached, so the proxy sees nothing and the
    // tab reports a transfer error.
    SiteSearch s(SiteKind::Binsearch, direct, dir.path());
    const std::size_t before = proxy.requests.size();
    ASSERT_TRUE(s.search(SiteQuery{}));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(proxy.requests.size(), before);
    EXPECT_EQ(s.status(), "Error during transfer");
}

TEST_F(SiteClient, RequestHeadersFollowTheSite) {
    // Every reply sets a cookie and holds no result markup.
    HttpFixture server([](const FixtureRequest&) { return FixtureReply{200, "<html></html>", {{"Set-Cookie", "sid=42; path=/"}}}; });
    const TOptions o = optionsFor(server.root().toStdString());
    SiteSearch nzl(SiteKind::Newzleech, o, dir.path());
    ASSERT_TRUE(nzl.search(SiteQuery{}));
    ASSERT_TRUE(wait(nzl));
    // No page marker: asked once more, with the cookie of the first reply.
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(nzl.status(), "No results");
    // The cookie from the first reply is sent back on the second request.
    EXPECT_EQ(server.requests[1].headers.value("cookie"), "sid=42");
    EXPECT_EQ(server.requests[0].headers.value("user-agent"), "Mozilla/4.0 (compatible; vexlo)");
    EXPECT_EQ(server.requests[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(server.requests[0].headers.value("accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    // NzbIndex sends its own fixed lang=9 cookie and a different user agent, and asks for the body
    // without compression.
    SiteSearch idx(SiteKind::NzbIndex, o, dir.path());
    ASSERT_TRUE(idx.search(SiteQuery{}));
    ASSERT_TRUE(wait(idx));
    EXPECT_EQ(server.requests.back().headers.value("cookie"), "lang=9");
    EXPECT_EQ(server.requests.back().headers.value("user-agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(server.requests.back().headers.value("accept-encoding"), "identity");
}

TEST_F(SiteClient, LargeLoopingMissingAndStalledReplies) {
    // Counts every request the server receives, redirects included.
    int hits = 0;
    HttpFixture server([&](const FixtureRequest& r) {
        ++hits;
        // A 4 MiB body against the 1 MiB limit set below: the result is marked tooLarge and the
        // body is kept at no more than 1 MiB.
        if (r.path().startsWith("/big")) return FixtureReply{200, QByteArray(4 << 20, 'a')};
        // Redirects to itself, so only the fetcher's redirect limit ends it.
        if (r.path().startsWith("/loop")) return FixtureReply{302, "", {{"Location", "/loop"}}};
        // Sends no reply at all; the 1500 ms timeout set below ends the fetch.
        if (r.path().startsWith("/stall")) return FixtureReply{200, "", {}, true};
        return FixtureReply{404, "gone"};
    });
    const TOptions o = optionsFor(server.root().toStdString());
    HttpFetcher f;
    f.setMaxBody(1 << 20);
    f.setTimeout(1500);
    HttpResult last;
    bool done = false;
    QObject::connect(&f, &HttpFetcher::finished, [&](const HttpResult& r) { last = r, done = true; });
    auto fetch = [&](const char* path) {
        done = false;
        HttpRequest r;
        r.url = QUrl(server.root() + path);
        EXPECT_TRUE(f.start(r));
        EXPECT_TRUE(spinUntil([&] { return done; }, 20s));
    };
    fetch("/big");
    EXPECT_TRUE(last.tooLarge);
    EXPECT_FALSE(last.ok());
    EXPECT_LE(last.body.size(), 1 << 20);
    // Reset so that only the loop's requests are counted.
    hits = 0;
    fetch("/loop");
    EXPECT_FALSE(last.ok());
    // The first request and the redirects; Qt may send a request again once when
    // the server closed the connection, so at most twice that.
    EXPECT_LE(hits, 2 * (HttpFetcher::kMaxRedirects + 1));
    fetch("/stall");
    EXPECT_FALSE(last.ok());
    fetch("/missing");
    EXPECT_EQ(last.status, 404);

    // The tab's texts: 404 and abort read "Aborted!".
    SiteSearch s(SiteKind::Binsearch, o, dir.path());
    // The server root answers 404, which the tab reports as "Aborted!", the same text as a user
    // abort.
    ASSERT_TRUE(s.search(SiteQuery{}));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.status(), "Aborted!");
    s.fetcher().setTimeout(60000);
    TOptions stalled = optionsFor(server.root().toStdString() + "/stall");
    // A root ending in /stall makes every request stall, so only abort ends it; the 200 ms spin
    // lets the request go out first.
    SiteSearch t(SiteKind::Binsearch, stalled, dir.path());
    ASSERT_TRUE(t.search(SiteQuery{}));
    spinUntil([] { return false; }, 200ms);
    t.abort();
    ASSERT_TRUE(wait(t));
    EXPECT_EQ(t.status(), "Aborted!");
}

// groups.php serves group list 1, groups.php?server=2 serves list 2, and every other path is a
// browse page whose links carry the tokens.
TEST_F(SiteClient, BinsearchGroupListsAreSavedAndBrowsedWithTokens) {
    std::vector<std::string> tokensAsked;
    HttpFixture server([&](const FixtureRequest& r) {
        const QByteArray p = r.path();
        if (p == "/groups.php") return FixtureReply{200, QByteArray::fromStdString(binsearchGroupsPage({"a.b.one", "a.b.two"}, false))};
        if (p == "/groups.php?server=2") return FixtureReply{200, QByteArray::fromStdString(binsearchGroupsPage({"a.b.x"}, true))};
        const QByteArray s = r.value("s");
        tokensAsked.push_back(s.toStdString());
        // Page n's next token is "t" + (n + 1); the previous link appears from page 2 on.
        const int page = s.isEmpty() || s == "0" ? 1 : s.mid(1).toInt();
        return FixtureReply{200, QByteArray::fromStdString(binsearchBrowsePage(
                                     kSitePage1, "a.b.one", page > 1 ? "t" + std::to_string(page - 1) : "", "t" + std::to_string(page + 1)))};
    });
    const TOptions o = optionsFor(server.root().toStdString());
    SiteSearch s(SiteKind::Binsearch, o, dir.path());
    // Nothing has been saved yet, so there is no list to load.
    EXPECT_FALSE(s.loadGroups(false));
    ASSERT_TRUE(s.fetchGroups(false));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.status(), "2 groups");
    // The list is saved with CRLF line ends; the outside.list link that follows the table is not
    // taken as a group, hence "2 groups".
    EXPECT_EQ(readFile(dir / "misc" / "bsglist1.vex"), "a.b.one\r\na.b.two\r\n");
    ASSERT_TRUE(s.fetchGroups(true));
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(readFile(dir / "misc" / "bsglist2.vex"), "a.b.x\r\n");
    // A new instance reads the list saved by the other one from the same data path.
    SiteSearch fresh(SiteKind::Binsearch, o, dir.path());
    ASSERT_TRUE(fresh.loadGroups(false));
    EXPECT_EQ(fresh.groups(), (std::vector<std::string>{"a.b.one", "a.b.two"}));

    SiteQuery q;
    q.group = "a.b.one";
    ASSERT_TRUE(s.browse(q));
    ASSERT_TRUE(wait(s));
    EXPECT_FALSE(s.previousEnabled());
    EXPECT_EQ(s.rows()[1].poster, "b@x.org");
    // Two steps forward ask t2 and then t3; stepping back then asks t2 again, which is the order
    // tokensAsked records.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(s.nextPage());
        ASSERT_TRUE(wait(s));
    }
    const std::string page2 = s.paging().base.url + "&s=t2";
    ASSERT_TRUE(s.previousPage());
    ASSERT_TRUE(wait(s));
    EXPECT_EQ(s.lastUrl(), page2);
    EXPECT_EQ(tokensAsked, (std::vector<std::string>{"", "t2", "t3", "t2"}));
    // Page 2 is shown with an unknown total, since browse pages give no count.
    EXPECT_EQ(s.status(), "2/???");
}

}  // namespace
