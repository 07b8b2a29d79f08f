/*
 * Serves a SABnzbd-style download-client API over HTTP on /api and /sabnzbd/api, with or without a
 * trailing slash. Each request's query and body fill a WebApiForm; answer checks the key and
 * dispatches on mode, and handleRequest writes the result as XML, plain text or compact JSON. The
 * queue and history views read the queue through WebApiJobs, which a one-second timer and each
 * view refresh. Uploads, URLs and local files reach the import thread, all but archives through
 * addNzb. GuardedTcpServer sits under the HTTP layer and caps connections, request size and
 * silence; nothing is served until start succeeds.
 */
#include "app/webapi/WebApiServer.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <memory>

#include "app/AppController.h"
#include "app/webapi/WebApiKey.h"
#include "app/webapi/WebApiXml.h"
#include "base/FreeSpace.h"
#include "base/Log.h"
#include "config/Options.h"
#include "engine/EngineStatus.h"
#include "queue/ImportnzbThread.h"
#include "queue/NzbNaming.h"
#include "queue/Queue.h"
#include "queue/QueueDelete.h"
#include "queue/QueueEntry.h"
#include "queue/QueueText.h"
#include "search/RedactedUrl.h"
#include "search/sites/HttpFetcher.h"
#include "search/sites/SiteFiles.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

constexpr const char* kTag = " [API] ";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Counts the bytes each connection sends and closes it past the cap, after a
// silence, or beyond the number of connections allowed.
class GuardedTcpServer : public QTcpServer {
public:
    // limits_ is a reference, so the WebApiLimits it names must outlive this server.
    GuardedTcpServer(const WebApiLimits& limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

protected:
    // Takes each accepted descriptor itself so the limits are attached before the HTTP layer sees
    // the socket.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // Connections past the cap are aborted before being counted and get no disconnected
        // handler, which keeps open_ balanced.
        if (open_ >= limits_.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++open_;
        // A child of the socket, so it goes with it; it restarts on each block read and reply
        // written, and aborts the socket when it runs out.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(limits_.idleMs);
        // Lives as long as the last connection that counts with it (the socket's).
        auto received = std::make_shared<qint64>(0);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Connected before the HTTP server's own reader: sees every block first.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle, received] {
            *received += socket->bytesAvailable();
            // Counts every byte since the last reply, headers included: with a cap of 1,000,000,
            // blocks of 400,000 abort the connection on the third.
            if (*received > limits_.maxBody) {
                logMsg(kTag, "A request larger than " + std::to_string(limits_.maxBody) + " bytes was refused", LogError);
                socket->abort();
                return;
            }
            idle->start();
        });
        // Once a reply goes out, the count restarts so a kept-alive connection can send its next
        // request.
        connect(socket, &QTcpSocket::bytesWritten, idle, [idle, received] {
            *received = 0;  // a reply went out: the next request counts anew
            idle->start();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] { --open_; });
        // Started at once, so a connection that never sends anything is closed too.
        idle->start();
        // Handing the socket over last makes the handlers above run before those the HTTP server
        // attaches afterwards.
        addPendingConnection(socket);
    }

private:
    const WebApiLimits& limits_;
    int open_ = 0;
};

// Binary megabytes with two decimals: 1,572,864 bytes give "1.50".
QString formatMb(std::int64_t bytes) { return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 2); }

// Bytes over kilobytes per second as H:MM:SS: 10,485,760 bytes at 512 give 20 seconds, "0:00:20";
// hours are not capped at 24.
QString timeLeft(std::int64_t bytes, double kbPerSec) {
    // Nothing left or a speed at or below 0.1 reads as zero instead of dividing by a near-zero
    // speed.
    if (bytes <= 0 || kbPerSec <= 0.1) return QStringLiteral("0:00:00");
    const auto s = static_cast<qint64>(static_cast<double>(bytes) / 1024.0 / kbPerSec);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

// Resolves both paths, links and dot parts included, then checks that every component of the
// folder starts the file's path.
bool insideFolder(const fs::path& file, const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec || base.empty()) return false;
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto b = base.begin(), r = real.begin();
    // An empty component, as a trailing separator leaves, ends the comparison without having to
    // match.
    for (; b != base.end() && !b->empty(); ++b, ++r)
        if (r == real.end() || *r != *b) return false;
    return true;
}

