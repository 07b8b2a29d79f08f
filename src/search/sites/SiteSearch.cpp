/*
 * Runs one site through a single HttpFetcher, one request at a time: each public request builds a
 * SiteCall, send checks that it is an http(s) address and starts it, and onFinished dispatches the
 * reply by the Mode stored at send time. Results pages are parsed per site into rows, paging flags
 * and, for some sites, group lists. Group lists are saved under "misc", NFO texts under "NFO", and
 * NZBs under NZBDir, then handed to the import sink. Before each results request the previous
 * SitePaging is kept in pagingBefore_, and onFinished restores it when that request fails.
 */
#include "search/sites/SiteSearch.h"

#include <QUrl>
#include <random>

#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "queue/QueueText.h"
#include "search/sites/BinsearchPage.h"
#include "search/sites/BnlPage.h"
#include "search/sites/NewzleechPage.h"
#include "search/sites/NzbIndexPage.h"
#include "search/sites/SiteFiles.h"
#include "search/sites/YabsePage.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A single static generator, seeded once and shared by every instance; the result is inclusive,
// 0..max.
int defaultRandom(int max) {
    static std::mt19937 gen(std::random_device{}());
    return std::uniform_int_distribution<int>(0, max)(gen);
}

// These two share page parsers, group list downloads and token paging in browse.
bool binsearchLike(SiteKind k) { return k == SiteKind::Binsearch || k == SiteKind::Aeton; }

}  // namespace

SiteSearch::SiteSearch(SiteKind kind, const TOptions& options, fs::path dataRoot, QObject* parent)
    : QObject(parent), kind_(kind), options_(options), dataRoot_(std::move(dataRoot)), random_(defaultRandom) {
    root_ = siteRoot(kind, options);
    // NzbIndex keeps this cookie unchanged; only Newzleech replaces its cookie from replies.
    if (kind == SiteKind::NzbIndex) cookie_ = "lang=9";
    status_ = "No results";
    applyOptions();
    // Each received chunk is passed on as spin, a progress tick.
    connect(&http_, &HttpFetcher::received, this, &SiteSearch::spin);
    connect(&http_, &HttpFetcher::finished, this, &SiteSearch::onFinished);
}

void SiteSearch::applyOptions() { http_.applyOptions(options_); }

void SiteSearch::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(text);
}

bool SiteSearch::send(const SiteCall& call, Mode mode) {
    // An empty url comes from a kind that has no such request.
    if (busy() || call.url.empty()) return false;
    const QUrl url(qs(call.url));
    // Any other scheme, or an unparsable address, is logged and not sent.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        logMsg(LogTag::Main, std::string(siteName(kind_)) + ": not an HTTP address: " + call.url, LogError);
        return false;
    }
    HttpRequest r;
    r.url = url;
    r.post = call.post;
    r.form = QByteArray::fromStdString(call.form);
    r.cookie = cookie_;
    // Only Newzleech gets its own User-Agent.
    if (kind_ == SiteKind::Newzleech) r.userAgent = "Mozilla/4.0 (compatible; vexlo)";
    if (!http_.start(r)) return false;
    // Recorded only after the fetcher accepts the request, so a refused send leaves the previous
    // mode, call and url in place.
    mode_ = mode;
    current_ = call;
    lastUrl_ = call.url;
    return true;
}

bool SiteSearch::search(const SiteQuery& query) {
    if (busy()) return false;
    const SiteCall call = siteSearchCall(kind_, root_, query, random_);
    // Mirrors the Yabse browse branch of siteSearchCall.
    const bool yabseBrowse = kind_ == SiteKind::Yabse && query.text.empty() && !query.group.empty();
    if (!send(call, Mode::Results)) return false;
    query_ = query;
    browsing_ = yabseBrowse;
    retried_ = false;
    // The query and paging state change only after the send starts; a fresh SitePaging starts at
    // page 1 with this call as its base.
    pagingBefore_ = paging_;
    paging_ = SitePaging{};
    paging_.base = call;
    paging_.perPage = query.perPage;
    return true;
}

