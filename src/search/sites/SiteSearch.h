#pragma once
// One web search site's client: the common request cycle (one request at a
// time), results pages with paging, group lists, NFO texts and NZB fetches
// handed to the import. Widgets and the command line drive it.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "queue/ImportRequest.h"
#include "search/sites/HttpFetcher.h"
#include "search/sites/SiteAddRequest.h"
#include "search/sites/SiteKind.h"
#include "search/sites/SiteRequests.h"
#include "search/sites/SiteRow.h"

namespace vexlo {

struct TOptions;

class SiteSearch : public QObject {
    Q_OBJECT
public:
    enum class Mode { Results, Groups, Nzb, Nfo };
    using AddRequest = SiteAddRequest;
    using ImportSink = std::function<void(const ImportRequest&)>;

    SiteSearch(SiteKind kind, const TOptions& options, std::filesystem::path dataRoot, QObject* parent = nullptr);

    SiteKind kind() const { return kind_; }
    // Takes the HTTP proxy and the request deadline from the options (at start and after the setup dialog).
    void applyOptions();
    void setImportSink(ImportSink sink) { sink_ = std::move(sink); }
    void setRandom(SiteRandom random) { random_ = std::move(random); }
    HttpFetcher& fetcher() { return http_; }

    // Each starts a request; false (nothing sent) while busy or when the site has no such request.
    bool search(const SiteQuery& query);
    bool browse(const SiteQuery& query);
    bool nextPage();
    bool previousPage();
    bool fetchGroups(bool others = false);
    bool viewNfo(const SiteRow& row);
    bool addToQueue(const std::vector<const SiteRow*>& rows, const AddRequest& request);
    void abort() { http_.abort(); }
    // Empties the list and the page state; "No results".
    void clear();

    // The name and folders "Add to queue" uses without the prompt.
    static AddRequest defaultAddRequest(const SiteRow& first, const TOptions& options, bool paused);
    // The group list file of Binsearch (per group set) or aEton; empty for the others.
    std::filesystem::path groupListFile(bool others) const;
    // Loads the stored group list into groups(); false when the file is missing.
    bool loadGroups(bool others);

    bool busy() const { return http_.busy(); }
    Mode mode() const { return mode_; }
    std::vector<SiteRow>& rows() { return rows_; }
    const std::vector<SiteRow>& rows() const { return rows_; }
    const QString& status() const { return status_; }
    // Why the last request failed ("Connection refused", "HTTP status 503"); empty after a success.
    const QString& failure() const { return failure_; }
    bool previousEnabled() const { return prev_; }
    bool nextEnabled() const { return next_; }
    const SitePaging& paging() const { return paging_; }
    const std::vector<std::string>& groups() const { return groups_; }
    const std::vector<std::string>& groupIds() const { return groupIds_; }
    const std::string& lastUrl() const { return lastUrl_; }

signals:
    void spin();
    void statusChanged(const QString& text);
    void rowsChanged();
    void groupsChanged();
    void nfoReady(const QString& caption, const QString& text);
    void nzbSaved(const QString& path);
    void requestEnded(bool ok);

private:
    bool send(const SiteCall& call, Mode mode);
    void onFinished(const HttpResult& r);
    void handleResults(const QByteArray& body);
    void handleGroups(const QByteArray& body);
    void handleNfo(const QByteArray& body);
    void handleNzb(const QByteArray& body);
    SitePage parse(const QByteArray& body) const;
    void setStatus(const QString& text);

    SiteKind kind_;
    const TOptions& options_;
    std::filesystem::path dataRoot_;
    std::string root_;
    HttpFetcher http_;
    ImportSink sink_;
    SiteRandom random_;
    Mode mode_ = Mode::Results;
    SiteCall current_;
    bool retried_ = false;
    bool browsing_ = false;
    bool groupsOthers_ = false;
    SiteQuery query_;
    SitePaging paging_;
    SitePaging pagingBefore_;  // restored when a page request fails
    std::vector<SiteRow> rows_;
    std::vector<std::string> groups_, groupIds_;
    QString status_;
    QString failure_;
    bool prev_ = false, next_ = false;
    QByteArray cookie_;
    std::string lastUrl_;
    AddRequest pendingAdd_;
    std::string pendingNfo_;
};

}  // namespace vexlo