// Judged by the name alone; answer also accepts an upload whose first 4,096 bytes contain "<nzb".
bool nzbLike(const QString& name) {
    const QString n = name.toLower();
    return n.endsWith(".nzb") || n.endsWith(".zip") || n.endsWith(".gz");
}

// Strips the directory and the first known ending, ignoring case: "Show.NZB.gz" gives "Show", as
// ".nzb.gz" is tried before ".gz".
QString stemOf(const QString& fileName) {
    QString n = QFileInfo(fileName).fileName();
    for (const char* ext : {".nzb.gz", ".nzb", ".zip", ".gz"})
        if (n.toLower().endsWith(QLatin1String(ext))) return n.left(n.size() - static_cast<int>(qstrlen(ext)));
    return n;
}

}  // namespace

// The job list is loaded and filled from the queue at once, then refreshed every second so
// collections added outside the API get jobs soon after they arrive.
WebApiServer::WebApiServer(AppController& app, QObject* parent) : QAbstractHttpServer(parent), app_(app) {
    jobs_ = std::make_unique<WebApiJobs>(app_.dataFolder().misc() / "apihistory.json",
                                         [this](const std::string& folder) { return categoryOf(folder); });
    jobs_->seeQueue(app_.queue());
    queueWatch_.setInterval(1000);
    connect(&queueWatch_, &QTimer::timeout, this, [this] { jobs_->seeQueue(app_.queue()); });
    queueWatch_.start();
}

WebApiServer::~WebApiServer() = default;

bool WebApiServer::start() {
    const TWebApiSettings& s = app_.options().WebApi;
    QHostAddress host;
    // The host must be a literal IP address; a host name leaves the API off.
    if (!host.setAddress(qs(s.Host))) {
        logMsg(kTag, "The API's host " + s.Host + " is no IP address; the API stays off", LogError);
        return false;
    }
    auto* tcp = new GuardedTcpServer(limits_, this);
    // On a failed listen the guard server is deleted and tcp_ is left as it was, so port() keeps
    // answering 0 when nothing was bound.
    if (!tcp->listen(host, static_cast<quint16>(s.Port))) {
        logMsg(kTag, "The API cannot listen on " + s.Host + ":" + std::to_string(s.Port) + ": " + tcp->errorString().toStdString(), LogError);
        delete tcp;
        return false;
    }
    tcp_ = tcp;
    // bind hands the listening server to the HTTP layer, which then reads each accepted socket.
    bind(tcp);
    logMsg(kTag, "The download-client API listens on " + s.Host + ":" + std::to_string(tcp->serverPort()));
    return true;
}

// 0 until start succeeds.
quint16 WebApiServer::port() const { return tcp_ ? tcp_->serverPort() : 0; }

// The id depends on the name only: "SABnzbd_nzo_" and the first 16 hex digits of its MD5, so one
// name always gives one id and two collections with the same name share it.
QString WebApiServer::jobId(const std::string& name) {
    const QByteArray h = QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Md5).toHex();
    return QStringLiteral("SABnzbd_nzo_") + QString::fromLatin1(h.left(16));
}

// Answers every path that handleRequest declines.
void WebApiServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write("Not found\n", "text/plain", QHttpServerResponder::StatusCode::NotFound);
}

