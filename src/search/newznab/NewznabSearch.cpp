/*
 * Runs one search across every enabled Newznab indexer and fetches the NZB files of chosen rows.
 * applyOptions builds one Indexer record per enabled setting, each with its own HttpFetcher. A
 * search first asks an indexer for its caps if it has none, then for a results page. Every reply
 * comes back through onFinished, which uses the indexer's step to decide how to read it. NZB
 * fetches run one at a time from nzbs_, and nextNzb moves on after each reply. Each handler ends
 * in settle, which does nothing while any request is in flight; once all are idle it sorts rows_
 * and builds the status line from rows_, saved_ and problems_.
 */
#include "search/newznab/NewznabSearch.h"

#include <QUrl>
#include <algorithm>
#include <ctime>

#include "base/DateTime.h"
#include "base/Log.h"
#include "config/Options.h"
#include "search/RedactedUrl.h"
#include "search/sites/SiteAddRequest.h"
#include "search/sites/SiteFiles.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

// Prefix of every log line written here.
constexpr const char* kTag = " [Newznab] ";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// True only for a valid address with an http or https scheme and a non-empty host.
bool httpAddress(const std::string& url) {
    const QUrl u(qs(url));
    return u.isValid() && (u.scheme() == "http" || u.scheme() == "https") && !u.host().isEmpty();
}

// Only the first 4096 bytes are checked, lowercased, for an "<nzb" tag.
bool looksLikeNzb(const QByteArray& body) {
    return body.left(4096).toLower().contains("<nzb");
}

}  // namespace

// Per-indexer state. step tells onFinished what the reply in flight answers; nextOffset, total and
// more carry paging between search and nextPage.
struct NewznabSearch::Indexer {
    NewznabIndexer settings;
    std::unique_ptr<HttpFetcher> http;
    std::unique_ptr<NewznabCaps> caps;
    Step step = Step::Results;
    std::int64_t blockedDay = -1;  // the day a limit was reached
    NewznabError error;
    int nextOffset = 0;
    int total = -1;
    bool more = false;
    bool answered = false;  // its last search gave a page
    std::string sentUrl;    // of the request in flight, for the log line of its failure
};

NewznabSearch::NewznabSearch(const TOptions& options, fs::path dataRoot, QObject* parent)
    : QObject(parent), options_(options), dataRoot_(std::move(dataRoot)) {
    // Default "today" is the local date; setToday can replace it so the day a limit stop ends can
    // be controlled.
    today_ = [] { return dateOnly(nowLocal()); };
    applyOptions();
}

NewznabSearch::~NewznabSearch() = default;

// Indexers are reused only when name, address and key all match and no request is running, so a
// changed key always gets fresh caps and a cleared limit stop.
void NewznabSearch::applyOptions() {
    std::vector<std::unique_ptr<Indexer>> next;
    for (const NewznabIndexer& s : options_.NewznabIndexers) {
        if (!s.Enabled || s.Name.empty()) continue;
        auto x = std::make_unique<Indexer>();
        // An indexer that stays the same keeps its caps and its limit stop.
        for (auto& old : indexers_)
            if (old && old->settings.Name == s.Name && old->settings.Url == s.Url && old->settings.ApiKey == s.ApiKey &&
                !old->http->busy()) {
                // Moving out leaves a null slot in indexers_, which is why both loops check old
                // before use.
                x = std::move(old);
                break;
            }
        x->settings = s;
        if (!x->http) {
            x->http = std::make_unique<HttpFetcher>();
            Indexer* raw = x.get();
            // The raw pointer stays valid because the Indexer lives on the heap and only its
            // unique_ptr moves; the connection goes away with the fetcher, which the Indexer owns.
            connect(x->http.get(), &HttpFetcher::finished, this, [this, raw](const HttpResult& r) { onFinished(*raw, r); });
        }
        x->http->applyOptions(options_);
        x->http->setTimeout(timeoutMs_);
        x->http->setMaxBody(maxBody_);
        next.push_back(std::move(x));
    }
    // Busy indexers that were not reused are aborted before the assignment below destroys them.
    for (auto& old : indexers_)
        if (old && old->http->busy()) old->http->abort();
    indexers_ = std::move(next);
}

// Kept so that fetchers created by a later applyOptions get the same limits.
void NewznabSearch::setLimits(int timeoutMs, qint64 maxBody) {
    timeoutMs_ = timeoutMs;
    maxBody_ = maxBody;
    for (auto& x : indexers_) {
        x->http->setTimeout(timeoutMs);
        x->http->setMaxBody(maxBody);
    }
}

