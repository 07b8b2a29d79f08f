// The download-client API's history: finished jobs and jobs in post-processing.
#include <QJsonArray>

#include <algorithm>

#include "app/AppController.h"
#include "queue/QueueEntry.h"
#include "app/webapi/WebApiServer.h"

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Scales by powers of 1024 with one decimal and never goes below KB: 1536 bytes give "1.5 KB", 512
// give "0.5 KB", 3,221,225,472 give "3.0 GB".
QString sizeText(std::int64_t bytes) {
    const double b = static_cast<double>(bytes);
    if (b >= 1024.0 * 1024 * 1024) return QString::number(b / (1024.0 * 1024 * 1024), 'f', 1) + " GB";
    if (b >= 1024.0 * 1024) return QString::number(b / (1024.0 * 1024), 'f', 1) + " MB";
    return QString::number(b / 1024.0, 'f', 1) + " KB";
}

// Builds one history row in SABnzbd's field names; fetching replaces the status word with
// "Fetching" while the collection still downloads during post-processing.
QJsonObject slotOf(const WebApiJob& j, bool fetching) {
    // Both durations are clamped at zero, and postTime stays 0 until the job is Completed or
    // Failed.
    const qint64 downloadTime = std::max<std::int64_t>(0, j.downloaded - j.added);
    const qint64 postTime = j.finished() ? std::max<std::int64_t>(0, j.completed - j.downloaded) : 0;
    return QJsonObject{{"nzo_id", qs(j.id)},
                       {"name", qs(j.name)},
                       {"nzb_name", qs(j.name) + ".nzb"},
                       {"status", fetching ? QStringLiteral("Fetching") : QString::fromLatin1(j.statusText())},
                       {"category", qs(j.category)},
                       {"storage", qs(j.storage)},
                       {"path", qs(j.storage)},
                       {"fail_message", qs(j.failMessage)},
                       {"bytes", static_cast<qint64>(j.bytes)},
                       {"downloaded", static_cast<qint64>(j.bytes)},
                       {"size", sizeText(j.bytes)},
                       {"completed", static_cast<qint64>(j.completed)},
                       {"download_time", downloadTime},
                       {"postproc_time", postTime},
                       {"pp", "D"},
                       {"script", "None"},
                       {"url", ""},
                       {"retry", 0}};
}

}  // namespace

// Refreshing the jobs from the queue first lets new and deleted collections show before the list
// is read.
QJsonObject WebApiServer::historyObject(const WebApiForm& form) {
    jobs_->seeQueue(app_.queue());
    // A missing or non-numeric start reads as 0; a limit of 0 or below means no limit.
    const int start = std::max(0, form.value("start").toInt());
    const int limit = form.value("limit").toInt();
    // "category" wins over "cat" when both are given; empty or "*" means no filter, and the match
    // ignores case.
    const QString category = form.value("category").isEmpty() ? form.value("cat") : form.value("category");
    const bool failedOnly = form.value("failed_only") == QLatin1String("1");
    const QString search = form.value("search");
    const QStringList wanted = form.value("nzo_ids").split(',', Qt::SkipEmptyParts);
    // Jobs in post-processing whose collection fetches recovery volumes again.
    std::vector<std::string> fetching;
    for (const auto& c : app_.queue().collections())
        if (c->RemainingBytes > 0) fetching.push_back(c->Id);
    QJsonArray rows;
    int matching = 0;
    std::int64_t total = 0;
    // total adds every history job's bytes before any filter, so the size fields ignore the
    // filters while noofslots counts only matches.
    for (const WebApiJob* j : jobs_->history()) {
        total += j->bytes;
        if (!category.isEmpty() && category != QLatin1String("*") && category.compare(qs(j->category), Qt::CaseInsensitive) != 0)
            continue;
        if (failedOnly && j->state != WebApiJob::Failed) continue;
        if (!search.isEmpty() && !qs(j->name).contains(search, Qt::CaseInsensitive)) continue;
        if (!wanted.isEmpty() && !wanted.contains(qs(j->id))) continue;
        // Paging counts matches only: with start 2, limit 3 and 10 matches, rows hold matches 2 to
        // 4 and noofslots is 10.
        const int at = matching++;
        if (at < start || (limit > 0 && rows.size() >= limit)) continue;
        rows.append(slotOf(*j, j->state == WebApiJob::PostProcessing &&
                                   std::find(fetching.begin(), fetching.end(), j->collectionId) != fetching.end()));
    }
    // All four size fields carry the same total.
    return QJsonObject{{"noofslots", matching},
                       {"total_size", sizeText(total)},
                       {"month_size", sizeText(total)},
                       {"week_size", sizeText(total)},
                       {"day_size", sizeText(total)},
                       {"version", kVersion},
                       {"slots", rows}};
}

QJsonObject WebApiServer::historyDelete(const WebApiForm& form) {
    // value is a comma list of nzo_ids or the group words all, failed and completed.
    const QString value = form.value("value").trimmed();
    if (value.isEmpty()) return failure("expects a value");
    std::vector<std::string> ids;
    for (QString id : value.split(',', Qt::SkipEmptyParts)) {
        id = id.trimmed();
        const QString lower = id.toLower();
        // Group words are lowercased to match what WebApiJobs::remove looks for; other ids keep
        // their case because they are compared exactly.
        const bool group = lower == QLatin1String("all") || lower == QLatin1String("failed") || lower == QLatin1String("completed");
        ids.push_back((group ? lower : id).toStdString());
    }
    jobs_->remove(ids);
    // As SABnzbd: deleting ids that are not there is no error.
    return QJsonObject{{"status", true}};
}

}  // namespace vexlo
