/*
 * Runs XPAT and group-list searches on the configured news servers without a window. Each command
 * checks its options first, then creates the Qt application and a CommandSetup that loads the
 * settings, queue, download history and servers from the data folder. It builds a
 * ServerSearchEngine over them, starts a request, connects, and waits in runUntil, which every 50
 * ms drains the log for a worker failure and tests a completion condition. The rows are then
 * printed as JSON, and xpat can go on to write the chosen rows to an NZB file or add them to the
 * queue and save it.
 */
#include "app/commands/XpatSearchCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/QtMainThread.h"
#include "app/commands/JsonWriter.h"
#include "app/commands/SearchCommand.h"
#include "app/commands/SearchOptions.h"
#include "app/commands/ServerSearchEngine.h"
#include "app/VersionCheck.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "queue/DownloadHistory.h"
#include "queue/NzbNaming.h"
#include "queue/QueueFile.h"
#include "queue/QueueText.h"
#include "search/server/XpatImport.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

struct XpatArgs {
    XpatSearchParams params;
    std::vector<std::string> add;  // row indexes (from 1) or row ids
    bool paused = false;
    std::string nzb;
    std::string error;
};

XpatArgs parseXpatArgs(const std::vector<std::string>& args) {
    XpatArgs a;
    // articles makes the reader for --last and --from. The text is stored in the params as given,
    // and the parsed number only validates it: "--last 0" fails the lower bound of 1, while
    // "--from 0" passes.
    auto articles = [](std::string& out, std::int64_t low, const char* error) {
        return [&out, low, error](const std::string& v) {
            out = v;
            std::int64_t n = 0;
            return parseInt64(v, n) && n >= low ? std::string() : std::string(error);
        };
    };
    const SearchOptions::Walk w =
        SearchOptions()
            .text("--group", a.params.group)
            .value("--header",
                   [&](const std::string& v) {
                       // The header name is matched without regard to case; "from" and "poster"
                       // both select a poster search, and "subject" leaves byPoster unchanged.
                       const std::string h = toLower(v);
                       if (h == "from" || h == "poster") a.params.byPoster = true;
                       else if (h != "subject") return std::string("--header is subject or from");
                       return std::string();
                   })
            .value("--last", articles(a.params.last, 1, "--last needs a count of articles"))
            .value("--from", articles(a.params.from, 0, "--from needs an article number"))
            .flag("--wildmat", a.params.wildmat)
            .flag("--case", a.params.caseSensitive)
            .flag("--paused", a.paused)
            .value("--add",
                   [&](const std::string& v) {
                       // Empty parts are dropped, so "1,,3" gives two items, and a repeated --add
                       // adds to the same list. The items stay text because a row can be named by
                       // its index or its id, and they are resolved only after the search.
                       for (const auto& part : split(v, ','))
                           if (!trim(part).empty()) a.add.emplace_back(trim(part));
                       return a.add.empty() ? std::string("--add needs rows like 1,3 or their ids") : std::string();
                   })
            .text("--nzb", a.nzb)
            .walk(args);
    a.error = w.error;
    const std::vector<std::string>& words = w.words;
    // Joining the words and the checks below run only when every option was read without error.
    if (!a.error.empty()) return a;
    a.params.text = join(words, " ");
    // The checks form one else-if chain, so only the first problem is reported. The last branch is
    // not an error: --case together with --wildmat quietly drops the case sensitivity.
    if (a.params.group.empty()) a.error = "--group is missing";
    else if (trim(a.params.text).empty()) a.error = "nothing to search for";
    else if (!a.params.last.empty() && !a.params.from.empty()) a.error = "--last and --from exclude each other";
    else if (!a.nzb.empty() && a.add.empty()) a.error = "--nzb needs the rows to write (--add ROW,...)";
    else if (a.params.caseSensitive && a.params.wildmat) a.params.caseSensitive = false;
    return a;
}

std::string xpatRowsJson(const std::vector<std::unique_ptr<XpatRow>>& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const XpatRow& r = *rows[i];
        std::vector<std::string> segments;
        // Each part is keyed by g, and its number is printed as g + 1, so a part stored under 0 is
        // listed as number 1.
        for (const auto& [g, part] : r.Parts) {
            segments.push_back(JsonObject()
                                   .field("number", static_cast<std::int64_t>(g) + 1)
                                   .field("bytes", static_cast<std::int64_t>(part.Size))
                                   .field("id", part.MessageId)
                                   .text());
        }
        std::string list = "[";
        // The segment objects are joined into a JSON array by hand and inserted raw.
        for (std::size_t k = 0; k < segments.size(); ++k) list += (k ? "," : "") + segments[k];
        out.push_back(JsonObject()
                          .field("index", static_cast<std::int64_t>(i + 1))
                          .field("id", r.SubjectId)
                          .field("subject", r.Subject)
                          .field("size", static_cast<std::int64_t>(r.TotalSize))
                          .field("sizeText", r.SizeText)
                          .field("parts", r.PartsText)
                          .field("age", r.AgeText)
                          .field("date", static_cast<std::int64_t>(localDateTimeToUnix(r.PostDate)))
                          .field("group", r.Group)
                          .field("poster", r.Poster)
                          .field("status", xpatStatusText(r))
                          .flag("incomplete", r.Incomplete)
                          .flag("downloaded", r.InHistory)
                          .flag("queued", r.Queued)
                          .raw("segments", list + "]")
                          .text());
    }
    return jsonRows(out);
}

