/*
 * Reads and writes the API's history file as a JSON array of finished jobs, and gives each job its
 * SABnzbd status word. Loading turns each object back into a WebApiJob, skipping those without an
 * id or a name and stopping at kWebApiHistoryCap. Saving writes only Completed and Failed jobs in
 * the given order, up to the same cap. Names, times, sizes and texts round-trip through the same
 * field names, while the stage, the collection id and the missing-article flag are not stored.
 */
#include "app/webapi/WebApiHistoryFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/BinaryFile.h"
#include "base/Log.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

constexpr const char* kTag = " [API] ";

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QJsonValue& v) { return v.toString().toStdString(); }

}  // namespace

// A post-processing job reports its current stage, or "Verifying" before any; the returned pointer
// into stage holds only while that string is unchanged. "Queued" is reached only by a value
// outside the enum.
const char* WebApiJob::statusText() const {
    switch (state) {
        case Downloading: return "Downloading";
        case PostProcessing: return stage.empty() ? "Verifying" : stage.c_str();
        case Completed: return "Completed";
        case Failed: return "Failed";
    }
    return "Queued";
}

std::vector<WebApiJob> loadWebApiHistory(const fs::path& file) {
    std::vector<WebApiJob> out;
    std::error_code ec;
    // A missing file is a fresh start, not an error; an error while checking also counts as
    // missing.
    if (!fs::exists(file, ec)) return out;
    std::string text;
    QJsonParseError error{};
    const bool read = loadFile(file, text);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    // Unreadable text, bad JSON and a non-array document are treated alike: the file is moved
    // aside so the next save cannot overwrite it; a failing rename is ignored.
    if (!read || error.error != QJsonParseError::NoError || !doc.isArray()) {
        fs::path aside = file;
        aside += ".bad";
        fs::rename(file, aside, ec);
        logMsg(kTag, "The API history " + file.string() + " cannot be read; kept as " + aside.string(), LogError);
        return out;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        WebApiJob j;
        j.id = ss(o["nzo_id"]);
        j.name = ss(o["name"]);
        if (j.id.empty() || j.name.empty()) continue;
        // Any status but "Failed" loads as Completed.
        j.state = o["status"].toString() == QLatin1String("Failed") ? WebApiJob::Failed : WebApiJob::Completed;
        // A job saved without a category falls back to "*".
        j.category = o["category"].toString(QStringLiteral("*")).toStdString();
        j.storage = ss(o["storage"]);
        j.failMessage = ss(o["fail_message"]);
        j.bytes = o["bytes"].toInteger();
        j.added = o["added"].toInteger();
        j.downloaded = o["downloaded"].toInteger();
        j.completed = o["completed"].toInteger();
        out.push_back(std::move(j));
        // A file longer than the cap keeps only its first entries, the newest as saved.
        if (out.size() >= kWebApiHistoryCap) break;
    }
    return out;
}

bool saveWebApiHistory(const fs::path& file, const std::vector<WebApiJob>& jobs) {
    QJsonArray list;
    for (const WebApiJob& j : jobs) {
        // Active jobs are skipped, so a job still in post-processing is never written.
        if (!j.finished()) continue;
        if (static_cast<std::size_t>(list.size()) >= kWebApiHistoryCap) break;
        list.append(QJsonObject{{"nzo_id", qs(j.id)},
                                {"name", qs(j.name)},
                                {"status", j.state == WebApiJob::Failed ? "Failed" : "Completed"},
                                {"category", qs(j.category)},
                                {"storage", qs(j.storage)},
                                {"fail_message", qs(j.failMessage)},
                                {"bytes", static_cast<qint64>(j.bytes)},
                                {"added", static_cast<qint64>(j.added)},
                                {"downloaded", static_cast<qint64>(j.downloaded)},
                                {"completed", static_cast<qint64>(j.completed)}});
    }
    const QByteArray data = QJsonDocument(list).toJson(QJsonDocument::Indented);
    if (saveFileAtomic(file, std::string_view(data.constData(), static_cast<std::size_t>(data.size())), 0600)) return true;
    logMsg(kTag, "Cannot write the API history " + file.string(), LogError);
    return false;
}

}  // namespace vexlo