bool WebApiServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // Returning false for any other path leaves the request to missingHandler.
    if (path != QLatin1String("/api") && path != QLatin1String("/sabnzbd/api") && path != QLatin1String("/api/") &&
        path != QLatin1String("/sabnzbd/api/"))
        return false;
    WebApiForm form;
    // Query parameters go in first, then the fields of a POST body.
    addUrlEncoded(form, request.url().query(QUrl::FullyEncoded).toUtf8());
    const QByteArray type = request.value("content-type").toLower();
    if (request.method() == QHttpServerRequest::Method::Post) {
        if (type.startsWith("multipart/form-data")) {
            // A malformed multipart body is answered at once in the requested format, before the
            // key is checked.
            if (!addMultipart(form, request.value("content-type"), request.body())) {
                if (form.value("output") == QLatin1String("xml"))
                    makeResponder(request, socket).write(webApiXml(failure("malformed upload")), "text/xml");
                else
                    makeResponder(request, socket).write(QJsonDocument(failure("malformed upload")).toJson(QJsonDocument::Compact),
                                                         "application/json");
                return true;
            }
        } else {
            addUrlEncoded(form, request.body());
        }
    }
    const Answer a = answer(form);
    QHttpServerResponder responder = makeResponder(request, socket);
    const QString output = form.value("output");
    // XML wins whenever asked for; otherwise plain text goes out when there is some and JSON was
    // not asked for, so mode=version with no output gives the bare version line.
    if (output == QLatin1String("xml")) responder.write(webApiXml(a.json), "text/xml");
    else if (!a.text.isEmpty() && output != QLatin1String("json")) responder.write(a.text, "text/plain");
    else responder.write(QJsonDocument(a.json).toJson(QJsonDocument::Compact), "application/json");
    return true;
}

QJsonObject WebApiServer::failure(const QString& error) { return QJsonObject{{"status", false}, {"error", error}}; }

WebApiServer::Answer WebApiServer::answer(const WebApiForm& form) {
    const QString mode = form.value("mode");
    // Only the version is answered without a key; every other mode needs a matching apikey first.
    if (mode == QLatin1String("version")) return {QJsonObject{{"version", kVersion}}, QByteArray(kVersion) + "\n"};
    const QString key = form.value("apikey");
    if (key.isEmpty()) return {failure("API Key Required"), "API Key Required\n"};
    if (!sameWebApiKey(key.toStdString(), app_.options().WebApi.ApiKey)) return {failure("API Key Incorrect"), "API Key Incorrect\n"};
    if (mode == QLatin1String("auth")) return {QJsonObject{{"auth", "apikey"}}, "apikey\n"};
    if (mode == QLatin1String("get_cats")) {
        // "*" always leads, then the configured category names.
        QJsonArray cats{"*"};
        for (const auto& c : parseWebApiCategories(app_.options().WebApi.Categories)) cats.append(qs(c.name));
        return {QJsonObject{{"categories", cats}}, {}};
    }
    if (mode == QLatin1String("get_config")) return {QJsonObject{{"config", configObject()}}, {}};
    if (mode == QLatin1String("queue")) {
        // A name turns a queue request into an action on jobs; without one it lists the queue.
        if (!form.value("name").isEmpty()) return {queueAction(form), {}};
        return {QJsonObject{{"queue", queueObject(form)}}, {}};
    }
    if (mode == QLatin1String("history")) {
        if (form.value("name") == QLatin1String("delete")) return {historyDelete(form), {}};
        // Delete is the only history action.
        if (!form.value("name").isEmpty()) return {failure("not implemented"), "not implemented\n"};
        return {QJsonObject{{"history", historyObject(form)}}, {}};
    }
    if (mode == QLatin1String("addfile")) {
        if (form.files.empty()) return {failure("No file uploaded"), {}};
        const WebApiUpload& f = form.files.front();
        // Only the first uploaded file is read; it passes on an NZB or archive ending, or when its
        // first 4,096 bytes contain "<nzb" in any case.
        if (!nzbLike(f.fileName) && !f.data.left(4096).toLower().contains("<nzb")) return {failure("Not an NZB file"), {}};
        const QString name = form.value("nzbname").isEmpty() ? stemOf(f.fileName) : form.value("nzbname");
        return {addNzb(f.data, name, form), {}};
    }
    if (mode == QLatin1String("addurl")) return {addUrl(form), {}};
    if (mode == QLatin1String("addlocalfile")) return {addLocalFile(form), {}};
    if (mode == QLatin1String("pause") || mode == QLatin1String("resume")) {
        // Pause and resume act on the whole download, not on one job.
        app_.setPaused(mode == QLatin1String("pause"));
        return {QJsonObject{{"status", true}}, "ok\n"};
    }
    if (mode == QLatin1String("config") && form.value("name") == QLatin1String("speedlimit"))
        return {setSpeedLimit(form.value("value")), "ok\n"};
    if (mode == QLatin1String("fullstatus") || mode == QLatin1String("status")) {
        const EngineStatus* s = app_.engineStatus();
        // Without a running engine the speed reads 0.
        const double speed = s ? s->CurrentSpeed : 0;
        return {QJsonObject{{"status", QJsonObject{{"paused", app_.paused()},
                                                  {"kbpersec", QString::number(speed, 'f', 2)},
                                                  {"speed", QString::number(speed / 1024.0, 'f', 1) + " M"},
                                                  {"completedir", qs(app_.options().DownloadDir)},
                                                  {"version", kVersion}}}},
                {}};
    }
    return {failure("not implemented"), "not implemented\n"};
}

