#pragma once
// Searches on several Newznab indexers at once: caps read once per indexer,
// one request per indexer in flight, rows merged, further pages by offset,
// the API's errors per indexer (a request or download limit stops that
// indexer until the next day) and NZB fetches (t=get) handed to the import
// with the release name. Widgets and the command line drive it.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "queue/ImportRequest.h"
#include "search/newznab/NewznabPage.h"
#include "search/newznab/NewznabUrls.h"
#include "search/sites/HttpFetcher.h"

namespace vexlo {

struct TOptions;

class NewznabSearch : public QObject {
    Q_OBJECT
public:
    using ImportSink = std::function<void(const ImportRequest&)>;
    // The local date (days) that holds "today" for the limit stop; replaced by tests.
    using Today = std::function<std::int64_t()>;

    NewznabSearch(const TOptions& options, std::filesystem::path dataRoot, QObject* parent = nullptr);
    ~NewznabSearch() override;

    // Takes the indexer list and the proxy from the options (at start and after the setup dialog).
    void applyOptions();
    void setImportSink(ImportSink sink) { sink_ = std::move(sink); }
    void setToday(Today today) { today_ = std::move(today); }
    // Transfer time-out and reply cap of every indexer's requests.
    void setLimits(int timeoutMs, qint64 maxBody);

    // Names of the indexers taken from the options, enabled ones only.
    std::vector<std::string> indexerNames() const;

    // Searches every enabled indexer (or only the one named); false when none can be asked or busy.
    bool search(const NewznabQuery& query, const std::string& onlyIndexer = {});
    // The next page of every indexer that has more; false when none has.
    bool nextPage();
    // Fetches the NZB of each row (one collection each, named after its release).
    bool addToQueue(const std::vector<const NewznabRow*>& rows, bool paused);
    void abort();
    void clear();

    bool busy() const;
    bool hasMore() const;
    std::vector<NewznabRow>& rows() { return rows_; }
    const std::vector<NewznabRow>& rows() const { return rows_; }
    const QString& status() const { return status_; }
    // The last error of the indexer named (code 0 when none).
    NewznabError lastError(const std::string& indexer) const;
    // The caps read from the indexer named; nullptr before they were read.
    const NewznabCaps* caps(const std::string& indexer) const;

signals:
    void statusChanged(const QString& text);
    void rowsChanged();
    void nzbSaved(const QString& path);
    void requestEnded(bool ok);

private:
    struct Indexer;
    enum class Step { Caps, Results, Nzb };

    bool blocked(Indexer& x);
    void send(Indexer& x, Step step, const std::string& url);
    void sendSearch(Indexer& x);
    void onFinished(Indexer& x, const HttpResult& r);
    // Logs and keeps the problem; a failed request's line names its address.
    void fail(Indexer& x, const std::string& why, const std::string& url = {});
    void takeError(Indexer& x, const NewznabError& e);
    void nextNzb();
    void settle();
    void setStatus(const QString& text);

    const TOptions& options_;
    std::filesystem::path dataRoot_;
    std::vector<std::unique_ptr<Indexer>> indexers_;
    std::vector<NewznabRow> rows_;
    NewznabQuery query_;
    ImportSink sink_;
    Today today_;
    int timeoutMs_ = HttpFetcher::kDefaultTimeoutMs;
    qint64 maxBody_ = HttpFetcher::kDefaultMaxBody;
    QString status_;
    std::vector<std::string> problems_;  // per indexer, for the status line
    struct PendingNzb {
        NewznabRow row;
        bool paused = false;
    };
    std::vector<PendingNzb> nzbs_;  // still to fetch
    int saved_ = 0;
    bool fetchingNzbs_ = false;
    bool nzbRound_ = false;  // the request running is an NZB fetch
};

}  // namespace vexlo
