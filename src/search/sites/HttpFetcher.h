#pragma once
// One HTTP client of a search tab or the RSS tab: its own network manager, at
// most one request in flight, the HTTP proxy, gzip only when asked, a
// transfer time-out, a deadline for the whole request, few redirects and a cap
// on the reply size.
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QUrl>

#include "engine/HttpProxySettings.h"

class QNetworkReply;

namespace vexlo {

struct TOptions;

struct HttpRequest {
    QUrl url;
    QByteArray form;  // sent as a POST with a form body when post is set
    bool post = false;
    QByteArray userAgent = "Mozilla/4.0 (compatible; ICS)";
    QByteArray cookie;  // sent as the Cookie header when not empty
    bool gzip = false;  // accept gzip or deflate content coding
};

struct HttpResult {
    int status = 0;  // HTTP status; 0 when no reply came
    QByteArray body;
    bool aborted = false;
    bool tooLarge = false;
    bool timedOut = false;  // the request's deadline passed
    QString error;  // empty on a transfer without socket error
    QByteArray setCookie;  // the last Set-Cookie header up to its first ";"

    bool ok() const { return error.isEmpty() && status == 200 && !aborted && !tooLarge && !timedOut; }
};

class HttpFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultMaxBody = 16 << 20;
    static constexpr int kDefaultTimeoutMs = 60000;
    static constexpr int kDefaultDeadlineMs = 120000;
    static constexpr int kMaxRedirects = 5;

    explicit HttpFetcher(QObject* parent = nullptr);
    // HTTPRequestDeadline in milliseconds.
    static int deadlineFor(const TOptions& options);
    // The settings of the search clients: the HTTP proxy and the deadline.
    // Takes effect from the next request.
    void applyOptions(const TOptions& options);
    void setProxy(const HttpProxySettings& proxy);
    void setMaxBody(qint64 bytes) { maxBody_ = bytes; }
    // Inactivity time-out: no byte for this long ends the request.
    void setTimeout(int ms) { timeoutMs_ = ms; }
    // Deadline: the whole request, redirects and body included, ends after this long.
    void setDeadline(int ms) { deadlineMs_ = ms; }

    // False (nothing sent) while a request is in flight.
    bool start(const HttpRequest& request);
    // Cancels the request in flight; finished() follows with aborted set.
    void abort();
    bool busy() const { return !reply_.isNull(); }

signals:
    void received();  // a block of the reply arrived
    void finished(const vexlo::HttpResult& result);

private:
    void onReadyRead();
    void onFinished();
    void onDeadline();

    QNetworkAccessManager http_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    bool aborted_ = false;
    bool tooLarge_ = false;
    bool timedOut_ = false;
    QTimer deadline_;
    qint64 maxBody_ = kDefaultMaxBody;
    int timeoutMs_ = kDefaultTimeoutMs;
    int deadlineMs_ = kDefaultDeadlineMs;
};

}  // namespace vexlo