QJsonObject WebApiServer::configObject() const {
    const TOptions& o = app_.options();
    QJsonArray cats;
    // "*" comes first with order 0; the configured categories follow, numbered from 1.
    cats.append(QJsonObject{{"name", "*"}, {"order", 0}, {"dir", ""}, {"pp", "3"}, {"script", "None"}, {"priority", 0}});
    int order = 1;
    for (const auto& c : parseWebApiCategories(o.WebApi.Categories))
        cats.append(QJsonObject{{"name", qs(c.name)}, {"order", order++}, {"dir", qs(c.folder)}, {"pp", ""}, {"script", "Default"}, {"priority", -100}});
    // The stored key is not echoed: api_key goes out empty.
    QJsonObject misc{{"complete_dir", qs(o.DownloadDir)}, {"download_dir", qs(o.TempDir)}, {"pre_check", false},
                     {"history_retention", ""}, {"enable_tv_sorting", false}, {"enable_movie_sorting", false},
                     {"enable_date_sorting", false}, {"tv_categories", QJsonArray()}, {"movie_categories", QJsonArray()},
                     {"date_categories", QJsonArray()}, {"api_key", ""}};
    return QJsonObject{{"misc", misc}, {"categories", cats}, {"sorters", QJsonArray()}, {"servers", QJsonArray()}};
}

// The first configured category whose folder under DownloadDir holds the download folder names it;
// "*" when none does.
std::string WebApiServer::categoryOf(const std::string& downloadFolder) const {
    const TOptions& o = app_.options();
    for (const auto& cat : parseWebApiCategories(o.WebApi.Categories)) {
        const fs::path base = fs::path(o.DownloadDir) / cat.folder;
        if (insideFolder(downloadFolder, base.string())) return cat.name;
    }
    return "*";
}

// Returns the first collection with that id that has not moved to the history, so a finished
// collection still in the queue cannot be acted on.
QueueEntry* WebApiServer::findJob(const QString& id) const {
    for (const auto& c : app_.queue().collections())
        if (jobId(c->Name) == id && !jobs_->pastQueue(c->Id)) return c.get();
    return nullptr;
}

