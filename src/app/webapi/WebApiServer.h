#pragma once
// The download-client API that Sonarr, Radarr and Prowlarr speak (SABnzbd's
// /api): Qt's HTTP server on the configured host and port, off unless
// [WebApi] Enabled is set. Every mode but "version" needs the key; bodies,
// uploads, connections and slow clients are capped; addurl fetches only
// http and https; addlocalfile reads only .nzb/.zip/.gz files inside the NZB
// folder or the monitored folder.
#include <QAbstractHttpServer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/webapi/WebApiForm.h"
#include "app/webapi/WebApiJobs.h"

class QTcpServer;

namespace vexlo {

class AppController;
class HttpFetcher;
struct QueueEntry;

struct WebApiLimits {
    qint64 maxBody = 32 << 20;      // request bytes per connection (headers and body)
    qint64 maxNzb = 32 << 20;       // an NZB fetched by addurl or read by addlocalfile
    int idleMs = 15000;             // a connection that sends nothing this long is closed
    int maxConnections = 32;
    int fetchTimeoutMs = 60000;     // addurl
};

class WebApiServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "4.3.3";

    explicit WebApiServer(AppController& app, QObject* parent = nullptr);
    ~WebApiServer() override;

    void setLimits(const WebApiLimits& limits) { limits_ = limits; }
    // Listens on the options' host and port; false (logged) when it cannot.
    bool start();
    quint16 port() const;

    // The job id of a collection name.
    static QString jobId(const std::string& name);
    // The jobs and their history (misc/apihistory.json).
    WebApiJobs& jobs() { return *jobs_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        QJsonObject json;
        QByteArray text;  // for output=text answers
    };
    Answer answer(const WebApiForm& form);
    QJsonObject queueObject(const WebApiForm& form);
    QJsonObject queueAction(const WebApiForm& form);
    QJsonObject historyObject(const WebApiForm& form);
    QJsonObject historyDelete(const WebApiForm& form);
    QJsonObject configObject() const;
    QJsonObject addNzb(const QByteArray& data, const QString& name, const WebApiForm& form);
    QJsonObject addUrl(const WebApiForm& form);
    QJsonObject addLocalFile(const WebApiForm& form);
    QJsonObject setSpeedLimit(const QString& value);
    std::string categoryOf(const std::string& downloadFolder) const;
    QueueEntry* findJob(const QString& id) const;
    static QJsonObject failure(const QString& error);

    AppController& app_;
    WebApiLimits limits_;
    QPointer<QTcpServer> tcp_;
    std::vector<std::unique_ptr<HttpFetcher>> fetches_;
    std::unique_ptr<WebApiJobs> jobs_;
    QTimer queueWatch_;  // new collections become jobs
};

}  // namespace vexlo