std::vector<std::string> NewznabSearch::indexerNames() const {
    std::vector<std::string> out;
    for (const auto& x : indexers_) out.push_back(x->settings.Name);
    return out;
}

bool NewznabSearch::busy() const {
    for (const auto& x : indexers_)
        if (x->http->busy()) return true;
    // Also true between NZB fetches, so no search can start during an NZB round.
    return fetchingNzbs_;
}

bool NewznabSearch::hasMore() const {
    for (const auto& x : indexers_)
        if (x->more) return true;
    return false;
}

NewznabError NewznabSearch::lastError(const std::string& indexer) const {
    for (const auto& x : indexers_)
        if (x->settings.Name == indexer) return x->error;
    return {};
}

const NewznabCaps* NewznabSearch::caps(const std::string& indexer) const {
    for (const auto& x : indexers_)
        if (x->settings.Name == indexer) return x->caps.get();
    return nullptr;
}

// The stop holds for the whole day it was set. Example: blockedDay 19000 with today 19000 gives
// true; on day 19001 it is cleared and false is returned.
bool NewznabSearch::blocked(Indexer& x) {
    if (x.blockedDay < 0) return false;
    if (today_() > x.blockedDay) {
        x.blockedDay = -1;
        return false;
    }
    return true;
}

void NewznabSearch::setStatus(const QString& text) {
    status_ = text;
    emit statusChanged(text);
}

// Resets paging on every indexer, even those skipped by onlyIndexer, so a later nextPage cannot
// continue an older query.
bool NewznabSearch::search(const NewznabQuery& query, const std::string& onlyIndexer) {
    if (busy()) return false;
    query_ = query;
    rows_.clear();
    problems_.clear();
    emit rowsChanged();
    int started = 0;
    for (auto& p : indexers_) {
        Indexer& x = *p;
        x.more = false;
        x.answered = false;
        x.nextOffset = query.offset;
        x.total = -1;
        if (!onlyIndexer.empty() && x.settings.Name != onlyIndexer) continue;
        if (blocked(x)) {
            problems_.push_back(x.settings.Name + ": " + newznabErrorText(x.error.code) + ", stopped until tomorrow");
            continue;
        }
        // The first search on an indexer asks for caps; the caps handler then sends the search
        // itself.
        if (!x.caps) send(x, Step::Caps, newznabCapsUrl(x.settings));
        else sendSearch(x);
        // A send that failed at once started no request and has already added a problem, so it is
        // not counted.
        if (x.http->busy()) ++started;
    }
    // With no problem, the message says whether no indexer is enabled or none has the given name;
    // otherwise the first problem is shown.
    if (!started) {
        setStatus(problems_.empty() ? (onlyIndexer.empty() ? QStringLiteral("No Newznab indexer is enabled")
                                                           : qs("No enabled indexer named " + onlyIndexer))
                                    : qs(problems_.front()));
        return false;
    }
    setStatus(QStringLiteral("Searching..."));
    return true;
}

// Rows are not cleared, so the new page is appended to the current rows and sorted in with them by
// settle.
bool NewznabSearch::nextPage() {
    if (busy() || !hasMore()) return false;
    problems_.clear();
    for (auto& p : indexers_) {
        Indexer& x = *p;
        if (!x.more || blocked(x)) continue;
        x.more = false;
        sendSearch(x);
    }
    // False when every indexer that had more is blocked or failed to send.
    if (!busy()) return false;
    setStatus(QStringLiteral("Searching..."));
    return true;
}

// Adjusts the query to the caps. Tv or Movie falls back to a plain search when unsupported.
// Example with limitDefault 100 and limitMax 100: limit 0 becomes 100, limit 500 becomes 100,
// limit 50 stays 50. Without caps the query is sent as is.
void NewznabSearch::sendSearch(Indexer& x) {
    NewznabQuery q = query_;
    if (x.caps) {
        if (q.kind == NewznabQuery::Kind::Tv && !x.caps->tvSearch) q.kind = NewznabQuery::Kind::Search;
        if (q.kind == NewznabQuery::Kind::Movie && !x.caps->movieSearch) q.kind = NewznabQuery::Kind::Search;
        if (q.limit <= 0 || q.limit > x.caps->limitMax) q.limit = q.limit <= 0 ? x.caps->limitDefault : x.caps->limitMax;
    }
    q.offset = x.nextOffset;
    send(x, Step::Results, newznabSearchUrl(x.settings, q));
}