QJsonObject WebApiServer::queueObject(const WebApiForm& form) {
    Queue& q = app_.queue();
    const EngineStatus* s = app_.engineStatus();
    const double speed = s ? s->CurrentSpeed : 0;
    const int start = std::max(0, form.value("start").toInt());
    const int limit = form.value("limit").toInt();
    const QString wanted = form.value("cat");
    QJsonArray rows;
    std::int64_t total = 0, left = 0;
    int index = 0, listed = 0, counted = 0;
    // Refreshed first so a collection added since the last tick is listed with its job.
    jobs_->seeQueue(q);
    for (const auto& c : q.collections()) {
        // Downloaded and in post-processing or done: shown in the history.
        if (jobs_->pastQueue(c->Id)) continue;
        // counted spans every category and index only matching ones; noofslots reports index and
        // noofslots_total counted.
        ++counted;
        total += c->TotalBytes;
        left += c->RemainingBytes;
        const QString cat = qs(categoryOf(c->DownloadFolder));
        // An empty cat or "*" lists every category; otherwise the name must match exactly, case
        // included.
        if (!wanted.isEmpty() && wanted != QLatin1String("*") && wanted != cat) continue;
        const int at = index++;
        // With start 1 and limit 2, only matches 1 and 2 are listed, though all are counted.
        if (at < start || (limit > 0 && listed >= limit)) continue;
        ++listed;
        const bool paused = c->Status == CollectionPaused;
        // 200 bytes with 50 left give 75; a collection of no bytes gives 0.
        const int pct = c->TotalBytes > 0 ? static_cast<int>(100 * (c->TotalBytes - c->RemainingBytes) / c->TotalBytes) : 0;
        rows.append(QJsonObject{{"index", at},
                                 {"nzo_id", jobId(c->Name)},
                                 {"filename", qs(c->Name)},
                                 {"status", paused ? "Paused" : (c->ActiveSegments > 0 ? "Downloading" : "Queued")},
                                 {"mb", formatMb(c->TotalBytes)},
                                 {"mbleft", formatMb(c->RemainingBytes)},
                                 {"size", formatMb(c->TotalBytes) + " MB"},
                                 {"sizeleft", formatMb(c->RemainingBytes) + " MB"},
                                 {"percentage", QString::number(pct)},
                                 {"timeleft", timeLeft(c->RemainingBytes, paused ? 0 : speed)},
                                 {"cat", cat},
                                 {"priority", "Normal"},
                                 {"labels", QJsonArray()}});
    }
    // A negative free size shows as 0; otherwise bytes over 2^30 with two decimals.
    const std::int64_t free = freeBytes(app_.options().DownloadDir);
    // speedlimit reports 100 minus ten per engine level, so level 3 reads 70, the reverse of
    // setSpeedLimit's mapping.
    return QJsonObject{{"status", app_.paused() ? "Paused" : (q.collectionCount() ? "Downloading" : "Idle")},
                       {"paused", app_.paused()},
                       {"kbpersec", QString::number(speed, 'f', 2)},
                       {"speed", QString::number(speed / 1024.0, 'f', 1) + " M"},
                       {"speedlimit", QString::number(s ? 100 - 10 * s->LimitLevel : 100)},
                       {"mb", formatMb(total)},
                       {"mbleft", formatMb(left)},
                       {"timeleft", timeLeft(left, app_.paused() ? 0 : speed)},
                       {"diskspace1", QString::number(free < 0 ? 0.0 : static_cast<double>(free) / (1 << 30), 'f', 2)},
                       {"diskspacetotal1", ""},
                       {"noofslots", index},
                       {"noofslots_total", counted},
                       {"version", kVersion},
                       {"slots", rows}};
}

QJsonObject WebApiServer::queueAction(const WebApiForm& form) {
    const QString name = form.value("name");
    QStringList ids = form.value("value").split(',', Qt::SkipEmptyParts);
    Queue& q = app_.queue();
    // Delete with value "all" expands to every job still shown in the queue.
    if (name == QLatin1String("delete") && form.value("value") == QLatin1String("all")) {
        ids.clear();
        for (const auto& c : q.collections())
            if (!jobs_->pastQueue(c->Id)) ids << jobId(c->Name);
    }
    QJsonArray done;
    for (const QString& id : ids) {
        // Ids that match no queued job are skipped and left out of nzo_ids.
        QueueEntry* c = findJob(id.trimmed());
        if (!c) continue;
        if (name == QLatin1String("delete")) {
            if (deleteSelection(q, {c}, nullptr, app_.options().TempDir).playCollectionDeleted) app_.playCollectionDeleted();
        } else if (name == QLatin1String("pause")) {
            q.pauseCollection(c);
        } else if (name == QLatin1String("resume")) {
            q.unpauseCollection(c);
        } else {
            // An unknown action fails as soon as a job is found; with no matching job the reply is
            // status false instead.
            return failure("not implemented");
        }
        done.append(id.trimmed());
    }
    // status is true only when at least one job was acted on.
    return QJsonObject{{"status", !done.isEmpty()}, {"nzo_ids", done}};
}

