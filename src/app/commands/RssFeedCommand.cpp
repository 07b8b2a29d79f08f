/*
 * Reads one RSS feed from the command line. It parses --filters and exactly one address, loads the
 * settings and the filter rules, and fetches the feed with HttpFetcher while a local event loop
 * waits for its one finished signal. It then parses the items and judges each item's lowercased
 * name against the rules. It prints every item as JSON with its verdict and folders.
 */
#include "app/commands/RssFeedCommand.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/commands/JsonWriter.h"
#include "app/commands/SearchCommand.h"
#include "app/commands/SearchOptions.h"
#include "base/DateTime.h"
#include "base/Strings.h"
#include "config/SettingsFile.h"
#include "search/sites/HttpFetcher.h"
#include "search/rss/RssClient.h"
#include "search/rss/RssFeed.h"

namespace fs = std::filesystem;

namespace vexlo {

int runRssFeedCommand(const std::vector<std::string>& args, const DataFolder& data, int argc, char** argv) {
    std::string filters;
    const SearchOptions::Walk w = SearchOptions().text("--filters", filters).walk(args);
    if (!w.error.empty()) return searchFailure(w.error, 2);
    // Exactly one word must remain after the options, and it is taken as the feed's address.
    if (w.words.size() > 1) return searchFailure("one feed address at a time", 2);
    if (w.words.empty()) return searchFailure("--rss needs the feed's address", 2);
    const std::string& url = w.words.front();
    TOptions options;
    std::error_code ec;
    if (fs::exists(data.misc() / "config.vex", ec)) CFG_load(data.misc() / "config.vex", options, data.root);
    // The default rules file may be missing, which leaves the rules empty. A file named with
    // --filters that cannot be opened is an error.
    const fs::path ruleFile = filters.empty() ? data.misc() / "rssfilters.vex" : fs::path(filters);
    std::string rules;
    if (std::ifstream in(ruleFile, std::ios::binary); in) {
        std::ostringstream s;
        s << in.rdbuf();
        // Carriage returns are removed, so a rules file with CRLF line ends reads the same as one
        // with LF.
        rules = replaceAll(s.str(), "\r", "");
    } else if (!filters.empty()) {
        return searchFailure("cannot read " + filters, 2);
    }

    QCoreApplication app(argc, argv);
    const QUrl address(QString::fromStdString(url));
    // Only http and https addresses are accepted; any other scheme is rejected before a request is
    // made.
    if (!address.isValid() || (address.scheme() != "http" && address.scheme() != "https"))
        return searchFailure("not an HTTP address: " + url, 2);
    HttpFetcher http;
    http.applyOptions(options);
    HttpResult result;
    QEventLoop loop;
    QObject::connect(&http, &HttpFetcher::finished, [&](const HttpResult& r) {
        result = r;
        loop.quit();
    });
    HttpRequest request;
    request.url = address;
    // Whether the request asks for gzip is decided by rssWantsGzip from the address and the
    // settings.
    request.gzip = rssWantsGzip(url, options);
    http.start(request);
    loop.exec();
    if (!result.ok())
        return searchFailure("the feed could not be read: " +
                    (result.error.isEmpty() ? "HTTP status " + std::to_string(result.status) : result.error.toStdString()));
    const auto items = parseRssFeed(std::string_view(result.body.constData(), static_cast<std::size_t>(result.body.size())),
                                    nowLocal());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const RssItem& it = items[i];
        // The rules see the lowercased name, but the JSON keeps the name as the feed gave it.
        const RssVerdict v = rssFilter(rules, toLower(it.name));
        out.push_back(JsonObject()
                          .field("index", static_cast<std::int64_t>(i + 1))
                          .field("name", it.name)
                          .field("description", it.description)
                          .field("link", it.link)
                          .flag("accepted", v.accepted)
                          .field("downloadFolder", v.downloadFolder)
                          .field("unrarFolder", v.unrarFolder)
                          .text());
    }
    std::fputs(jsonRows(out).c_str(), stdout);
    // An empty feed still prints "[]" and exits with 0; only the note on stderr tells it apart.
    if (items.empty()) std::fprintf(stderr, "vexlo: the reply holds no feed items\n");
    return 0;
}

}  // namespace vexlo
