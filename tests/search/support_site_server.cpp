/*
 * Builds canned replies for the search-site tests, so one handler can stand in for each supported
 * site kind. serveSite sorts a request into one of three answers, in this order: an NZB download,
 * an NFO fetch or a results page. isSecondPage reads each site's own paging marker from the body
 * or the path, which chooses between kSitePage1 and kSitePage2. Only the Newzleech, Binsearch and
 * Aeton pages get an NFO link, through withNfo, on their first row.
 */
#include "SiteServer.h"

namespace vexlo::test {

const std::vector<PageRow> kSitePage1 = {
    {"111", "Film.Title.2008 &quot;film.nfo&quot; yEnc", "a@x.org", "alt.binaries.test", ""},
    {"222", "Other post", "b@x.org", "alt.binaries.test", ""}};
const std::vector<PageRow> kSitePage2 = {{"333", "Page two post", "c@x.org", "alt.binaries.test", ""}};
const char kSiteNfoText[] = "NFO line one\r\nline two\r\n";

namespace {
// Takes the rows by value, so the shared page constants stay unchanged; rows must not be empty,
// since only rows[0] is written.
std::vector<PageRow> withNfo(std::vector<PageRow> rows, const std::string& link) {
    rows[0].nfo = link;
    return rows;
}
}  // namespace

bool isSecondPage(const FixtureRequest& r, SiteKind kind) {
    switch (kind) {
    // Newzleech pages through the form body; a request whose body starts with offset=60 is the
    // second page.
    case SiteKind::Newzleech: return r.body.startsWith("offset=60&");
    case SiteKind::Binsearch:
    case SiteKind::Aeton: return r.path().contains("&min=25");
    case SiteKind::Bnl: return r.body.endsWith("&p=2");
    case SiteKind::NzbIndex: return r.path().endsWith("&page=2");
    case SiteKind::Yabse: return r.path().contains("&offset=20&limit=20");
    }
    // Reached only for a kind value that no case names.
    return false;
}

FixtureReply serveSite(SiteKind kind, const FixtureRequest& r, const std::string& root) {
    const QByteArray path = r.path();
    auto page = [&](const std::vector<PageRow>& rows, bool page2) -> std::string {
        switch (kind) {
        case SiteKind::Newzleech: return newzleechPage(withNfo(rows, "x"), 3, root);
        case SiteKind::Binsearch: return binsearchSearchPage(withNfo(rows, "/viewnfo.php?id=1"), page2, !page2);
        case SiteKind::Aeton: return binsearchSearchPage(withNfo(rows, "/viewnfo.php?id=1"), page2, !page2, true);
        case SiteKind::Bnl: return bnlPage(rows, 3);
        case SiteKind::NzbIndex: return nzbIndexPage(rows, 3, true);
        case SiteKind::Yabse: return yabsePage(rows, 45);
        }
        return {};
    };
    // Download requests differ by site, by body or by path; all of them get the same NZB.
    const bool nzb = r.body.startsWith("getnzb=") || path.contains("action=nzb") || r.body.startsWith("action=nzb") ||
                     path.startsWith("/?go=nzb") || path.startsWith("/createnzb.php");
    if (nzb) return {200, QByteArray::fromStdString(nzbDocument("Film.Title.2008"))};
    // Checked after the NZB tests, so a path that matches both is answered with the NZB.
    if (path.startsWith("/viewnfo.php") || path.startsWith("/nfo.php")) return {200, kSiteNfoText};
    const bool p2 = isSecondPage(r, kind);
    return {200, QByteArray::fromStdString(page(p2 ? kSitePage2 : kSitePage1, p2))};
}

}  // namespace vexlo::test
