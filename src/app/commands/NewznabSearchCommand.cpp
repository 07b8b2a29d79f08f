/*
 * Runs a Newznab search from the command line. It reads the saved settings, parses the options
 * into a NewznabQuery, and drives the asynchronous requests of NewznabSearch one at a time through
 * a local event loop. It prints the rows as JSON on stdout and the status on stderr. With --add,
 * it hands the chosen rows to a CommandQueue, whose sink imports each fetched NZB before the queue
 * is saved. Argument errors exit with 2, and a partly fetched --add exits with 1.
 */
#include "app/commands/NewznabSearchCommand.h"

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
#include "search/newznab/NewznabSearch.h"

namespace fs = std::filesystem;

namespace vexlo {

namespace {

// The result of parsing. A non-empty error means the command stops. page counts from 1, and add
// holds the row numbers as given.
struct NewznabArgs {
    NewznabQuery query;
    std::string indexer;
    int page = 1;
    std::vector<int> add;
    bool paused = false;
    std::string error;
};

// Each comma-separated part must trim to a non-negative integer, but the original string is stored
// unchanged, so "2000, 5040" keeps its space. On an error, out is left as it was.
std::string readCategories(const std::string& v, std::string& out) {
    for (const auto& part : split(v, ',')) {
        int n = 0;
        if (!parseInt(trim(part), n) || n < 0) return "--cat needs category numbers like 2000,5040";
    }
    out = v;
    return {};
}

NewznabArgs parseArgs(const std::vector<std::string>& args) {
    NewznabArgs a;
    bool tv = false, movie = false;
    const SearchOptions::Walk w = SearchOptions()
                                      .text("--indexer", a.indexer)
                                      .value("--cat", [&a](const std::string& v) { return readCategories(v, a.query.categories); })
                                      .flag("--tv", tv)
                                      .flag("--movie", movie)
                                      .number("--age", a.query.maxAgeDays, 1, 100000)
                                      .number("--max", a.query.limit, 1, 10000)
                                      .number("--page", a.page, 1, 1000)
                                      .flag("--paused", a.paused)
                                      .rows("--add", a.add)
                                      .walk(args);
    a.error = w.error;
    // The words left over after the options, joined by single spaces, form the search text.
    a.query.text = join(w.words, " ");
    if (tv) a.query.kind = NewznabQuery::Kind::Tv;
    if (movie) a.query.kind = NewznabQuery::Kind::Movie;
    // Checks run only while no error is set, so the first error found is the one reported.
    if (a.error.empty() && tv && movie) a.error = "--tv and --movie exclude each other";
    // Categories alone are enough to search: "--cat 2000" with no text passes.
    if (a.error.empty() && trim(a.query.text).empty() && a.query.categories.empty()) a.error = "nothing to search for";
    return a;
}

// The index is the 1-based position that --add refers to.
std::string rowsJson(const std::vector<NewznabRow>& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NewznabRow& r = rows[i];
        out.push_back(JsonObject()
                          .field("index", static_cast<std::int64_t>(i + 1))
                          .field("subject", r.title)
                          .field("size", r.size)
                          .field("sizeText", r.sizeText)
                          .field("age", r.ageText)
                          .field("ageKey", static_cast<std::int64_t>(r.ageKey))
                          .field("group", r.group)
                          .field("poster", r.poster)
                          .field("category", r.category)
                          .field("categories", r.categoryIds)
                          .field("grabs", static_cast<std::int64_t>(r.grabs))
                          .field("indexer", r.indexer)
                          .field("id", r.id)
                          .text());
    }
    return jsonRows(out);
}

}  // namespace

int runNewznabSearchCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    TOptions options;
    std::error_code ec;
    // Without config.vex the default options are used.
    if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
    NewznabArgs a = parseArgs(args);
    // Arguments are checked before the Qt application is created, so usage errors need no event
    // loop.
    if (!a.error.empty()) return searchFailure(a.error, 2);

    QCoreApplication app(argc, argv);
    NewznabSearch search(options, data.root);
    if (search.indexerNames().empty()) return searchFailure("no Newznab indexer is enabled in the settings", 2);
    QEventLoop loop;
    bool ok = false;
    // Each request ends with one requestEnded signal, which records the outcome and leaves the
    // loop.
    QObject::connect(&search, &NewznabSearch::requestEnded, [&](bool done) {
        ok = done;
        loop.quit();
    });
    // If a request did not start, no signal will come, so the loop must not be entered.
    auto run = [&](bool started) {
        if (!started) return false;
        loop.exec();
        printLogLines();
        return ok;
    };
    if (!run(search.search(a.query, a.indexer))) {
        printLogLines();
        return searchFailure("newznab search failed: " + search.status().toStdString());
    }
    // Page N is reached by calling nextPage() N-1 times after the first search. For example,
    // --page 3 makes two calls, and only a failed call is reported as a missing page.
    for (int p = 1; p < a.page; ++p)
        if (!run(search.nextPage())) return searchFailure("there is no page " + std::to_string(a.page));
    std::fprintf(stderr, "vexlo: %s\n", search.status().toStdString().c_str());
    std::fputs(rowsJson(search.rows()).c_str(), stdout);
    std::fflush(stdout);
    // A plain search ends here without touching queue.vex.
    if (a.add.empty()) return 0;

    std::vector<const NewznabRow*> chosen;
    for (int n : a.add) {
        // Row numbers are checked before the queue is loaded, so an out-of-range number leaves
        // queue.vex untouched.
        if (n > static_cast<int>(search.rows().size())) return searchFailure("there is no row " + std::to_string(n), 2);
        chosen.push_back(&search.rows()[static_cast<std::size_t>(n - 1)]);
    }
    // The queue is read only now, when --add was given.
    CommandQueue queue(data, options);
    if (!queue.loadError().empty()) return searchFailure(queue.loadError());
    // The sink must be installed before addToQueue, so that each fetched NZB reaches the import
    // thread.
    search.setImportSink(queue.sink());
    const bool fetched = run(search.addToQueue(chosen, a.paused));
    printLogLines();
    // The command fails when the request failed or when no NZB reached the sink.
    if (!fetched || queue.fetched().empty())
        return searchFailure("the NZB could not be fetched: " + search.status().toStdString());
    const std::string failure = queue.finish();
    printLogLines();
    if (!failure.empty()) return searchFailure(failure);
    for (const auto& s : queue.fetched()) std::fprintf(stderr, "vexlo: %s queued\n", s.c_str());
    // When fewer NZBs were fetched than rows were chosen, the command exits with 1. For example, 3
    // chosen and 2 fetched prints two "queued" lines and exits with 1.
    return (queue.fetched().size() == chosen.size()) ? 0 : 1;
}

}  // namespace vexlo
