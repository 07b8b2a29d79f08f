/*
 * Wraps a Qt network manager so that one request at a time is sent, read in blocks and reported
 * once through finished(). start() resets the per-request flags and arms the deadline timer, and
 * onReadyRead() collects the body up to the size cap. abort() and onDeadline() each set their own
 * flag and abort the reply, and onFinished() turns the reply and those flags into an HttpResult.
 * reply_ is a guarded pointer that busy() tests, and it is cleared before finished() is emitted,
 * so a slot may start the next request.
 */
#include "search/sites/HttpFetcher.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

#include "config/Options.h"

namespace vexlo {

HttpFetcher::HttpFetcher(QObject* parent) : QObject(parent) {
    // Connects directly, not through the application's proxy, until setProxy() gives one.
    http_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &HttpFetcher::onDeadline);
}

// Values below 1 become 1 s and values above a day become a day, e.g. 0 -> 1000 ms and 30 -> 30000
// ms.
int HttpFetcher::deadlineFor(const TOptions& options) {
    // A day at most keeps the milliseconds inside an int.
    return std::clamp(options.HTTPRequestDeadline, 1, 86400) * 1000;
}

void HttpFetcher::applyOptions(const TOptions& options) {
    setProxy(HttpProxySettings::fromOptions(options));
    setDeadline(deadlineFor(options));
}

void HttpFetcher::setProxy(const HttpProxySettings& proxy) {
    if (proxy.Address.empty()) {
        http_.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    bool ok = false;
    // A port text that is not a number from 0 to 65535 falls back to 80, e.g. "8080" -> 8080 and
    // "" -> 80.
    const quint16 port = QString::fromStdString(proxy.Port).toUShort(&ok);
    http_.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(proxy.Address), ok ? port : 80,
                                 QString::fromStdString(proxy.Username), QString::fromStdString(proxy.Password)));
}

bool HttpFetcher::start(const HttpRequest& request) {
    if (busy()) return false;
    QNetworkRequest r(request.url);
    r.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    r.setRawHeader("User-Agent", request.userAgent);
    // Qt asks for gzip by itself and inflates; "identity" switches that off.
    if (!request.gzip) r.setRawHeader("Accept-Encoding", "identity");
    if (!request.cookie.isEmpty()) r.setRawHeader("Cookie", request.cookie);
    // Redirects are followed, except from HTTPS to HTTP, and at most kMaxRedirects times.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    r.setMaximumRedirectsAllowed(kMaxRedirects);
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The manager stores no cookies; the caller gets the reply's cookie through setCookie.
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // This is the idle time-out; the whole-request limit is the deadline timer started below.
    r.setTransferTimeout(timeoutMs_);
    r.setDecompressedSafetyCheckThreshold(maxBody_);
    // The flags are reset here because onFinished() reports whatever they hold.
    body_.clear();
    aborted_ = false;
    tooLarge_ = false;
    timedOut_ = false;
    if (request.post) {
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        reply_ = http_.post(r, request.form);
    } else {
        reply_ = http_.get(r);
    }
    // Connected before control returns to the event loop, so no block or end of the reply is
    // missed.
    connect(reply_, &QNetworkReply::readyRead, this, &HttpFetcher::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpFetcher::onFinished);
    deadline_.start(deadlineMs_);
    return true;
}

void HttpFetcher::abort() {
    if (!busy()) return;
    aborted_ = true;
    // Aborting makes the reply emit finished, so onFinished() reports the result with aborted set
    // first.
    reply_->abort();
}

void HttpFetcher::onDeadline() {
    if (!busy()) return;
    timedOut_ = true;
    reply_->abort();
}

void HttpFetcher::onReadyRead() {
    if (!reply_) return;
    const QByteArray block = reply_->readAll();
    // The cap is checked before appending, so the body never exceeds maxBody_. The block that
    // would pass it is dropped and the reply is aborted.
    if (body_.size() + block.size() > maxBody_) {
        tooLarge_ = true;
        reply_->abort();
        return;
    }
    body_ += block;
    emit received();
}

void HttpFetcher::onFinished() {
    QNetworkReply* reply = reply_;
    if (!reply) return;
    // Reads what onReadyRead() has not taken yet, under the same cap; after a size abort nothing
    // more is read.
    if (!tooLarge_ && reply->isOpen()) {
        const QByteArray rest = reply->readAll();
        if (body_.size() + rest.size() > maxBody_) tooLarge_ = true;
        else body_ += rest;
    }
    // Stopped so that a late timeout cannot abort a later request.
    deadline_.stop();
    HttpResult res;
    res.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    res.aborted = aborted_;
    res.tooLarge = tooLarge_;
    res.timedOut = timedOut_;
    // Content errors (4xx statuses) leave the status to speak; a reply whose
    // coding cannot be undone is a broken transfer.
    const QNetworkReply::NetworkError e = reply->error();
    // Qt's content error codes are the 2xx range of NetworkError, which covers the 4xx HTTP
    // statuses.
    const bool statusError = e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError;
    if (e != QNetworkReply::NoError && !statusError) res.error = reply->errorString();
    if (e == QNetworkReply::UnknownContentError && res.status == 200)
        res.error = QStringLiteral("reply could not be decoded: %1").arg(reply->errorString());
    // Qt ends an idle transfer as "canceled": say what happened.
    if (e == QNetworkReply::OperationCanceledError && !aborted_ && !tooLarge_ && !timedOut_)
        res.error = QStringLiteral("no data for %1 s").arg(timeoutMs_ / 1000.0);
    // These come last, so they replace any transport message, and a passed deadline wins over the
    // size cap when both are set.
    if (tooLarge_) res.error = QStringLiteral("reply larger than %1 bytes").arg(maxBody_);
    if (timedOut_) res.error = QStringLiteral("no complete reply within %1 s").arg(deadlineMs_ / 1000.0);
    // Qt joins repeated Set-Cookie headers with line feeds; the last one counts.
    for (const auto& h : reply->rawHeaderPairs())
        if (h.first.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            res.setCookie = h.second.split('\n').back().split(';').front().trimmed();
    res.body = std::move(body_);
    body_.clear();
    // Cleared before emitting, so busy() is false in the finished() slot.
    reply_ = nullptr;
    // Deleted later because this runs inside the reply's own finished signal.
    reply->deleteLater();
    emit finished(res);
}

}  // namespace vexlo
