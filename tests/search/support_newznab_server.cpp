/*
 * A fake Newznab indexer API. serveNewznab rejects a wrong apikey, then dispatches on t: caps
 * returns a fixed capability document, get returns an NZB, and the search functions return a
 * results page. Special q values produce an error code, a stalled reply, an 8 MiB body or an empty
 * page; any other query pages through kNewznabTotal items using offset and limit. Errors come back
 * with HTTP 200 and the error in the XML body, and item dates are set relative to the current
 * time.
 */
#include "NewznabServer.h"

#include <ctime>

#include "SitePages.h"

namespace vexlo::test {

namespace {

// Formats a time in UTC as weekday, day, month, year and time followed by +0000.
std::string rfc822(std::time_t t) {
    char buf[64];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

std::string newznabCapsReply() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<caps>\n  <server version=\"1.0\" title=\"Fixture\"/>\n"
           "  <limits max=\"10\" default=\"10\"/>\n  <searching>\n"
           "    <search available=\"yes\" supportedParams=\"q\"/>\n"
           "    <tv-search available=\"yes\" supportedParams=\"q,season,ep\"/>\n"
           "    <movie-search available=\"no\" supportedParams=\"q\"/>\n  </searching>\n  <categories>\n"
           "    <category id=\"5000\" name=\"TV\">\n      <subcat id=\"5040\" name=\"HD\"/>\n    </category>\n"
           "    <category id=\"2000\" name=\"Movies\"/>\n  </categories>\n</caps>\n";
}

std::string newznabErrorReply(int code, const std::string& description) {
    // The description is inserted without escaping, so callers pass plain text.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error code=\"" + std::to_string(code) + "\" description=\"" +
           description + "\"/>\n";
}

// Items are numbered from offset+1 and stop at total, so the last page is short: offset 8, count
// 10, total 12 gives items 9 to 12.
std::string newznabResultsPage(int offset, int count, int total) {
    const std::time_t now = std::time(nullptr);
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
        "xmlns:newznab=\"http://www.newznab.com/DTD/2010/feeds/attributes/\">\n<channel>\n"
        "  <title>Fixture</title>\n  <newznab:response offset=\"" + std::to_string(offset) + "\" total=\"" +
        std::to_string(total) + "\"/>\n";
    for (int i = offset; i < offset + count && i < total; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string id = "guid" + n;
        // Every third item writes its tags in upper case, as some indexers do.
        const bool upper = i % 3 == 2;
        // With i%3==2 the third, sixth and later items use upper-case ITEM and TITLE.
        const std::string item = upper ? "ITEM" : "item", title = upper ? "TITLE" : "title";
        // Ampersands are written as &amp;; pubDate lies i+1 hours back and usenetdate i+1 days
        // back, size is 734003200+i, grabs 10*i and the enclosure length (i+1) MiB.
        s += "  <" + item + ">\n    <" + title + ">Show.S01E" + n + ".720p &amp; more</" + title + ">\n"
             "    <guid isPermaLink=\"true\">http://indexer.example/details/" + id + "</guid>\n"
             "    <link>http://127.0.0.1:1/api?t=get&amp;id=" + id + "&amp;apikey=" + kNewznabKey + "</link>\n"
             "    <pubDate>" + rfc822(now - 3600 * (i + 1)) + "</pubDate>\n"
             "    <category>TV &gt; HD</category>\n"
             "    <enclosure url=\"http://127.0.0.1:1/api?t=get&amp;id=" + id + "&amp;apikey=" + kNewznabKey +
             "\" length=\"" + std::to_string(1048576LL * (i + 1)) + "\" type=\"application/x-nzb\"/>\n"
             "    <newznab:attr name=\"category\" value=\"5000\"/>\n"
             "    <newznab:attr name=\"category\" value=\"5040\"/>\n"
             "    <newznab:attr name=\"size\" value=\"" + std::to_string(734003200LL + i) + "\"/>\n"
             "    <newznab:attr name=\"grabs\" value=\"" + std::to_string(10 * i) + "\"/>\n"
             "    <newznab:attr name=\"usenetdate\" value=\"" + rfc822(now - 86400 * (i + 1)) + "\"/>\n"
             "    <newznab:attr name=\"poster\" value=\"poster" + n + "@example.org\"/>\n"
             "    <newznab:attr name=\"group\" value=\"alt.binaries.test\"/>\n"
             "    <newznab:attr name=\"guid\" value=\"" + id + "\"/>\n"
             "  </" + item + ">\n";
    }
    return s + "</channel>\n</rss>\n";
}

FixtureReply serveNewznab(const FixtureRequest& r) {
    // A wrong key gets code 100 in the body with status 200.
    if (r.value("apikey") != kNewznabKey) return {200, QByteArray::fromStdString(newznabErrorReply(100, "Incorrect user credentials"))};
    const QByteArray t = r.value("t");
    if (t == "caps") return {200, QByteArray::fromStdString(newznabCapsReply())};
    if (t == "get") {
        const QByteArray id = r.value("id");
        // The id "guid-limit" gets code 501 instead of an NZB.
        if (id == "guid-limit") return {200, QByteArray::fromStdString(newznabErrorReply(501, "Download limit reached"))};
        return {200, QByteArray::fromStdString(nzbDocument("Show " + id.toStdString())),
                {{"Content-Type", "application/x-nzb"}}};
    }
    if (t != "search" && t != "tvsearch" && t != "movie") return {200, QByteArray::fromStdString(newznabErrorReply(202, "No such function"))};
    const QByteArray q = r.value("q");
    if (q.startsWith("error")) {
        // The digits after "error" become the code, e.g. "error300" gives 300; non-digits give 0.
        const int code = q.mid(5).toInt();
        return {200, QByteArray::fromStdString(newznabErrorReply(code, "fixture error")), {}};
    }
    if (q == "slow") {
        FixtureReply stall;
        stall.stall = true;
        return stall;
    }
    if (q == "huge") return {200, QByteArray(8 << 20, 'x'), {}};
    if (q == "nothing") return {200, QByteArray::fromStdString(newznabResultsPage(0, 0, 0))};
    // limit defaults to 10 when absent, and a missing offset reads as 0.
    const int limit = r.value("limit").isEmpty() ? 10 : r.value("limit").toInt();
    const int offset = r.value("offset").toInt();
    return {200, QByteArray::fromStdString(newznabResultsPage(offset, limit, kNewznabTotal))};
}

}  // namespace vexlo::test
