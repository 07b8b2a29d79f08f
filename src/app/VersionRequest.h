#pragma once
// The version check: one GET of the version page at a time; the answer becomes the
// caption of the version button.
#include <QObject>
#include <QString>

#include "search/sites/HttpFetcher.h"

namespace vexlo {

class VersionRequest : public QObject {
    Q_OBJECT
public:
    explicit VersionRequest(QObject* parent = nullptr);

    // Starts a request unless one is running (a second press does nothing). False when none started.
    // The request ends after deadlineMs in all.
    bool start(const QString& url, int deadlineMs = HttpFetcher::kDefaultDeadlineMs);
    bool running() const { return http_.busy(); }

    // Captions: a newer version ("v1.2.3", shown in red), the running one ("Current"),
    // an unreadable answer ("Error"), or the remembered caption after a failed request.
    QString currentText = QStringLiteral("Current");
    QString errorText = QStringLiteral("Error");
    QString idleCaption = QStringLiteral("Version?");

signals:
    void finished(const QString& caption, bool newer);

private:
    void done(const HttpResult& result);
    HttpFetcher http_;
};

}  // namespace vexlo
