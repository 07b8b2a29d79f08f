/*
 * Runs an NL SS search from the command line. It takes the default days, category and modes from
 * the saved settings, applies the options on top, and loads the queue and, when enabled, the
 * download history before handing them to NlssSearch. The search and the later fetch each block on
 * a local event loop until requestEnded. The rows are flattened into one numbered list that --add
 * refers to. The chosen rows go either into an NZB file or into the queue, which is then saved.
 */
#include "app/commands/NlssSearchCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

#include "app/commands/JsonWriter.h"
#include "app/commands/SearchCommand.h"
#include "app/commands/SearchOptions.h"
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

NlssArgs parseArgs(const std::vector<std::string>& args, const TOptions& options) {
    NlssArgs a;
    // The defaults are set before the walk, so any option given overrides them.
    a.params.days = nlssDaysForIndex(options.NLSSdays);
    // Only the setting value 1 selects Erotica; every other value gives General.
    a.params.category = options.NLSSwhat == 1 ? NlssCategory::Erotica : NlssCategory::General;
    a.params.modes = {options.NLSScollmode1, options.NLSScollmode1samples, options.NLSScollmode2};
    const SearchOptions::Walk w =
        SearchOptions()
            .value("--category",
                   [&](const std::string& value) {
                       // Matching is case-insensitive, so "Erotica" is accepted.
                       const std::string v = toLower(value);
                       if (v == "general") a.params.category = NlssCategory::General;
                       else if (v == "erotica") a.params.category = NlssCategory::Erotica;
                       else return std::string("--category is general or erotica");
                       return std::string();
                   })
            .number("--days", a.params.days, 1, 200, "--days needs a number of days from 1 to 200")
            .flag("--collections", a.params.collections)
            .flag("--repeat", a.params.repeat)
            .flag("--paused", a.paused)
            .rows("--add", a.add)
            .text("--nzb", a.nzb)
            .walk(args);
    a.error = w.error;
    // After an option error, the text checks are skipped so that the option error is the one
    // reported.
    if (!a.error.empty()) return a;
    a.params.text = join(w.words, " ");
    if (trim(a.params.text).empty()) a.error = "nothing to search for";
    else if (!a.nzb.empty() && a.add.empty()) a.error = "--nzb needs the rows to write (--add N,...)";
    return a;
}

// Rows in list order, each collection followed by its members; numbered from 1.
std::vector<NlssRow*> numbered(const NlssResults& list) {
    // Numbering follows this order. For roots A (with children a1 and a2) and B, the numbers are
    // A=1, a1=2, a2=3, B=4.
    std::vector<NlssRow*> out;
    for (const auto& r : list.roots()) {
        out.push_back(r.get());
        for (const auto& c : r->children) out.push_back(c.get());
    }
    return out;
}

std::string rowsJson(const std::vector<NlssRow*>& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NlssRow& r = *rows[i];
        // parent is the 1-based number of the row's parent in this same list, or 0 when none
        // matches. The inner scan makes this quadratic in the number of rows.
        std::size_t parent = 0;
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k] == r.parent) parent = k + 1;
        out.push_back(JsonObject()
                          .field("index", static_cast<std::int64_t>(i + 1))
                          .field("subject", r.subject)
                          .field("size", static_cast<std::int64_t>(r.size))
                          .field("sizeText", r.sizeText)
                          .field("parts", r.partsText)
                          .field("age", r.ageText)
                          .field("date", static_cast<std::int64_t>(localDateTimeToUnix(r.date)))
                          .field("group", r.group)
                          .field("poster", r.poster)
                          .field("id", r.resultId)
                          .flag("collection", r.collection)
                          .field("parent", static_cast<std::int64_t>(parent))
                          .flag("incomplete", r.incomplete)
                          .flag("downloaded", r.downloaded)
                          .flag("queued", r.queued)
                          .text());
    }
    return jsonRows(out);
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
    // A queue that cannot be read aborts the command before any network request.
    if (fs::exists(queueFile, ec) && !downloadtreeLoad(queue, queueFile).ok)
        return searchFailure(queueFile.string() + " cannot be read");
    // The download history is loaded only when it is enabled in the settings (days > 0) and its
    // file exists.
    if (options.DownloadHistoryDays > 0 && fs::exists(data.misc() / "dhistory.vex", ec))
        loadDownloadHistory(queue.Downlist, data.misc() / "dhistory.vex");

    NlssSearch search(queue, options, versionText(kProgramVersion));
    QEventLoop loop;
    bool ok = false;
    // searchDone marks success whatever its argument, and fetchDone reports its own flag.
    // requestEnded only leaves the loop, so ok stays false if a request ends without either
    // signal.
    QObject::connect(&search, &NlssSearch::searchDone, [&](int) { ok = true; });
    QObject::connect(&search, &NlssSearch::fetchDone, [&](bool done, const QString&) { ok = done; });
    QObject::connect(&search, &NlssSearch::requestEnded, &loop, &QEventLoop::quit);
    // Unlike printLogLines, this prints only error-level log entries.
    auto drainLog = [] {
        for (const auto& n : LogQueue::instance().takeAll())
            if (!n.text.empty() && n.level == LogError) std::fprintf(stderr, "%s\n", n.text.c_str());
    };

    std::string error;
    // When the search does not start, the loop is not entered, because no requestEnded would come.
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
    // ok is reset so that the search's success cannot pass for the fetch's.
    ok = false;
    if (!a.nzb.empty()) {
        // A relative --nzb path is resolved against the current directory.
        if (!search.fetchToNzb(chosen, fs::absolute(a.nzb, ec), error)) return searchFailure(error);
    } else {
        // The collection is named after the cleaned subject of the first row that
        // NlssResults::fetchRows returns for the selection, and its download and unrar folders are
        // derived from that name.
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
    // Only the queue mode writes queue.vex; with --nzb the queue file stays unchanged.
    if (a.nzb.empty() && !downloadtreeSave(queue, data.misc(), "queue.vex"))
        return searchFailure("the queue cannot be saved in " + data.misc().string());
    std::fprintf(stderr, "vexlo: %s\n", search.statusText().c_str());
    return 0;
}

}  // namespace vexlo
