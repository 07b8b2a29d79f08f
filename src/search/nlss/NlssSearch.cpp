/*
 * Runs one NL SS request at a time through the client: search or fetch builds the request text and
 * hands it to send, which enciphers it and remembers the request kind. onReply inflates the reply
 * and passes it to the search or message-id handler by that remembered kind. The search handler
 * fills the result list. The id handler fills the pending rows and sends them to the queue or an
 * NZB file. The last search's protocol tail and category are kept, because every later id request
 * reuses them.
 */
#include "search/nlss/NlssSearch.h"

#include <QString>

#include "base/Log.h"
#include "base/Strings.h"
#include "config/Options.h"
#include "queue/Queue.h"
#include "search/nlss/NlssCipher.h"
#include "search/nlss/NlssReply.h"

namespace vexlo {

// Index 3 gives 4 days and index 10 gives 15. Index 12 gives 15 + 2 * 5 = 25. Index 48 would give
// 205 and is capped at 200, and any negative index gives 1.
int nlssDaysForIndex(int index) {
    if (index < 0) return 1;
    return index < 10 ? index + 1 : std::min(15 + (index - 10) * 5, 200);
}

std::string nlssServiceText(std::string_view utf8) {
    // The UTF-8 text is decoded into a QString first so the breaks can be replaced as characters;
    // anything outside Latin-1 is lost in the final conversion.
    QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // A line break would start a protocol line of its own.
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.toLatin1().toStdString();
}

NlssSearch::NlssSearch(Queue& queue, TOptions& options, std::string versionText, QObject* parent)
    : QObject(parent), queue_(queue), options_(options), version_(std::move(versionText)), results_(queue, options) {
    connect(&client_, &NlssClient::statusChanged, this, [this](NlssStatus s) { setStatus(nlssStatusText(s, texts_)); });
    connect(&client_, &NlssClient::received, this, [this](std::int64_t) { emit spin(); });
    connect(&client_, &NlssClient::replyReady, this, &NlssSearch::onReply);
    // A failed request clears the kind and the pending rows, so the next request can start; it
    // emits neither searchDone nor fetchDone, only requestEnded.
    connect(&client_, &NlssClient::failed, this, [this](NlssStatus) {
        kind_ = Kind::None;
        pending_.clear();
        emit requestEnded();
    });
}

std::string NlssSearch::msgText(std::string_view key, std::string_view builtin) const {
    // A language text overrides the built-in English only when the Misc section holds the key;
    // without language texts the built-in one is used.
    if (texts_ && texts_->has(LangSection::Misc, key)) return texts_->message(key);
    return std::string(builtin);
}

NlssSearch::~NlssSearch() {
    // A request in flight ends while the client goes; its signals must not reach us then.
    disconnect(&client_, nullptr, this, nullptr);
}

void NlssSearch::setStatus(const std::string& text) {
    status_ = text;
    emit statusChanged(QString::fromStdString(text));
}

void NlssSearch::addMessages(const std::vector<std::string>& lines) {
    for (const auto& m : lines) {
        if (!messages_.empty()) messages_ += "\n";
        messages_ += m;
    }
    if (!lines.empty()) emit messagesChanged(QString::fromStdString(messages_));
}

bool NlssSearch::send(const std::string& text, Kind kind, NlssCategory category, bool repeat, std::string& error) {
    if (client_.busy()) {
        error = "a request is in flight";
        return false;
    }
    // On failure fromSettings leaves its reason in error, which the caller shows.
    const auto cipher = NlssCipher::fromSettings(options_.Services.NLSSKey, options_.Services.NLSSIV, &error);
    if (!cipher) return false;
    std::string wire;
    if (!nlssEncodeRequest(text, *cipher, wire)) {
        error = "the request cannot be enciphered";
        return false;
    }
    const std::string& host =
        category == NlssCategory::Erotica ? options_.Services.NLSSEroticaHost : options_.Services.NLSSGeneralHost;
    // The kind is set before the client starts so that onReply, which reads it, knows which
    // handler gets the reply.
    kind_ = kind;
    client_.start(nlssEndpoint(host, options_.AltNLSSPort), QByteArray::fromStdString(wire), options_, repeat);
    return true;
}

bool NlssSearch::search(const SearchParams& p, std::string& error) {
    const std::string text = nlssServiceText(trim(p.text));
    if (text.empty()) {
        error = "nothing to search for";
        return false;
    }
    if (client_.busy()) {
        error = "a request is in flight";
        return false;
    }
    const std::string tail =
        nlssProtocolTail(p.category, p.days, nlssServiceText(options_.NLSSLicenseID));
    // The list and messages are cleared only after the request was sent, so a refused search
    // leaves the previous results in place.
    if (!send(nlssSearchRequest(text, tail), Kind::Search, p.category, p.repeat, error)) return false;
    results_.clear();
    emit rowsChanged();
    messages_.clear();
    emit messagesChanged(QString());
    collections_ = p.collections;
    modes_ = p.modes;
    // Later id requests reuse this tail and category, so fetches go to the same host with the same
    // account and days as the search that produced the rows.
    tail_ = tail;
    lastCategory_ = p.category;
    return true;
}

bool NlssSearch::startFetch(const std::vector<NlssRow*>& selection, Kind kind, std::string& error) {
    std::vector<NlssRow*> rows = NlssResults::fetchRows(selection);
    if (rows.empty()) {
        error = "no rows selected";
        return false;
    }
    // An empty tail means no search has been sent yet, so there is nothing to ask the service
    // about.
    if (tail_.empty()) {
        error = "no search was made";
        return false;
    }
    std::vector<NlssIdRequestEntry> entries;
    for (const NlssRow* r : rows) entries.push_back({r->resultId, r->extraKey, r->totalParts});
    if (!send(nlssIdsRequest(entries, tail_), kind, lastCategory_, false, error)) return false;
    // The rows are held as raw pointers until the id reply arrives; the reply is matched to them
    // by handleIdsReply.
    pending_ = std::move(rows);
    return true;
}

bool NlssSearch::fetchToQueue(const std::vector<NlssRow*>& selection, const NlssQueueRequest& request,
                              std::string& error) {
    queueRequest_ = request;
    return startFetch(selection, Kind::Queue, error);
}

bool NlssSearch::fetchToNzb(const std::vector<NlssRow*>& selection, const std::filesystem::path& path,
                            std::string& error) {
    nzbPath_ = path;
    return startFetch(selection, Kind::ToNzb, error);
}

void NlssSearch::onReply(const QByteArray& reply) {
    std::string text, why;
    // The kind is copied and reset before handling, so the handlers and any slot on the emitted
    // signals see the search as idle.
    const Kind kind = kind_;
    kind_ = Kind::None;
    if (!nlssInflateReply(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())), text, why)) {
        logMsg(LogTag::Main, "NL SS reply dropped: " + why, LogError);
        pending_.clear();
        setStatus(msgText("errorparsingresults_string", "Error parsing results!"));
        // A damaged reply still ends the operation for the UI: a search reports 0 results, and a
        // fetch reports failure with no name.
        if (kind == Kind::Search) emit searchDone(0);
        else emit fetchDone(false, QString());
        emit requestEnded();
        return;
    }
    if (kind == Kind::Search) handleSearchReply(text);
    else handleIdsReply(text, kind);
    emit requestEnded();
}

