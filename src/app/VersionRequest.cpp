#include "app/VersionRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/VersionCheck.h"

namespace vexlo {

VersionRequest::VersionRequest(QObject* parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

bool VersionRequest::start(const QString& url) {
    if (reply_) return false;
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        emit finished(idleCaption, false);
        return false;
    }
    QNetworkRequest req(u);
    req.setTransferTimeout(30000);
    reply_ = net_->get(req);
    connect(reply_, &QNetworkReply::finished, this, &VersionRequest::done);
    return true;
}

void VersionRequest::done() {
    QNetworkReply* r = reply_;
    reply_ = nullptr;
    r->deleteLater();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (r->error() != QNetworkReply::NoError || status != 200) {
        emit finished(idleCaption, false);
        return;
    }
    const QByteArray body = r->read(4096);
    VersionNumber found;
    switch (judgeVersionReply(body.toStdString(), kProgramVersion, &found)) {
        case VersionVerdict::Newer:
            emit finished(QStringLiteral("v") + QString::fromStdString(versionText(found)), true);
            break;
        case VersionVerdict::Current: emit finished(currentText, false); break;
        case VersionVerdict::Unreadable: emit finished(errorText, false); break;
    }
}

}  // namespace vexlo
