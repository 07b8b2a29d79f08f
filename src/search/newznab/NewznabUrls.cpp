/*
 * Builds the request addresses for caps, search and get from an indexer's settings. All three go
 * through build. build checks the base address, drops empty values, percent-encodes the rest and
 * adds the API key last. An empty string means the address was rejected.
 */
#include "search/newznab/NewznabUrls.h"

#include <QUrl>
#include <QUrlQuery>

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The indexer's address; "/api" is added to an address that names no path.
QUrl apiBase(const NewznabIndexer& indexer) {
    // Surrounding blanks are trimmed and the address is parsed strictly before checking scheme and
    // host.
    QUrl u(qs(indexer.Url).trimmed(), QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != "http" && u.scheme() != "https") || u.host().isEmpty()) return {};
    // Only an empty path or "/" becomes "/api"; any other path is kept as given.
    if (u.path().isEmpty() || u.path() == "/") u.setPath("/api");
    return u;
}

std::string build(const NewznabIndexer& indexer, const QList<QPair<QString, QString>>& items) {
    QUrl u = apiBase(indexer);
    if (u.isEmpty()) return {};
    QUrlQuery q(u);
    for (const auto& i : items)
        if (!i.second.isEmpty()) q.addQueryItem(i.first, QString::fromUtf8(QUrl::toPercentEncoding(i.second)));
    if (!indexer.ApiKey.empty()) q.addQueryItem("apikey", QString::fromUtf8(QUrl::toPercentEncoding(qs(indexer.ApiKey))));
    u.setQuery(q);
    // Fully encoded, so the result can be parsed again strictly by the sender.
    return u.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

std::string newznabCapsUrl(const NewznabIndexer& indexer) { return build(indexer, {{"t", "caps"}}); }

std::string newznabSearchUrl(const NewznabIndexer& indexer, const NewznabQuery& query) {
    // Tv maps to "tvsearch", Movie to "movie", and anything else to "search". An empty query
    // category list falls back to the indexer's own categories.
    const char* t = query.kind == NewznabQuery::Kind::Tv ? "tvsearch" : query.kind == NewznabQuery::Kind::Movie ? "movie" : "search";
    const std::string cat = query.categories.empty() ? indexer.Categories : query.categories;
    return build(indexer, {{"t", t},
                           {"q", qs(query.text)},
                           {"cat", qs(cat)},
                           {"maxage", query.maxAgeDays > 0 ? QString::number(query.maxAgeDays) : QString()},
                           {"limit", query.limit > 0 ? QString::number(query.limit) : QString()},
                           {"offset", query.offset > 0 ? QString::number(query.offset) : QString()},
                           {"extended", "1"}});
}

std::string newznabGetUrl(const NewznabIndexer& indexer, const std::string& id) {
    return build(indexer, {{"t", "get"}, {"id", qs(id)}});
}

}  // namespace vexlo
