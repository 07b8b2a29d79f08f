#pragma once
// The RSS tab's runtime without widgets: its own HTTP client with one request
// at a time (manual refresh, manual add, timer refresh, automatic download),
// the list and the timer (RssWatch), NZB fetches saved in the NZB folder and
// handed to the import, and the files "rsstree.vex" and "rssfilters.vex".
#include <QObject>
#include <QString>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "queue/ImportRequest.h"
#include "search/sites/HttpFetcher.h"
#include "search/sites/SiteAddRequest.h"
#include "search/rss/RssWatch.h"
#include "search/sites/SiteRequests.h"

namespace vexlo {

struct TOptions;

// The request of an item's NZB: a POST for Newzleech and binindex links, else a GET of the link.
SiteCall rssNzbCall(const std::string& link, const TOptions& options);
// gzip only when the address holds the Binsearch site's host name followed by a dot.
bool rssWantsGzip(const std::string& url, const TOptions& options);
// The interval box's choice (`Timermin`) in minutes: 10, 20, 30, 40, 50, 60, 120.
int rssIntervalMinutes(int index);
// The flag text of an automatic download: "fp", "p", "f" or "".
std::string rssImportFlags(bool first, bool paused);

class RssClient : public QObject {
    Q_OBJECT
public:
    enum class Mode { None, ManualRefresh, ManualAdd, TimerRefresh, AutoDownload };
    using AddRequest = SiteAddRequest;
    using ImportSink = std::function<void(const ImportRequest&)>;

    static constexpr const char* kListFile = "rsstree.vex";
    static constexpr const char* kFiltersFile = "rssfilters.vex";

    // misc: the data folder's "misc" folder; nzbFallback: the NZB folder when NZBDir is empty.
    RssClient(const TOptions& options, std::filesystem::path misc, std::filesystem::path nzbFallback,
              QObject* parent = nullptr);

    // Takes the HTTP proxy and the request deadline from the options (at start and after the setup dialog).
    void applyOptions();
    void setImportSink(ImportSink sink) { sink_ = std::move(sink); }
    HttpFetcher& fetcher() { return http_; }

    std::vector<RssItem>& items() { return watch_.items(); }
    const std::deque<RssAutoDownload>& autoDownloads() const { return watch_.autoDownloads(); }
    void clear();

    // Manual refresh: the list is emptied and the feed's items appended. False while busy.
    bool refresh(const std::string& url);
    // Manual add of one item's NZB with the flag text "p" or "". False while busy.
    bool addToQueue(const RssItem& item, const AddRequest& request);
    // The name (Newzbinunderscore, cleaned) and default folders of a manual add.
    static AddRequest defaultAddRequest(const RssItem& item, const TOptions& options, bool paused);
    void abort() { http_.abort(); }
    bool busy() const { return http_.busy(); }
    Mode mode() const { return mode_; }

    // Refused (false) while a request is in flight; otherwise logs and starts a timer refresh.
    bool switchTimerOn(const std::string& url, int intervalMinutes);
    // Drops the waiting automatic downloads.
    void switchTimerOff();
    bool timerOn() const { return watch_.on(); }
    const std::string& timerUrl() const { return timerUrl_; }
    // The one-minute tick: fetch the first waiting download, then refresh when the interval is up.
    void minuteTick();

    // The filter editor's text.
    const std::string& rules() const { return rules_; }
    void setRules(std::string text) {
        rules_ = std::move(text);
        rulesKnown_ = true;
    }
    // The rules came from the file or the editor (without either nothing is written at exit).
    bool rulesKnown() const { return rulesKnown_; }
    // False when the file does not exist (the editor then shows the help text).
    bool loadFilters();
    bool saveFilters() const;
    // An unreadable list file is kept beside as ".bad" with a log line.
    void loadList();
    bool saveList() const;
    std::filesystem::path listFile() const { return misc_ / kListFile; }
    std::filesystem::path filtersFile() const { return misc_ / kFiltersFile; }

signals:
    void spin();
    void itemsChanged();
    void busyChanged(bool busy);
    void timerChanged(bool on);
    void nzbSaved(const QString& path);

private:
    bool send(const SiteCall& call, Mode mode);
    void startTimerRefresh();
    void fetchFirstDownload();
    void onFinished(const HttpResult& r);
    void readFeed(const QByteArray& body, bool timer);
    void saveNzb(const QByteArray& body);

    const TOptions& options_;
    std::filesystem::path misc_, nzbFallback_;
    HttpFetcher http_;
    RssWatch watch_;
    ImportSink sink_;
    Mode mode_ = Mode::None;
    std::string timerUrl_;
    std::string sentUrl_;  // of the request in flight, for its failure line
    std::string rules_;
    bool rulesKnown_ = false;
    AddRequest pending_;
    std::string pendingFlags_;
    std::string pendingLink_;  // the automatic download in flight
};

}  // namespace vexlo
