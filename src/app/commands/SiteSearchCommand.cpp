/*
 * Runs one web site search from the command line. parseArgs turns the arguments into a SiteQuery,
 * and runSiteSearchCommand drives the asynchronous SiteSearch through a local Qt event loop: it
 * starts each request and waits until requestEnded quits the loop. The rows go to stdout as JSON
 * and the status goes to stderr. With --add, the NZB of the chosen rows is imported into the queue
 * through a CommandQueue.
 */
#include "app/commands/SiteSearchCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

#include "app/commands/CommandQueue.h"
#include "app/commands/JsonWriter.h"
#include "app/commands/SearchCommand.h"
#include "app/commands/SearchOptions.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "search/sites/SiteSearch.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

struct SiteArgs {
    SiteQuery query;
    bool browse = false;
    int page = 1;
    std::vector<int> add;
    bool paused = false;
    std::string error;
};

SiteArgs parseArgs(const std::vector<std::string>& args) {
    SiteArgs a;
    // --age is read as an int so that its range of 1 to 100000 is checked; 0 means it was not
    // given.
    int age = 0;
    const SearchOptions::Walk w = SearchOptions()
                                      .text("--group", a.query.group)
                                      .text("--group-id", a.query.groupId)
                                      .flag("--others", a.query.others)
                                      .number("--max", a.query.perPage, 1, 1000)
                                      .number("--age", age, 1, 100000)
                                      .text("--sort", a.query.sort)
                                      .text("--min-size", a.query.minSize)
                                      .text("--max-size", a.query.maxSize)
                                      .flag("--collections", a.query.collections)
                                      .flag("--nfo-only", a.query.nfoOnly)
                                      .flag("--complete", a.query.complete)
                                      .flag("--crossposts", a.query.crossposts)
                                      .flag("--size-max", a.query.sizeMax)
                                      .flag("--browse", a.browse)
                                      .number("--page", a.page, 1, 1000)
                                      .flag("--paused", a.paused)
                                      .rows("--add", a.add)
                                      .walk(args);
    a.error = w.error;
    if (age) a.query.age = std::to_string(age);
    a.query.text = join(w.words, " ");
    // Each check runs only when nothing has failed yet, so only the first problem is reported.
    if (a.error.empty() && a.browse && a.query.group.empty()) a.error = "--browse needs --group";
    // Text made only of spaces counts as empty, but a --group on its own is enough for a search.
    if (a.error.empty() && !a.browse && trim(a.query.text).empty() && a.query.group.empty()) a.error = "nothing to search for";
    return a;
}

std::string rowsJson(const std::vector<SiteRow>& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SiteRow& r = rows[i];
        char pct[32];
        // The completion is formatted with one decimal and passed in raw, so it appears in the
        // JSON as a number such as 87.5, not as a string.
        std::snprintf(pct, sizeof pct, "%.1f", static_cast<double>(r.completion));
        out.push_back(JsonObject()
                          .field("index", static_cast<std::int64_t>(i + 1))
                          .field("subject", r.subject)
                          .field("size", static_cast<std::int64_t>(r.size))
                          .field("sizeText", r.sizeText)
                          .field("files", static_cast<std::int64_t>(r.files))
                          .field("age", r.ageText)
                          .field("ageKey", static_cast<std::int64_t>(r.ageKey))
                          .field("group", r.group)
                          .raw("completion", pct)
                          .flag("incomplete", r.incomplete)
                          .field("id", r.postId)
                          .field("poster", r.poster)
                          .field("nfo", r.nfoLink)
                          .text());
    }
    return jsonRows(out);
}

}  // namespace

int runSiteSearchCommand(const std::string& site, const std::vector<std::string>& args, const DataFolder& data, int argc,
                         char** argv) {
    SiteKind kind{};
    // An unknown site ends with status 2 before any settings are read or any Qt object exists.
    if (!siteFromName(site, kind)) return searchFailure("unknown site " + site, 2);
    TOptions options;
    std::error_code ec;
    // The settings are loaded only when the file exists; otherwise TOptions keeps its defaults.
    // The error_code form of exists does not throw.
    if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
    SiteArgs a = parseArgs(args);
    if (!a.error.empty()) return searchFailure(a.error, 2);

    // The application object is created only after the arguments are valid, and before the search
    // and the event loop.
    QCoreApplication app(argc, argv);
    SiteSearch search(kind, options, data.root);
    QEventLoop loop;
    bool ok = false;
    // requestEnded reports whether the request succeeded and ends the current run of the loop.
    QObject::connect(&search, &SiteSearch::requestEnded, [&](bool done) {
        ok = done;
        loop.quit();
    });
    // run waits only for a request that has started; a request that fails to start returns false
    // at once, without entering the loop.
    auto run = [&](bool started) {
        if (!started) return false;
        loop.exec();
        printLogLines();
        return ok;
    };
    if (!run(a.browse ? search.browse(a.query) : search.search(a.query)))
        return searchFailure(std::string(siteName(kind)) + " search failed: " + search.status().toStdString());
    // Later pages are reached with one nextPage request each: --page 3 makes two more requests
    // after the first one, and the printed rows are those of the last page fetched.
    for (int p = 1; p < a.page; ++p)
        if (!run(search.nextPage())) return searchFailure("there is no page " + std::to_string(a.page) + " (" + search.status().toStdString() + ")");
    // The status goes to stderr so that stdout carries only the JSON rows.
    std::fprintf(stderr, "vexlo: %s\n", search.status().toStdString().c_str());
    std::fputs(rowsJson(search.rows()).c_str(), stdout);
    std::fflush(stdout);
    if (a.add.empty()) return 0;

    std::vector<const SiteRow*> chosen;
    for (int n : a.add) {
        // parseRowNumbers already rejects numbers below 1, so only the upper bound is checked
        // here. For example, --add 5 with four rows fails with status 2 after the JSON has been
        // printed.
        if (n > static_cast<int>(search.rows().size())) return searchFailure("there is no row " + std::to_string(n), 2);
        chosen.push_back(&search.rows()[static_cast<std::size_t>(n - 1)]);
    }
    CommandQueue queue(data, options);
    if (!queue.loadError().empty()) return searchFailure(queue.loadError());
    search.setImportSink(queue.sink());
    // The add request takes its defaults from the first chosen row. Success needs both a request
    // that ended well and at least one fetched entry in the queue.
    if (!run(search.addToQueue(chosen, SiteSearch::defaultAddRequest(*chosen.front(), options, a.paused))) ||
        queue.fetched().empty())
        return searchFailure("the NZB could not be fetched: " + search.status().toStdString());
    // finish returns a failure text, which is empty on success; the log lines are printed before
    // that text is checked.
    const std::string failure = queue.finish();
    printLogLines();
    if (!failure.empty()) return searchFailure(failure);
    // The message names only the first fetched entry.
    std::fprintf(stderr, "vexlo: %s queued\n", queue.fetched().front().c_str());
    return 0;
}

}  // namespace vexlo