QJsonObject WebApiServer::addNzb(const QByteArray& data, const QString& given, const WebApiForm& form) {
    TImportnzbThread* import = app_.importThread();
    if (!import) return failure("the import is not running");
    // A copy, so a category's folders apply to this import alone.
    TOptions o = app_.options();
    const QString cat = form.value("cat");
    // A category's folder, matched ignoring case, is appended to the download folder and, when
    // unpacking elsewhere, to that folder too.
    if (!cat.isEmpty() && cat != QLatin1String("*")) {
        bool known = false;
        for (const auto& c : parseWebApiCategories(o.WebApi.Categories))
            if (qs(c.name).compare(cat, Qt::CaseInsensitive) == 0) {
                o.DownloadDir = (fs::path(o.DownloadDir) / c.folder).string() + "/";
                if (o.UnrarToDifferentDir) o.UnrarDifferentDir = (fs::path(o.UnrarDifferentDir) / c.folder).string() + "/";
                known = true;
            }
        // An unknown category is refused before anything is written.
        if (!known) return failure("unknown category " + cat);
    }
    // An empty name falls back to "nzb" before the naming rules run.
    const std::string queueName = Newzbinunderscore(given.isEmpty() ? std::string("nzb") : given.toStdString(), o);
    const std::string name = CleanFileName(queueName);
    if (name.empty()) return failure("no usable name");
    const CollectionFolders folders = collectionFolders(queueName, o);
    const fs::path dir = o.NZBDir.empty() ? app_.dataFolder().root / "nzb" : fs::path(o.NZBDir);
    const fs::path saved = saveUnderFreeName(dir, name, ".nzb", std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    // An empty path from saveUnderFreeName means the NZB was not stored in the NZB folder (the
    // configured one, or "nzb" under the data root).
    if (saved.empty()) return failure("the NZB cannot be saved");
    const int priority = form.value("priority").toInt();
    // Priority -2 adds the job paused, 1 or more passes "f", anything else an empty flag.
    const bool paused = priority == -2;
    import->AddtoNZBThread(name, saved.string(), paused ? "p" : (priority >= 1 ? "f" : ""), "", folders.download, folders.unrar);
    logMsg(kTag, "Added " + name + (cat.isEmpty() ? std::string() : " in category " + cat.toStdString()));
    // The id comes from the cleaned name through jobId, as the queue's jobs do.
    return QJsonObject{{"status", true}, {"nzo_ids", QJsonArray{jobId(name)}}};
}

QJsonObject WebApiServer::addUrl(const WebApiForm& form) {
    // StrictMode rejects malformed addresses; only http and https with a host go on.
    const QUrl url(form.value("name"), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || url.host().isEmpty())
        return failure("only http and https addresses are fetched");
    QString name = form.value("nzbname");
    // The name comes from nzbname, else the address's file name without its NZB ending, else
    // "nzb".
    if (name.isEmpty()) name = stemOf(url.fileName());
    if (name.isEmpty()) name = QStringLiteral("nzb");
    auto fetcher = std::make_unique<HttpFetcher>();
    fetcher->setMaxBody(limits_.maxNzb);
    fetcher->setTimeout(limits_.fetchTimeoutMs);
    fetcher->applyOptions(app_.options());
    HttpFetcher* raw = fetcher.get();
    const std::string shown = redactedUrl(url.toString().toStdString());
    // Copied because the request's form is gone when the fetch ends.
    WebApiForm kept = form;
    // Runs when the fetch ends; problems only reach the log, since the client was answered
    // already.
    connect(raw, &HttpFetcher::finished, this, [this, raw, name, kept, shown](const HttpResult& r) {
        if (!r.ok()) logMsg(kTag, "Cannot fetch " + shown + ": " + (r.error.isEmpty() ? "HTTP status " + std::to_string(r.status) : redactedUrl(r.error.toStdString())), LogError);
        else if (!r.body.left(4096).toLower().contains("<nzb")) logMsg(kTag, shown + " is no NZB file", LogError);
        else addNzb(r.body, name, kept);
        // The fetcher is released from its owner and deleted later, because the signal this
        // handler runs in is still being emitted.
        for (auto it = fetches_.begin(); it != fetches_.end(); ++it)
            if (it->get() == raw) {
                it->release()->deleteLater();
                fetches_.erase(it);
                break;
            }
    });
    HttpRequest request;
    request.url = url;
    request.userAgent = "Vexlo";
    request.gzip = true;
    // If the fetch cannot start, fetcher is destroyed on return along with its connection, and
    // fetches_ never holds it.
    if (!raw->start(request)) return failure("the address cannot be fetched");
    fetches_.push_back(std::move(fetcher));
    const std::string queueName = Newzbinunderscore(name.toStdString(), app_.options());
    // The reply precedes the download: the id is derived from the name, and the content is checked
    // only when it arrives.
    return QJsonObject{{"status", true}, {"nzo_ids", QJsonArray{jobId(CleanFileName(queueName))}}};
}

QJsonObject WebApiServer::addLocalFile(const WebApiForm& form) {
    const TOptions& o = app_.options();
    const QString given = form.value("name");
    // Only the name's ending is checked here, before any file access.
    if (!nzbLike(given)) return failure("only .nzb, .zip and .gz files are read");
    const fs::path file = given.toStdString();
    std::error_code ec;
    // Only absolute paths inside the NZB folder, or inside the monitored folder while monitoring
    // is on, are read; insideFolder resolves links first.
    if (!file.is_absolute() || !(insideFolder(file, o.NZBDir) || (o.MonitorFolderForNZBfiles && insideFolder(file, o.MonitorFolder))))
        return failure("the file is outside the NZB folder and the monitored folder");
    if (!fs::is_regular_file(file, ec)) return failure("no such file");
    const auto size = fs::file_size(file, ec);
    // Files larger than limits_.maxNzb, or whose size cannot be read, are refused before reading.
    if (ec || size > static_cast<std::uintmax_t>(limits_.maxNzb)) return failure("the file is too large");
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    const QString name = form.value("nzbname").isEmpty() ? stemOf(given) : form.value("nzbname");
    // An .nzb file goes through addNzb, so cat and priority apply.
    if (given.toLower().endsWith(QLatin1String(".nzb"))) return addNzb(QByteArray::fromStdString(data), name, form);
    // Archives go to the import as they are; it reads the NZB files inside.
    TImportnzbThread* import = app_.importThread();
    if (!import) return failure("the import is not running");
    // Archives are passed by their resolved path; cat and priority from the form are not passed on
    // this path.
    app_.importNzb(fs::canonical(file, ec).string(), "");
    return QJsonObject{{"status", true}, {"nzo_ids", QJsonArray{jobId(CleanFileName(Newzbinunderscore(name.toStdString(), o)))}}};
}

QJsonObject WebApiServer::setSpeedLimit(const QString& value) {
    EngineStatus* s = app_.engineStatus();
    if (!s) return failure("the engine is not running");
    bool ok = false;
    const int pct = value.trimmed().toInt(&ok);
    if (!ok || pct < 0 || pct > 100) return failure("speedlimit takes a percentage from 0 to 100");
    // 0 and 100 both give level 0; otherwise (100 − pct) is rounded to tens and kept within 1 to
    // 9: 75 gives 3, 96 gives 1, 5 gives 9.
    const int level = (pct == 0 || pct == 100) ? 0 : std::clamp((100 - pct + 5) / 10, 1, 9);
    s->ManualLevel = level;
    s->SetspeedLimit(level);
    return QJsonObject{{"status", true}};
}

}  // namespace vexlo