// What the command line shares between its two kinds: settings, queue, history,
// servers, the Qt loop and the engine.
struct CommandSetup {
    TOptions options;
    Queue queue;
    TMultiservers servers;
    std::string error;

    // Each file is optional, and a missing one leaves the defaults. error is set only by an
    // unreadable queue, which returns before history and servers are loaded, or by having no
    // enabled server with an address.
    explicit CommandSetup(const DataFolder& data) {
        std::error_code ec;
        if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
        const fs::path queueFile = data.misc() / "queue.vex";
        if (fs::exists(queueFile, ec) && !downloadtreeLoad(queue, queueFile).ok) {
            error = queueFile.string() + " cannot be read";
            return;
        }
        // The download history is read only when the settings keep history for a positive number
        // of days.
        if (options.DownloadHistoryDays > 0 && fs::exists(data.misc() / "dhistory.vex", ec))
            loadDownloadHistory(queue.Downlist, data.misc() / "dhistory.vex");
        if (fs::exists(data.misc() / "servers.vex", ec)) loadServerList(data.misc() / "servers.vex", servers);
        // An empty server list falls back to the server group that is built from the settings.
        if (servers.empty()) addLegacyServerGroup(servers, options);
        bool any = false;
        for (const auto& group : servers)
            for (const auto& s : group) any = any || (s.Enabled && !s.ServerAddress.empty());
        if (!any) error = "no news server is configured (misc/servers.vex or [Server] in misc/config.vex)";
    }
};

// Takes the log lines logged so far: a worker's failure that ends the command
// goes into `failure`, other error lines to standard error.
void takeLogLines(std::string& failure) {
    // Lines are matched by their text. The three patterns set failure, and the last match in the
    // batch wins; for example, "...] XPAT failed: 502" gives "XPAT failed: 502". Other error-level
    // lines without detail go to stderr, and all remaining lines are dropped.
    for (const auto& n : LogQueue::instance().takeAll()) {
        const auto at = [&](std::string_view what) { return n.text.find(what); };
        if (at("] Could not connect (") != std::string::npos) failure = n.text.substr(at("Could not connect ("));
        else if (at("] XPAT 411 no such news group") != std::string::npos) failure = "group not found";
        else if (at("] XPAT failed") != std::string::npos) failure = n.text.substr(at("XPAT failed"));
        else if (n.level == LogError && !n.detail) std::fprintf(stderr, "%s\n", n.text.c_str());
    }
}

// Runs the Qt loop until done() holds or a worker reports a failure that ends the
// command; returns that failure's text ("" when done).
std::string runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    std::string failure;
    QTimer poll;
    // The log is drained before done() is asked, so a failure logged in the same tick ends the
    // loop with that failure.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        takeLogLines(failure);
        if (!failure.empty() || done()) loop.quit();
    });
    poll.start(50);
    loop.exec();
    return failure;
}

}  // namespace

int runXpatSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    // The options are checked before the Qt application exists, so a usage error exits with status
    // 2 without reading the data folder.
    XpatArgs a = parseXpatArgs(args);
    if (!a.error.empty()) return searchFailure(a.error, 2);
    QCoreApplication app(argc, argv);
    InstalledQtMainThread mainThread;
    CommandSetup setup(data);
    if (!setup.error.empty()) return searchFailure(setup.error);
    // The engine lives in an optional so that reset can destroy it before the queue is saved,
    // while setup, which owns the queue and settings it refers to, stays alive.
    std::optional<ServerSearchEngine> engine;
    engine.emplace(setup.queue, setup.options, setup.servers, data.root.string());
    ServerSearch& ss = engine->search();
    SearchLists& lists = ss.lists();
    // start returning false is reported as a usage error with status 2.
    if (!ss.search().start(a.params)) return searchFailure("nothing to search for", 2);
    engine->connect();
    XpatResults& results = ss.results();
    // Results past their memory limit end the search (and the XPAT request it aborts fails).
    std::string failure = runUntil([&] {
        // Done means that the result memory limit was reached, or that the search has finished
        // with nothing running and no hits, requests or pending overviews left.
        return results.limitReached() || (lists.searchFinished && !lists.searchRunning && lists.hitCount() == 0 &&
                                          lists.requestCount() == 0 && lists.overviewsPending() == 0);
    });
    // Once the limit is reached, the aborted XPAT request is expected to fail, so its failure is
    // ignored and the rows gathered so far are printed.
    if (!failure.empty() && !results.limitReached()) {
        if (failure == "group not found") return searchFailure("group not found: " + a.params.group);
        return searchFailure("XPAT search failed: " + failure);
    }
    // A line that is no overview line ends one merge; each merge takes at least one line.
    while (lists.resultCount() > 0) ss.updatexpatlist();
    // Log lines logged during the merges are drained again; a failure found here no longer changes
    // the outcome.
    takeLogLines(failure);
    // The rows are sorted by subject before printing, so the printed indexes match the ones that
    // --add resolves below.
    results.sortBy(XpatResults::SubjectColumn);
    std::fputs(xpatRowsJson(results.rows()).c_str(), stdout);
    std::fflush(stdout);
    if (a.add.empty()) return 0;

    std::vector<XpatRow*> chosen;
    for (const std::string& id : a.add) {
        // An item is looked up as a row id first and only then as an index from 1: "3" picks the
        // row whose id is "3" if there is one, and otherwise the third row.
        XpatRow* row = results.find(id);
        int n = 0;
        if (!row && parseInt(id, n) && n >= 1 && static_cast<std::size_t>(n) <= results.rows().size())
            row = results.rows()[static_cast<std::size_t>(n - 1)].get();
        if (!row) return searchFailure("there is no row " + id, 2);
        chosen.push_back(row);
    }
    std::error_code ec;
    // --nzb writes the chosen rows to the file and returns without touching the queue.
    if (!a.nzb.empty()) {
        if (!xpatExportNzb(chosen, fs::absolute(a.nzb, ec), versionText(kProgramVersion)))
            return searchFailure("the NZB file " + a.nzb + " cannot be written");
        std::fprintf(stderr, "vexlo: %zu rows written to %s\n", chosen.size(), a.nzb.c_str());
        return 0;
    }
    // The queue entry is named after the cleaned subject of the first chosen row, and that name
    // also picks the download and unrar folders.
    const std::string name = CleanFileName(chosen.front()->Subject);
    const CollectionFolders folders = collectionFolders(name, setup.options);
    const XpatQueueRequest request{a.paused ? XpatQueueRequest::Paused : XpatQueueRequest::Normal, name,
                                   folders.download, folders.unrar};
    setup.queue.QueueExhausted = false;
    xpatAddToQueue(setup.queue, setup.options, results, chosen, request);
    // Destroying the engine stops the master and its workers before the queue is written.
    engine.reset();
    // The result of creating the folder is ignored; a failed save is what gets reported.
    fs::create_directories(data.misc(), ec);
    if (!downloadtreeSave(setup.queue, data.misc(), "queue.vex"))
        return searchFailure("the queue cannot be saved in " + data.misc().string());
    std::fprintf(stderr, "vexlo: %zu rows added to the queue as %s\n", chosen.size(), name.c_str());
    return 0;
}

int runGroupsSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    bool refresh = false;
    // --refresh is the only option, and the remaining words form the group filter.
    const SearchOptions::Walk w = SearchOptions().flag("--refresh", refresh).walk(args);
    if (!w.error.empty()) return searchFailure(w.error, 2);
    QCoreApplication app(argc, argv);
    InstalledQtMainThread mainThread;
    const fs::path file = data.misc() / "allgroups.vex";
    std::error_code ec;
    CommandSetup setup(data);
    // Without --refresh, an existing saved list needs no server, so any setup error, whether no
    // usable server or an unreadable queue, is dropped.
    if (!refresh && fs::exists(file, ec)) setup.error.clear();  // the saved list needs no server
    if (!setup.error.empty()) return searchFailure(setup.error);
    // The engine is built even when the list comes from the file, because the group list belongs
    // to its search.
    ServerSearchEngine engine(setup.queue, setup.options, setup.servers, data.root.string());
    GroupList& groups = engine.search().groups();
    if (refresh || !fs::exists(file, ec)) {
        bool filled = false;
        // Setting filled is the only completion runUntil waits for; a logged worker failure ends
        // the wait instead.
        engine.search().onGroupsChanged = [&] { filled = true; };
        engine.search().search().getGroups();
        engine.connect();
        const std::string failure = runUntil([&] { return filled; });
        if (!failure.empty()) return searchFailure("the group list cannot be fetched: " + failure);
        fs::create_directories(data.misc(), ec);
        // The list is saved before any filter is applied.
        if (!groups.save(file)) return searchFailure(file.string() + " cannot be written");
    } else if (!groups.load(file)) {
        return searchFailure(file.string() + " cannot be read");
    }
    // The filter words are joined with spaces, and rows flagged hidden are left out of the output.
    groups.setFilter(join(w.words, " "));
    std::vector<std::string> out;
    for (const GroupRow& r : groups.rows()) {
        if (r.hidden) continue;
        out.push_back(JsonObject()
                          .field("group", r.NewsgroupName)
                          .field("messages", toInt64Def(r.MessageCount, 0))
                          .flag("posting", r.PostingAllowed)
                          .flag("favourite", r.Favourite)
                          .text());
    }
    std::fputs(jsonRows(out).c_str(), stdout);
    std::fprintf(stderr, "vexlo: %s groups\n", groups.statusText().c_str());
    return 0;
}

}  // namespace vexlo
