#include "app/commands/NlssSearchCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

#include "app/commands/QueueJson.h"
#include "app/commands/SearchCommand.h"
#include "app/VersionCheck.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "queue/DownloadHistory.h"
#include "queue/NzbNaming.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"
#include "queue/QueueText.h"
#include "search/nlss/NlssSearch.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

struct NlssArgs {
    NlssSearch::SearchParams params;
    std::vector<int> add;  // 1-based row indexes
    bool paused = false;
    std::string nzb;
    std::string error;
};

bool parseIndexes(const std::string& text, std::vector<int>& out) {
    for (const auto& part : split(text, ',')) {
        int n = 0;
        if (!parseInt(trim(part), n) || n < 1) return false;
        out.push_back(n);
    }
    return !out.empty();
}

NlssArgs parseArgs(const std::vector<std::string>& args, const TOptions& options) {
    NlssArgs a;
    a.params.days = nlssDaysForIndex(options.NLSSdays);
    a.params.category = options.NLSSwhat == 1 ? NlssCategory::Erotica : NlssCategory::General;
    a.params.modes = {options.NLSScollmode1, options.NLSScollmode1samples, options.NLSScollmode2};
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 < args.size()) return args[++i];
            a.error = "option " + s + " needs a value";
            return {};
        };
        if (s == "--category") {
            const std::string v = toLower(value());
            if (v == "general") a.params.category = NlssCategory::General;
            else if (v == "erotica") a.params.category = NlssCategory::Erotica;
            else if (a.error.empty()) a.error = "--category is general or erotica";
        } else if (s == "--days") {
            if (!parseInt(value(), a.params.days) || a.params.days < 1 || a.params.days > 200)
                if (a.error.empty()) a.error = "--days needs a number of days from 1 to 200";
        } else if (s == "--collections") {
            a.params.collections = true;
        } else if (s == "--repeat") {
            a.params.repeat = true;
        } else if (s == "--paused") {
            a.paused = true;
        } else if (s == "--add") {
            if (!parseIndexes(value(), a.add) && a.error.empty()) a.error = "--add needs row numbers like 1,3,4";
        } else if (s == "--nzb") {
            a.nzb = value();
        } else if (startsWith(s, "--")) {
            a.error = "unknown option " + s;
        } else {
            words.push_back(s);
        }
        if (!a.error.empty()) return a;
    }
    a.params.text = join(words, " ");
    if (trim(a.params.text).empty()) a.error = "nothing to search for";
    else if (!a.nzb.empty() && a.add.empty()) a.error = "--nzb needs the rows to write (--add N,...)";
    return a;
}

// Rows in list order, each collection followed by its members; numbered from 1.
std::vector<NlssRow*> numbered(const NlssResults& list) {
    std::vector<NlssRow*> out;
    for (const auto& r : list.roots()) {
        out.push_back(r.get());
        for (const auto& c : r->children) out.push_back(c.get());
    }
    return out;
}

std::string rowsJson(const std::vector<NlssRow*>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NlssRow& r = *rows[i];
        std::size_t parent = 0;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k] == r.parent) parent = k + 1;
        out += i ? ",\n " : "\n ";
        out += "{\"index\":" + std::to_string(i + 1);
        out += ",\"subject\":" + jsonString(r.subject);
        out += ",\"size\":" + std::to_string(r.size);
        out += ",\"sizeText\":" + jsonString(r.sizeText);
        out += ",\"parts\":" + jsonString(r.partsText);
        out += ",\"age\":" + jsonString(r.ageText);
        out += ",\"date\":" + std::to_string(localDateTimeToUnix(r.date));
        out += ",\"group\":" + jsonString(r.group);
        out += ",\"poster\":" + jsonString(r.poster);
        out += ",\"id\":" + jsonString(r.resultId);
        out += std::string(",\"collection\":") + (r.collection ? "true" : "false");
        out += ",\"parent\":" + std::to_string(parent);
        out += std::string(",\"incomplete\":") + (r.incomplete ? "true" : "false");
        out += std::string(",\"downloaded\":") + (r.downloaded ? "true" : "false");
        out += std::string(",\"queued\":") + (r.queued ? "true" : "false");
        out += "}";
    }
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace

int runNlssSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    TOptions options;
    std::error_code ec;
    if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
    NlssArgs a = parseArgs(args, options);
    if (!a.error.empty()) return searchFailure(a.error, 2);

    QCoreApplication app(argc, argv);
    Queue queue;
    const fs::path queueFile = data.misc() / "queue.vex";
    if (fs::exists(queueFile, ec) && !downloadtreeLoad(queue, queueFile).ok)
        return searchFailure(queueFile.string() + " cannot be read");
    if (options.DownloadHistoryDays > 0 && fs::exists(data.misc() / "dhistory.vex", ec))
        loadDownloadHistory(queue.Downlist, data.misc() / "dhistory.vex");

    NlssSearch search(queue, options, versionText(kProgramVersion));
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&search, &NlssSearch::searchDone, [&](int) { ok = true; });
    QObject::connect(&search, &NlssSearch::fetchDone, [&](bool done, const QString&) { ok = done; });
    QObject::connect(&search, &NlssSearch::requestEnded, &loop, &QEventLoop::quit);
    auto drainLog = [] {
        for (const auto& n : LogQueue::instance().takeAll())
            if (!n.text.empty() && n.level == LogError) std::fprintf(stderr, "%s\n", n.text.c_str());
    };

    std::string error;
    if (!search.search(a.params, error)) return searchFailure(error);
    loop.exec();
    drainLog();
    if (!ok) return searchFailure("NL SS search failed: " + search.statusText());
    if (!search.messages().empty()) std::fprintf(stderr, "%s\n", search.messages().c_str());
    const std::vector<NlssRow*> rows = numbered(search.results());
    std::fputs(rowsJson(rows).c_str(), stdout);
    std::fflush(stdout);
    if (a.add.empty()) return 0;

    std::vector<NlssRow*> chosen;
    for (int n : a.add) {
        if (n > static_cast<int>(rows.size())) return searchFailure("there is no row " + std::to_string(n), 2);
        chosen.push_back(rows[static_cast<std::size_t>(n - 1)]);
    }
    ok = false;
    if (!a.nzb.empty()) {
        if (!search.fetchToNzb(chosen, fs::absolute(a.nzb, ec), error)) return searchFailure(error);
    } else {
        const std::string name = CleanFileName(NlssResults::fetchRows(chosen).front()->subject);
        const CollectionFolders folders = collectionFolders(name, options);
        const NlssQueueRequest request{a.paused ? NlssQueueRequest::Paused : NlssQueueRequest::Normal, name,
                                       folders.download, folders.unrar};
        if (!search.fetchToQueue(chosen, request, error)) return searchFailure(error);
    }
    loop.exec();
    drainLog();
    if (!ok) return searchFailure("NL SS fetch failed: " + search.statusText());
    fs::create_directories(data.misc(), ec);
    if (a.nzb.empty() && !downloadtreeSave(queue, data.misc(), "queue.vex"))
        return searchFailure("the queue cannot be saved in " + data.misc().string());
    std::fprintf(stderr, "vexlo: %s\n", search.statusText().c_str());
    return 0;
}

}  // namespace vexlo