void NewznabSearch::send(Indexer& x, Step step, const std::string& url) {
    // An empty address means the URL builder rejected the indexer's address; fail is called
    // without a URL and nothing is started.
    if (url.empty() || !httpAddress(url)) {
        fail(x, "the API address is no http or https address");
        return;
    }
    x.step = step;
    x.sentUrl = url;
    HttpRequest r;
    r.url = QUrl(qs(url), QUrl::StrictMode);
    r.userAgent = "Vexlo";
    r.gzip = true;
    x.http->start(r);
}

// The address goes only into the log line; problems_ gets just the indexer name and the reason.
void NewznabSearch::fail(Indexer& x, const std::string& why, const std::string& url) {
    const std::string line = x.settings.Name + ": " + why;
    logMsg(kTag, url.empty() ? line : line + " (" + url + ")", LogError);
    problems_.push_back(line);
}

// Builds a reason such as "text (500): description", adding the description only when it differs
// from the code's text. Codes 500 and 501 stop the indexer for the rest of today and end its
// paging.
void NewznabSearch::takeError(Indexer& x, const NewznabError& e) {
    x.error = e;
    std::string why = newznabErrorText(e.code) + " (" + std::to_string(e.code) + ")";
    if (!e.description.empty() && e.description != newznabErrorText(e.code)) why += ": " + e.description;
    if (newznabLimitReached(e.code)) {
        x.blockedDay = today_();
        x.more = false;
        why += "; no more requests until tomorrow";
    }
    fail(x, why);
}

void NewznabSearch::onFinished(Indexer& x, const HttpResult& r) {
    // A plain abort is recorded as "stopped" without a log line; a too-large reply or any other
    // failure is logged with the redacted address.
    if (!r.ok()) {
        if (r.aborted && !r.tooLarge) problems_.push_back(x.settings.Name + ": stopped");
        else fail(x, r.tooLarge ? "the reply is larger than " + std::to_string(maxBody_) + " bytes"
                     : !r.error.isEmpty() ? redactedUrl(r.error.toStdString()) : "HTTP status " + std::to_string(r.status),
                  redactedUrl(x.sentUrl));
        // A failed NZB fetch drops its row and moves on to the next one, so one bad row does not
        // end the round.
        if (x.step == Step::Nzb && !nzbs_.empty()) {
            nzbs_.erase(nzbs_.begin());
            nextNzb();
        }
        settle();
        return;
    }
    // The view points into r.body and is only valid during this call.
    const std::string_view body(r.body.constData(), static_cast<std::size_t>(r.body.size()));
    if (x.step == Step::Caps) {
        NewznabCaps caps = parseNewznabCaps(body);
        // On an error the caps are not stored, so the next search asks for them again.
        if (caps.error.code) {
            takeError(x, caps.error);
            settle();
            return;
        }
        // A reply without a caps element still gets stored, with the NewznabCaps defaults, so caps
        // are not asked for again.
        if (!caps.read) logMsg(kTag, x.settings.Name + ": no capabilities in the reply; searching with the defaults");
        x.caps = std::make_unique<NewznabCaps>(std::move(caps));
        sendSearch(x);
        settle();
        return;
    }
    if (x.step == Step::Nzb) {
        // The front entry is the one in flight, because nextNzb only ever sends the front of the
        // queue.
        const NewznabError e = parseNewznabError(body);
        PendingNzb done = std::move(nzbs_.front());
        nzbs_.erase(nzbs_.begin());
        if (e.code) takeError(x, e);
        else if (!looksLikeNzb(r.body)) fail(x, "the reply for " + done.row.title + " is no NZB file");
        else {
            const SiteAddRequest a = defaultSiteAddRequest(done.row.title, options_, done.paused);
            // Falls back to "nzb" as file name and to an "nzb" folder under the data root when no
            // NZB folder is set.
            const std::string name = a.name.empty() ? "nzb" : a.name;
            const fs::path dir = options_.NZBDir.empty() ? dataRoot_ / "nzb" : fs::path(options_.NZBDir);
            const fs::path saved = saveUnderFreeName(dir, name, ".nzb", body);
            if (saved.empty()) fail(x, "the NZB of " + done.row.title + " cannot be saved in " + dir.string());
            else {
                ++saved_;
                // "p" marks the import as paused.
                if (sink_) sink_(ImportRequest{name, saved.string(), a.paused ? "p" : "", "", a.downloadFolder, a.unrarFolder});
                emit nzbSaved(qs(saved.string()));
            }
        }
        nextNzb();
        settle();
        return;
    }
    NewznabPage page = parseNewznabResults(body, static_cast<std::int64_t>(std::time(nullptr)));
    if (page.error.code) {
        takeError(x, page.error);
    } else if (!page.isRss) {
        fail(x, "the reply is no RSS result page");
    } else {
        x.error = {};
        x.answered = true;
        const int count = static_cast<int>(page.rows.size());
        // Example: offset 100 with 50 rows gives nextOffset 150; total 300 leaves more true, while
        // total -1 (unknown) always ends paging.
        x.nextOffset = page.offset + count;
        x.total = page.total;
        x.more = count > 0 && (page.total >= 0 ? x.nextOffset < page.total : false);
        for (auto& row : page.rows) {
            row.indexer = x.settings.Name;
            rows_.push_back(std::move(row));
        }
    }
    settle();
}

