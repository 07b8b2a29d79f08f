#pragma once
// The NL SS search and fetch operations over the client and the result list,
// shared by the tab and the command line: builds the requests, hands replies to
// the parsers, fills the list, adds fetched results to the queue or an NZB file.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "search/nlss/NlssClient.h"
#include "search/nlss/NlssImport.h"
#include "search/nlss/NlssResults.h"
#include "search/nlss/NlssWire.h"

namespace vexlo {

class Queue;
struct TOptions;

// The age box: 1 to 10 days, then 15 to 200 in steps of 5 (index 0 = 1 day).
int nlssDaysForIndex(int index);
// The search text as the service reads it: its 8-bit code page, no line breaks.
std::string nlssServiceText(std::string_view utf8);

class NlssSearch : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, Search, Queue, ToNzb };
    struct SearchParams {
        std::string text;  // UTF-8
        NlssCategory category = NlssCategory::General;
        int days = 1;
        bool repeat = false;       // Shift held at Search
        bool collections = false;  // "Collections" down: group the results
        NlssGroupingModes modes;
    };

    NlssSearch(Queue& queue, TOptions& options, std::string versionText, QObject* parent = nullptr);
    ~NlssSearch() override;

    NlssResults& results() { return results_; }
    NlssClient& client() { return client_; }
    bool busy() const { return client_.busy(); }
    // The Collections toggle changed while a search runs: its reply is grouped (or not) by this.
    void setGrouping(bool collections, const NlssGroupingModes& modes) {
        collections_ = collections;
        modes_ = modes;
    }
    Kind kind() const { return kind_; }
    // The service messages of the last search (the status label's tooltip).
    const std::string& messages() const { return messages_; }
    const std::string& statusText() const { return status_; }
    void setLanguage(const LanguageTexts* texts) { texts_ = texts; }

    // Starts a search (the list is cleared first). False with a reason in error when
    // it cannot start (busy, no key or vector, empty text).
    bool search(const SearchParams& params, std::string& error);
    // Fetches the message ids of the selected rows, then adds them to the queue.
    bool fetchToQueue(const std::vector<NlssRow*>& selection, const NlssQueueRequest& request, std::string& error);
    // Fetches the message ids of the selected rows, then writes them to an NZB file.
    bool fetchToNzb(const std::vector<NlssRow*>& selection, const std::filesystem::path& path, std::string& error);
    void abort() { client_.abort(); }

    // Asks where "Add to queue" exports when NLSSExporttoNZBAskforFilename is set
    // (empty path: no export). Without it the export is skipped.
    std::function<std::filesystem::path(const std::string& proposedName)> askExportPath;

signals:
    void statusChanged(const QString& text);
    void messagesChanged(const QString& text);
    void spin();
    void rowsChanged();                  // rows added, grouped or cleared
    void searchDone(int results);
    void fetchDone(bool ok, const QString& where);  // the collection name or the NZB path
    void requestEnded();                 // idle again (after success or failure)

private:
    bool send(const std::string& text, Kind kind, NlssCategory category, bool repeat, std::string& error);
    bool startFetch(const std::vector<NlssRow*>& selection, Kind kind, std::string& error);
    void onReply(const QByteArray& reply);
    void handleSearchReply(const std::string& text);
    void handleIdsReply(const std::string& text, Kind kind);
    std::string msgText(std::string_view key, std::string_view builtin) const;
    void setStatus(const std::string& text);
    void addMessages(const std::vector<std::string>& lines);

    Queue& queue_;
    TOptions& options_;
    std::string version_;
    NlssClient client_;
    NlssResults results_;
    const LanguageTexts* texts_ = nullptr;
    Kind kind_ = Kind::None;
    std::string tail_;  // protocol tail of the last search
    NlssCategory lastCategory_ = NlssCategory::General;
    bool collections_ = false;
    NlssGroupingModes modes_;
    std::vector<NlssRow*> pending_;
    NlssQueueRequest queueRequest_;
    std::filesystem::path nzbPath_;
    std::string messages_, status_;
};

}  // namespace vexlo
