/*
 * Drives RSS feeds over one HTTP fetcher that runs one request at a time. Each request records a
 * mode, and onFinished dispatches the reply by that mode. Refresh replies are read into the list
 * or, for the timer, passed with the filter rules to the watch. NZB replies are saved under a free
 * name and handed to the import sink. The minute tick lets the watch decide when the timer
 * refreshes and when the first queued auto-download is fetched. Filter rules and the list are kept
 * in files under the misc folder.
 */
#include "search/rss/RssClient.h"

#include <QUrl>
#include <fstream>
#include <sstream>

#include "base/BinaryFile.h"
#include "base/DateTime.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "queue/QueueText.h"
#include "search/RedactedUrl.h"
#include "search/sites/SiteFiles.h"
#include "search/sites/SiteKind.h"
#include "search/sites/SiteText.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

constexpr std::string_view kRssTag = " [RSS] ";

bool httpAddress(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    // Only http and https URLs with a host are accepted; anything else is refused before a request
    // is made.
    return u.isValid() && !u.host().isEmpty() && (u.scheme() == "http" || u.scheme() == "https");
}

// The text after `marker` in a link ("" when the link has none).
std::string after(const std::string& link, std::string_view marker) {
    // For example, "x?p=123" with marker "?p=" gives "123".
    const std::size_t at = link.find(marker);
    return at == std::string::npos ? std::string() : link.substr(at + marker.size());
}

}  // namespace

SiteCall rssNzbCall(const std::string& link, const TOptions& options) {
    SiteCall c;
    // Links of the two known sites are turned into POST forms that carry the id taken from the
    // link; any other link is fetched as it stands with GET.
    if (link.find("newzleech") != std::string::npos) {
        c.url = siteRoot(SiteKind::Newzleech, options) + "/index.php";
        c.form = "getnzb=Get+NZB&binary%5B%5D=" + percentEncode(after(link, "?p="));
        c.post = true;
    } else if (link.find("binindex") != std::string::npos) {
        c.url = options.Services.BinindexNZBUrl;
        c.form = "category=all&collection=collections&search=vexlo&ids%5B%5D=" + percentEncode(after(link, "?c="));
        c.post = true;
    } else {
        c.url = link;
    }
    return c;
}

bool rssWantsGzip(const std::string& url, const TOptions& options) {
    std::string name = toLower(QUrl(QString::fromStdString(options.Services.BinsearchRoot)).host().toStdString());
    if (startsWith(name, "www.")) name = name.substr(4);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return !name.empty() && toLower(url).find(name + ".") != std::string::npos;
}

int rssIntervalMinutes(int index) {
    static const int minutes[] = {10, 20, 30, 40, 50, 60, 120};
    // Index 6 gives 120 minutes; an index outside 0 to 6 falls back to 10.
    return index >= 0 && index < 7 ? minutes[index] : 10;
}

// First in queue gives "f" and paused gives "p"; both together give "fp".
std::string rssImportFlags(bool first, bool paused) { return std::string(first ? "f" : "") + (paused ? "p" : ""); }

RssClient::RssClient(const TOptions& options, fs::path misc, fs::path nzbFallback, QObject* parent)
    : QObject(parent), options_(options), misc_(std::move(misc)), nzbFallback_(std::move(nzbFallback)), watch_(options) {
    applyOptions();
    connect(&http_, &HttpFetcher::received, this, &RssClient::spin);
    connect(&http_, &HttpFetcher::finished, this, &RssClient::onFinished);
}

void RssClient::applyOptions() { http_.applyOptions(options_); }

void RssClient::clear() {
    items().clear();
    emit itemsChanged();
}

bool RssClient::send(const SiteCall& call, Mode mode) {
    if (busy()) return false;
    if (!httpAddress(call.url)) {
        logMsg(kRssTag, "Not an HTTP address: " + redactedUrl(call.url), LogError);
        return false;
    }
    HttpRequest r;
    r.url = QUrl(QString::fromStdString(call.url));
    r.post = call.post;
    r.form = QByteArray::fromStdString(call.form);
    r.gzip = rssWantsGzip(call.url, options_);
    if (!http_.start(r)) return false;
    // The URL and mode are recorded only after the fetcher started, so a refused start leaves the
    // previous mode untouched.
    sentUrl_ = call.url;
    mode_ = mode;
    emit busyChanged(true);
    return true;
}

bool RssClient::refresh(const std::string& url) {
    // A manual refresh is refused while the timer runs, since the timer owns the feed requests
    // then; the list is cleared before the new feed is read.
    if (busy() || timerOn()) return false;
    if (!httpAddress(url)) {
        logMsg(kRssTag, "Not an HTTP address: " + redactedUrl(url), LogError);
        return false;
    }
    clear();
    return send(SiteCall{url, {}, false}, Mode::ManualRefresh);
}

RssClient::AddRequest RssClient::defaultAddRequest(const RssItem& item, const TOptions& options, bool paused) {
    return defaultSiteAddRequest(item.name, options, paused);
}

bool RssClient::addToQueue(const RssItem& item, const AddRequest& request) {
    if (busy() || !send(rssNzbCall(item.link, options_), Mode::ManualAdd)) return false;
    // The request is stored after send succeeds, and saveNzb reads it when the reply arrives.
    // Manual adds carry only the paused flag.
    pending_ = request;
    pendingFlags_ = request.paused ? "p" : "";
    return true;
}

bool RssClient::switchTimerOn(const std::string& url, int intervalMinutes) {
    if (busy()) return false;
    timerUrl_ = url;
    watch_.switchOn(intervalMinutes);
    emit timerChanged(true);
    // Switching on refreshes at once instead of waiting for the first interval.
    startTimerRefresh();
    return true;
}