bool SiteSearch::browse(const SiteQuery& query) {
    if (busy() || query.group.empty()) return false;
    const SiteCall call = siteBrowseCall(kind_, root_, query);
    if (!send(call, Mode::Results)) return false;
    query_ = query;
    browsing_ = true;
    retried_ = false;
    pagingBefore_ = paging_;
    paging_ = SitePaging{};
    paging_.base = call;
    paging_.perPage = query.perPage;
    // Binsearch and aEton browse page by tokens; page 1's token is "0".
    paging_.tokens = binsearchLike(kind_);
    if (paging_.tokens) paging_.tokenList = {"0"};
    return true;
}

bool SiteSearch::nextPage() {
    if (busy() || !next_ || paging_.base.url.empty()) return false;
    // sitePageCall changes its argument, so it works on a copy that is kept only once the send
    // starts.
    SitePaging p = paging_;
    const SiteCall call = sitePageCall(kind_, p, true);
    if (!send(call, Mode::Results)) return false;
    pagingBefore_ = paging_;
    paging_ = p;
    retried_ = false;
    return true;
}

bool SiteSearch::previousPage() {
    if (busy() || !prev_ || paging_.base.url.empty() || paging_.page <= 1) return false;
    SitePaging p = paging_;
    const SiteCall call = sitePageCall(kind_, p, false);
    if (!send(call, Mode::Results)) return false;
    pagingBefore_ = paging_;
    paging_ = p;
    retried_ = false;
    return true;
}

bool SiteSearch::fetchGroups(bool others) {
    // Only Binsearch and aEton download group lists.
    if (!binsearchLike(kind_)) return false;
    if (!send(siteGroupsCall(kind_, root_, others), Mode::Groups)) return false;
    // Chooses the file handleGroups writes; aEton has a single list, so the flag is dropped.
    groupsOthers_ = others && kind_ == SiteKind::Binsearch;
    return true;
}

bool SiteSearch::viewNfo(const SiteRow& row) {
    if (row.nfoLink.empty()) return false;
    const SiteCall call = siteNfoCall(kind_, root_, row.nfoLink);
    // A link from the page may only lead to the site itself.
    if (QUrl(qs(call.url)).host() != QUrl(qs(root_)).host() || QUrl(qs(call.url)).userName() != QString()) {
        logMsg(LogTag::Main, std::string(siteName(kind_)) + ": NFO link outside the site ignored: " + row.nfoLink, LogError);
        return false;
    }
    if (!send(call, Mode::Nfo)) return false;
    // The name is kept for handleNfo, which saves the reply under it.
    pendingNfo_ = nfoNameFromSubject(row.subject);
    return true;
}

SiteSearch::AddRequest SiteSearch::defaultAddRequest(const SiteRow& first, const TOptions& options, bool paused) {
    return defaultSiteAddRequest(first.subject, options, paused);
}

bool SiteSearch::addToQueue(const std::vector<const SiteRow*>& rows, const AddRequest& request) {
    if (rows.empty() || busy()) return false;
    std::vector<std::string> ids;
    for (const SiteRow* r : rows) ids.push_back(r->postId);
    // The group set of the last search or browse picks Binsearch's server.
    if (!send(siteNzbCall(kind_, root_, ids, query_.others, random_), Mode::Nzb)) return false;
    pendingAdd_ = request;
    // Fallback base name when the request brings none.
    if (pendingAdd_.name.empty()) pendingAdd_.name = "nzb";
    return true;
}

void SiteSearch::clear() {
    rows_.clear();
    // The group lists, the last query and pagingBefore_ are left as they are.
    paging_ = SitePaging{};
    prev_ = next_ = false;
    emit rowsChanged();
    setStatus("No results");
}

fs::path SiteSearch::groupListFile(bool others) const {
    const fs::path misc = dataRoot_ / "misc";
    if (kind_ == SiteKind::Binsearch) return misc / (others ? kBinsearchOtherGroupsFile : kBinsearchPopularGroupsFile);
    if (kind_ == SiteKind::Aeton) return misc / kAetonGroupsFile;
    // Empty for the other sites, which makes loadGroups return false.
    return {};
}