// Rows are copied into the queue, so the caller's pointers only need to stay valid for this call.
// Returns false when no fetch could be started; settle then reports the problems.
bool NewznabSearch::addToQueue(const std::vector<const NewznabRow*>& rows, bool paused) {
    if (rows.empty() || busy()) return false;
    nzbs_.clear();
    problems_.clear();
    saved_ = 0;
    for (const NewznabRow* r : rows) nzbs_.push_back({*r, paused});
    fetchingNzbs_ = true;
    // Makes settle report the number of saved files instead of search results.
    nzbRound_ = true;
    setStatus(QStringLiteral("Fetching NZB..."));
    nextNzb();
    if (fetchingNzbs_) return true;
    settle();  // no row could be asked for
    return false;
}

// Sends the first queued row that can be fetched and returns while its request runs. Rows whose
// indexer is gone, blocked, or has no usable address are logged and dropped. An empty queue ends
// the round.
void NewznabSearch::nextNzb() {
    while (!nzbs_.empty()) {
        const NewznabRow& row = nzbs_.front().row;
        Indexer* x = nullptr;
        for (auto& p : indexers_)
            if (p->settings.Name == row.indexer) x = p.get();
        std::string why;
        if (!x) why = row.indexer + ": the indexer is no longer enabled";
        else if (blocked(*x)) why = row.indexer + ": " + newznabErrorText(x->error.code) + ", stopped until tomorrow";
        if (why.empty()) {
            // The id is preferred and sent as a t=get request on the indexer's own API address;
            // otherwise the row's NZB link is used.
            const std::string url = !row.id.empty() ? newznabGetUrl(x->settings, row.id) : row.nzbUrl;
            if (httpAddress(url)) {
                send(*x, Step::Nzb, url);
                if (x->http->busy()) return;
            }
            why = row.indexer + ": no NZB address for " + row.title;
        }
        logMsg(kTag, why, LogError);
        problems_.push_back(why);
        nzbs_.erase(nzbs_.begin());
    }
    fetchingNzbs_ = false;
}

// Acts only once every request is done and no NZB round is still running.
void NewznabSearch::settle() {
    for (const auto& x : indexers_)
        if (x->http->busy()) return;
    if (fetchingNzbs_) return;
    bool ok = false;
    QString text;
    if (nzbRound_) {
        nzbRound_ = false;
        ok = saved_ > 0;
        if (ok) text = QStringLiteral("%1 NZB file(s) added").arg(saved_);
        saved_ = 0;
    } else if (rows_.empty()) {
        // An empty result reads "No results" only if some indexer actually answered; otherwise
        // only the problems are shown.
        for (const auto& x : indexers_) ok = ok || x->answered;
        text = ok ? QStringLiteral("No results") : QString();
    } else {
        ok = true;
        // Sorts by age in minutes, newest first. A stable sort keeps indexer order among rows of
        // equal age.
        std::stable_sort(rows_.begin(), rows_.end(), [](const NewznabRow& a, const NewznabRow& b) { return a.ageKey < b.ageKey; });
        text = QStringLiteral("%1 results").arg(rows_.size());
    }
    for (const auto& p : problems_) text += (text.isEmpty() ? "" : "; ") + qs(p);
    emit rowsChanged();
    setStatus(text);
    emit requestEnded(ok);
}

// The queue is emptied first, so an NZB fetch that ends as aborted finds nothing left to fetch.
void NewznabSearch::abort() {
    nzbs_.clear();
    for (auto& x : indexers_) x->http->abort();
}

// Problems and each indexer's last error are left as they are.
void NewznabSearch::clear() {
    rows_.clear();
    for (auto& x : indexers_) x->more = false;
    emit rowsChanged();
    setStatus(QStringLiteral("No results"));
}

}  // namespace vexlo