void RssClient::switchTimerOff() {
    if (!timerOn()) return;
    watch_.switchOff();
    emit timerChanged(false);
}

void RssClient::startTimerRefresh() {
    logMsg(kRssTag, "Refreshing " + redactedUrl(timerUrl_));
    send(SiteCall{timerUrl_, {}, false}, Mode::TimerRefresh);
}

void RssClient::fetchFirstDownload() {
    const RssAutoDownload& d = autoDownloads().front();
    if (!send(rssNzbCall(d.link, options_), Mode::AutoDownload)) {
        // A link that can never be fetched would hold up every later entry.
        logMsg(kRssTag, "Dropped, its NZB cannot be requested: " + d.name, LogError);
        // downloadDone removes the front entry so the next one can be tried.
        watch_.downloadDone();
        return;
    }
    pending_.name = CleanFileName(d.name);
    pending_.downloadFolder = d.downloadFolder;
    pending_.unrarFolder = d.unrarFolder;
    pendingFlags_ = rssImportFlags(options_.RSS.FirstinQueue, options_.RSS.Paused);
    pendingLink_ = d.link;
}

void RssClient::minuteTick() {
    if (!timerOn()) return;
    // The watch is told whether a request runs, so it can hold back a fetch or refresh while busy.
    const RssWatch::Tick t = watch_.minuteTick(busy());
    if (t.fetch) fetchFirstDownload();
    if (t.refresh) startTimerRefresh();
}

void RssClient::onFinished(const HttpResult& r) {
    const Mode mode = mode_;
    // The mode is reset before dispatch so the client counts as idle for the next request;
    // busyChanged(false) is emitted on every path.
    mode_ = Mode::None;
    if (!r.ok()) {
        // An aborted request is expected and not logged; the error and URL are redacted before
        // logging.
        if (!r.aborted)
            logMsg(kRssTag,
                   "Request failed: " +
                       (r.error.isEmpty() ? "HTTP status " + std::to_string(r.status) : redactedUrl(r.error.toStdString())) +
                       " (" + redactedUrl(sentUrl_) + ")",
                   LogError);
        emit busyChanged(false);
        return;
    }
    switch (mode) {
    case Mode::ManualRefresh:
    case Mode::TimerRefresh: readFeed(r.body, mode == Mode::TimerRefresh); break;
    case Mode::ManualAdd: saveNzb(r.body); break;
    case Mode::AutoDownload:
        saveNzb(r.body);
        // The entry leaves the list whether the file could be saved or not.
        if (!autoDownloads().empty() && autoDownloads().front().link == pendingLink_) watch_.downloadDone();
        break;
    case Mode::None: break;
    }
    emit busyChanged(false);
}

void RssClient::readFeed(const QByteArray& body, bool timer) {
    std::vector<RssItem> fresh =
        parseRssFeed(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), nowLocal());
    if (fresh.empty()) logMsg(kRssTag, "The reply holds no feed items");
    if (timer) {
        // Timer refreshes go to the watch with the filter rules, which decides what is kept and
        // queued and returns log lines; manual refreshes append every item to the list.
        for (const std::string& line : watch_.applyTimerRefresh(fresh, rules_, options_.RSS.RlsName)) logMsg("", line);
        // Switched off while the refresh ran: nothing waits for download.
        if (!timerOn()) watch_.switchOff();
    } else {
        for (RssItem& i : fresh) items().push_back(std::move(i));
    }
    emit itemsChanged();
}

void RssClient::saveNzb(const QByteArray& body) {
    // Without a configured NZB folder the fallback folder is used, and a nameless request is saved
    // as "nzb".
    const fs::path dir = options_.NZBDir.empty() ? nzbFallback_ : fs::path(options_.NZBDir);
    const std::string name = pending_.name.empty() ? std::string("nzb") : pending_.name;
    const fs::path saved =
        saveUnderFreeName(dir, name, ".nzb", std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (saved.empty()) {
        logMsg(kRssTag, "Cannot save the NZB of " + name + " in " + dir.string(), LogError);
        return;
    }
    // The saved file is handed to the import sink with the pending name, flags and folders; with
    // no sink the file is only saved.
    if (sink_) sink_(ImportRequest{name, saved.string(), pendingFlags_, "", pending_.downloadFolder, pending_.unrarFolder});
    emit nzbSaved(QString::fromStdString(saved.string()));
}

bool RssClient::loadFilters() {
    std::ifstream in(filtersFile(), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    // Rules are kept with LF line ends in memory and written back with CR LF.
    rules_ = replaceAll(s.str(), "\r", "");
    rulesKnown_ = true;
    return true;
}

bool RssClient::saveFilters() const {
    std::error_code ec;
    fs::create_directories(misc_, ec);
    AtomicFileWriter w;
    // The atomic writer replaces the file only on commit, so a failed write keeps the previous
    // rules file.
    if (!w.open(filtersFile())) return false;
    w.text(replaceAll(rules_, "\n", "\r\n"));
    return w.commit();
}

void RssClient::loadList() {
    const fs::path file = listFile();
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    bool unreadable = false;
    items() = loadRssTree(file, &unreadable);
    if (unreadable) {
        // An unreadable list is copied aside as ".bad" before the next save overwrites it, and
        // whatever loadRssTree returned is used.
        fs::copy_file(file, fs::path(file.string() + ".bad"), fs::copy_options::overwrite_existing, ec);
        logMsg(kRssTag, "The RSS list " + file.string() + " cannot be read; kept as " + file.filename().string() + ".bad",
               LogError);
    }
    emit itemsChanged();
}

bool RssClient::saveList() const {
    std::error_code ec;
    fs::create_directories(misc_, ec);
    return saveRssTree(listFile(), watch_.items());
}

}  // namespace vexlo