bool SiteSearch::loadGroups(bool others) {
    const fs::path file = groupListFile(others);
    std::error_code ec;
    // A missing file, or an error while checking, leaves groups_ untouched.
    if (file.empty() || !fs::exists(file, ec)) return false;
    groups_ = loadGroupList(file);
    // Stored lists hold names only, so any hidden ids of an earlier list are dropped.
    groupIds_.clear();
    emit groupsChanged();
    return true;
}

void SiteSearch::onFinished(const HttpResult& r) {
    const Mode mode = mode_;
    // Taken before the success check, so a failed reply can still set Newzleech's cookie.
    if (!r.setCookie.isEmpty() && kind_ == SiteKind::Newzleech) cookie_ = r.setCookie;
    if (!r.ok()) {
        // Only a results request restores the page state; either way both page buttons are
        // disabled.
        if (mode == Mode::Results) paging_ = pagingBefore_;
        prev_ = next_ = false;
        // An abort leaves failure_ empty and logs nothing; otherwise the fetcher's error text is
        // used, else "HTTP status N".
        failure_ = r.aborted ? QString()
                   : !r.error.isEmpty() ? r.error
                                        : QStringLiteral("HTTP status %1").arg(r.status);
        if (!failure_.isEmpty())
            logMsg(LogTag::Main, std::string(siteName(kind_)) + ": " + failure_.toStdString() + " (" + lastUrl_ + ")", LogError);
        // A 404 is shown as "Aborted!", like a user abort.
        setStatus(r.aborted || r.status == 404 ? "Aborted!" : "Error during transfer");
        emit requestEnded(false);
        return;
    }
    failure_.clear();
    switch (mode) {
    case Mode::Results:
        handleResults(r.body);
        // handleResults may have resent the request; requestEnded then waits for that reply.
        if (busy()) return;  // the page was asked for once more
        break;
    case Mode::Groups: handleGroups(r.body); break;
    case Mode::Nfo: handleNfo(r.body); break;
    case Mode::Nzb: handleNzb(r.body); break;
    }
    emit requestEnded(true);
}

// The body is viewed in place as a string_view for the duration of the parse.
SitePage SiteSearch::parse(const QByteArray& body) const {
    const std::string_view page(body.constData(), static_cast<std::size_t>(body.size()));
    switch (kind_) {
    case SiteKind::Newzleech: return parseNewzleechPage(page, root_, query_.group);
    case SiteKind::Binsearch:
        // browsing_ picks the browse or the search parser; aEton runs the same parsers with its
        // own markers.
        return browsing_ ? parseBinsearchBrowse(page, query_.group) : parseBinsearchSearch(page);
    case SiteKind::Aeton:
        return browsing_ ? parseBinsearchBrowse(page, query_.group, kAetonMarkers) : parseBinsearchSearch(page, kAetonMarkers);
    case SiteKind::Bnl: return parseBnlPage(page);
    case SiteKind::NzbIndex: return parseNzbIndexPage(page);
    case SiteKind::Yabse: return parseYabsePage(page);
    }
    return {};
}