void NlssSearch::handleSearchReply(const std::string& text) {
    NlssSearchReply reply = parseNlssSearchReply(text);
    addMessages(reply.messages);
    const TDateTime now = nowLocal();
    results_.add(std::move(reply.rows), now);
    // collections_ is read at reply time, so a Collections toggle made through setGrouping during
    // the search still applies.
    if (collections_) results_.group(modes_, now);
    emit rowsChanged();
    const std::size_t n = results_.resultCount();
    setStatus(std::to_string(n) + " " + msgText("ssresults_string", "results"));
    emit searchDone(static_cast<int>(n));
}

void NlssSearch::handleIdsReply(const std::string& text, Kind kind) {
    const NlssIdsReply reply = parseNlssIdsReply(text);
    addMessages(reply.messages);
    // Moving out and then clearing leaves pending_ empty for the next fetch, whatever the
    // moved-from state was.
    std::vector<NlssRow*> rows = std::move(pending_);
    pending_.clear();
    results_.applyIds(reply, rows);
    if (kind == Kind::ToNzb) {
        const std::filesystem::path path = std::move(nzbPath_);
        nzbPath_.clear();
        const bool ok = nlssExportNzb(rows, path, version_);
        if (!ok) logMsg(LogTag::Main, "NL SS: " + path.string() + " cannot be written", LogError);
        if (ok) setStatus(msgText("ssexportnzb_string", "Export to NZB done"));
        emit fetchDone(ok, QString::fromStdString(path.string()));
        return;
    }
    const NlssQueueRequest request = std::move(queueRequest_);
    queueRequest_ = {};
    QueueEntry* c = nlssAddToQueue(queue_, options_, rows, request);
    // Besides the queue, an NZB is written when the option is on, unless the request mode is Open.
    // The path comes from the callback when asking is set, where no callback means an empty path
    // and no export, and otherwise from the automatic path.
    if (options_.NLSSExporttoNZB && request.mode != NlssQueueRequest::Open) {
        std::filesystem::path path;
        if (options_.NLSSExporttoNZBAskforFilename) path = askExportPath ? askExportPath(request.name) : path;
        else path = nlssAutoExportPath(options_, request.name);
        if (!path.empty() && !nlssExportNzb(rows, path, version_))
            logMsg(LogTag::Main, "NL SS: " + path.string() + " cannot be written", LogError);
    }
    setStatus(msgText("ssexportqueue_string", "Export to queue done"));
    // The fetch is reported as successful when a queue entry was created; a failed NZB export is
    // only logged.
    emit fetchDone(c != nullptr, QString::fromStdString(request.name));
}

}  // namespace vexlo
