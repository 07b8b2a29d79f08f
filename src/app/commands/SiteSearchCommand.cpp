#include "app/commands/SiteSearchCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>

#include "app/commands/QueueJson.h"
#include "app/commands/SearchCommand.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "queue/ImportnzbThread.h"
#include "queue/Queue.h"
#include "queue/QueueFile.h"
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
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size() && a.error.empty(); ++i) {
        const std::string& s = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 < args.size()) return args[++i];
            a.error = "option " + s + " needs a value";
            return {};
        };
        auto number = [&](int& out, int low, int high) {
            const std::string v = value();
            if (a.error.empty() && (!parseInt(v, out) || out < low || out > high))
                a.error = s + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
        };
        if (s == "--group") a.query.group = value();
        else if (s == "--group-id") a.query.groupId = value();
        else if (s == "--others") a.query.others = true;
        else if (s == "--max") number(a.query.perPage, 1, 1000);
        else if (s == "--age") {
            int d = 0;
            number(d, 1, 100000);
            a.query.age = std::to_string(d);
        } else if (s == "--sort") a.query.sort = value();
        else if (s == "--min-size") a.query.minSize = value();
        else if (s == "--max-size") a.query.maxSize = value();
        else if (s == "--collections") a.query.collections = true;
        else if (s == "--nfo-only") a.query.nfoOnly = true;
        else if (s == "--complete") a.query.complete = true;
        else if (s == "--crossposts") a.query.crossposts = true;
        else if (s == "--size-max") a.query.sizeMax = true;
        else if (s == "--browse") a.browse = true;
        else if (s == "--page") number(a.page, 1, 1000);
        else if (s == "--paused") a.paused = true;
        else if (s == "--add") {
            for (const auto& part : split(value(), ',')) {
                int n = 0;
                if (!parseInt(trim(part), n) || n < 1) a.error = "--add needs row numbers like 1,3,4";
                else a.add.push_back(n);
            }
        } else if (startsWith(s, "--")) a.error = "unknown option " + s;
        else words.push_back(s);
    }
    a.query.text = join(words, " ");
    if (a.error.empty() && a.browse && a.query.group.empty()) a.error = "--browse needs --group";
    if (a.error.empty() && !a.browse && trim(a.query.text).empty() && a.query.group.empty()) a.error = "nothing to search for";
    return a;
}

std::string rowsJson(const std::vector<SiteRow>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SiteRow& r = rows[i];
        out += i ? ",\n " : "\n ";
        out += "{\"index\":" + std::to_string(i + 1);
        out += ",\"subject\":" + jsonString(r.subject);
        out += ",\"size\":" + std::to_string(r.size);
        out += ",\"sizeText\":" + jsonString(r.sizeText);
        out += ",\"files\":" + std::to_string(r.files);
        out += ",\"age\":" + jsonString(r.ageText);
        out += ",\"ageKey\":" + std::to_string(r.ageKey);
        out += ",\"group\":" + jsonString(r.group);
        char pct[32];
        std::snprintf(pct, sizeof pct, "%.1f", static_cast<double>(r.completion));
        out += std::string(",\"completion\":") + pct;
        out += std::string(",\"incomplete\":") + (r.incomplete ? "true" : "false");
        out += ",\"id\":" + jsonString(r.postId);
        out += ",\"poster\":" + jsonString(r.poster);
        out += ",\"nfo\":" + jsonString(r.nfoLink);
        out += "}";
    }
    out += rows.empty() ? "]\n" : "\n]\n";
    return out;
}

void drainLog() {
    for (const auto& n : LogQueue::instance().takeAll())
        if (!n.text.empty()) std::fprintf(stderr, "%s\n", n.text.c_str());
}

}  // namespace

int runSiteSearchCommand(const std::string& site, const std::vector<std::string>& args, const DataFolder& data, int argc,
                         char** argv) {
    SiteKind kind{};
    if (!siteFromName(site, kind)) return searchFailure("unknown site " + site, 2);
    TOptions options;
    std::error_code ec;
    if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
    SiteArgs a = parseArgs(args);
    if (!a.error.empty()) return searchFailure(a.error, 2);

    QCoreApplication app(argc, argv);
    SiteSearch search(kind, options, data.root);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&search, &SiteSearch::requestEnded, [&](bool done) {
        ok = done;
        loop.quit();
    });
    auto run = [&](bool started) {
        if (!started) return false;
        loop.exec();
        drainLog();
        return ok;
    };
    if (!run(a.browse ? search.browse(a.query) : search.search(a.query)))
        return searchFailure(std::string(siteName(kind)) + " search failed: " + search.status().toStdString());
    for (int p = 1; p < a.page; ++p)
        if (!run(search.nextPage())) return searchFailure("there is no page " + std::to_string(a.page) + " (" + search.status().toStdString() + ")");
    std::fprintf(stderr, "vexlo: %s\n", search.status().toStdString().c_str());
    std::fputs(rowsJson(search.rows()).c_str(), stdout);
    std::fflush(stdout);
    if (a.add.empty()) return 0;

    std::vector<const SiteRow*> chosen;
    for (int n : a.add) {
        if (n > static_cast<int>(search.rows().size())) return searchFailure("there is no row " + std::to_string(n), 2);
        chosen.push_back(&search.rows()[static_cast<std::size_t>(n - 1)]);
    }
    Queue queue;
    const fs::path queueFile = data.misc() / "queue.vex";
    if (fs::exists(queueFile, ec) && !downloadtreeLoad(queue, queueFile).ok)
        return searchFailure(queueFile.string() + " cannot be read");
    TImportnzbThread import(queue, options);
    import.start();
    std::string saved;
    search.setImportSink([&](const ImportRequest& r) {
        saved = r.path;
        import.AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder);
    });
    if (!run(search.addToQueue(chosen, SiteSearch::defaultAddRequest(*chosen.front(), options, a.paused))) || saved.empty())
        return searchFailure("the NZB could not be fetched: " + search.status().toStdString());
    const std::size_t before = queue.collectionCount();
    if (!import.waitIdle(std::chrono::seconds(60))) return searchFailure("the import did not finish");
    import.terminate();
    drainLog();
    if (queue.collectionCount() == before) return searchFailure("nothing was imported from " + saved);
    fs::create_directories(data.misc(), ec);
    if (!downloadtreeSave(queue, data.misc(), "queue.vex")) return searchFailure("the queue cannot be saved in " + data.misc().string());
    std::fprintf(stderr, "vexlo: %s queued\n", saved.c_str());
    return 0;
}

}  // namespace vexlo