void SiteSearch::handleResults(const QByteArray& body) {
    SitePage page = parse(body);
    // A Newzleech reply without the results marker is asked for once more; every new search or
    // page request clears retried_. If that send is refused, the reply is shown as it is.
    if (kind_ == SiteKind::Newzleech && !page.pageMarker && !retried_) {
        retried_ = true;
        const SiteCall again = current_;
        if (send(again, Mode::Results)) return;
    }
    if (!page.pageMarker)
        logMsg(LogTag::Main, std::string(siteName(kind_)) + ": the reply holds no results (" + lastUrl_ + ")");
    if (page.parseError)
        logMsg(LogTag::Main, std::string(siteName(kind_)) + ": rows that cannot be read were left out (" + lastUrl_ + ")",
               LogError);
    // A page's group list is taken only while none is loaded, and never for Binsearch or aEton,
    // which download their own.
    if (groups_.empty() && !page.groups.empty() && !binsearchLike(kind_)) {
        groups_ = std::move(page.groups);
        groupIds_ = std::move(page.groupIds);
        emit groupsChanged();
    }
    rows_ = std::move(page.rows);
    SitePaging& p = paging_;
    // A page that reports no count (0) keeps the earlier total.
    if (page.totalPages > 0) p.totalPages = page.totalPages;
    switch (kind_) {
    case SiteKind::Binsearch:
    case SiteKind::Aeton:
        prev_ = page.prevEnabled;
        next_ = page.nextEnabled;
        p.prevToken = page.prevToken;
        p.nextToken = page.nextToken;
        if (p.tokens && next_ && p.nextToken.empty()) next_ = false;  // a Next without a token leads nowhere
        break;
    case SiteKind::NzbIndex:
        prev_ = p.page > 1;
        // Next needs both the site's Next link and a page below the total, taken as at least 1:
        // with the total unknown, page 1 has no Next.
        next_ = page.nextEnabled && p.page < std::max(p.totalPages, 1);
        break;
    default:
        prev_ = p.page > 1;
        // An unknown total (0) leaves Next disabled.
        next_ = p.page < p.totalPages;
        break;
    }
    emit rowsChanged();
    // With the total unknown, m shows 1, as in "Page 1 of 1".
    const QString n = QString::number(p.page), m = QString::number(std::max(p.totalPages, 1));
    if (page.parseError) setStatus("Error parsing results!");
    else if (rows_.empty()) setStatus("No results");
    else if (binsearchLike(kind_)) setStatus(n + "/???");
    else if (kind_ == SiteKind::Bnl) setStatus(n + "/" + m);
    else setStatus("Page " + n + " of " + m);
}

void SiteSearch::handleGroups(const QByteArray& body) {
    const std::string_view page(body.constData(), static_cast<std::size_t>(body.size()));
    std::vector<std::string> groups =
        kind_ == SiteKind::Aeton ? parseAetonGroups(page) : parseBinsearchGroups(page, groupsOthers_);
    if (groups.empty()) logMsg(LogTag::Main, std::string(siteName(kind_)) + ": the group list page lists no groups");
    else if (!saveGroupList(groupListFile(groupsOthers_), groups))
        logMsg(LogTag::Main, "Cannot write " + groupListFile(groupsOthers_).string(), LogError);
    // The list shown is replaced even when it is empty or could not be saved.
    groups_ = std::move(groups);
    groupIds_.clear();
    emit groupsChanged();
    setStatus(QString::number(groups_.size()) + " groups");
}

void SiteSearch::handleNfo(const QByteArray& body) {
    const fs::path dir = dataRoot_ / "NFO";
    const std::string_view data(body.constData(), static_cast<std::size_t>(body.size()));
    const fs::path saved = saveUnderFreeName(dir, pendingNfo_, ".nfo", data);
    // Carriage returns are dropped only from the displayed copy; the file keeps the bytes as
    // received.
    QByteArray text = body;
    text.replace('\r', QByteArray());
    // NFO texts are in the DOS code page; Latin-1 keeps every byte visible.
    emit nfoReady(qs(saved.empty() ? pendingNfo_ + ".nfo" : saved.filename().string()), QString::fromLatin1(text));
    std::error_code ec;
    // The file serves only as a fallback for the caption and is removed unless SaveViewedNFOFile
    // is set.
    if (!saved.empty() && !options_.SaveViewedNFOFile) fs::remove(saved, ec);
}

void SiteSearch::handleNzb(const QByteArray& body) {
    // NZBDir when set, else "nzb" under the data root.
    const fs::path dir = options_.NZBDir.empty() ? dataRoot_ / "nzb" : fs::path(options_.NZBDir);
    const fs::path saved = saveUnderFreeName(dir, pendingAdd_.name, ".nzb",
                                             std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (saved.empty()) return;  // ignored, as a failed save always was
    // The sink is optional; a paused request passes "p".
    if (sink_)
        sink_(ImportRequest{pendingAdd_.name, saved.string(), pendingAdd_.paused ? "p" : "", "",
                            pendingAdd_.downloadFolder, pendingAdd_.unrarFolder});
    // Emitted after every successful save, with or without a sink.
    emit nzbSaved(qs(saved.string()));
}

}  // namespace vexlo
