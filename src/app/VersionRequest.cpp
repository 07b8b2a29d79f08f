/*
 * Fetches the version page over HttpFetcher and turns the reply into a caption through finished.
 * The caption is "v" plus the found version with true when that version is newer, and currentText,
 * errorText or idleCaption otherwise.
 */
#include "app/VersionRequest.h"

#include <QUrl>

#include "app/VersionCheck.h"

namespace vexlo {

VersionRequest::VersionRequest(QObject* parent) : QObject(parent) {
    // 30-second timeout, and bodies are capped at 64 KiB.
    http_.setTimeout(30000);
    // A version page is a line of text.
    http_.setMaxBody(64 << 10);
    connect(&http_, &HttpFetcher::finished, this, &VersionRequest::done);
}

bool VersionRequest::start(const QString& url, int deadlineMs) {
    // While a request runs, a second start returns false without emitting finished.
    if (running()) return false;
    const QUrl u(url);
    // Anything but a valid http or https URL emits finished with idleCaption at once.
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        emit finished(idleCaption, false);
        return false;
    }
    http_.setDeadline(deadlineMs);
    return http_.start(HttpRequest{.url = u});
}

void VersionRequest::done(const HttpResult& result) {
    if (!result.ok()) {
        emit finished(idleCaption, false);
        return;
    }
    VersionNumber found;
    // Only the first 4096 bytes are judged. A newer 0.26.0 reply gives the caption "v0.26.0" and
    // true.
    switch (judgeVersionReply(result.body.left(4096).toStdString(), kProgramVersion, &found)) {
        case VersionVerdict::Newer:
            emit finished(QStringLiteral("v") + QString::fromStdString(versionText(found)), true);
            break;
        case VersionVerdict::Current: emit finished(currentText, false); break;
        case VersionVerdict::Unreadable: emit finished(errorText, false); break;
    }
}

}  // namespace vexlo
