/*
 * Reads Newznab XML responses with a streaming XmlScanner: search result pages, capability lists
 * and error documents. It also formats sizes, ages and error codes as text. Element and attribute
 * names compare case-insensitively in ASCII. In a result page, each item's child elements and attr
 * elements fill one NewznabRow, which is completed and kept when the item closes. An error element
 * anywhere is stored as the error rather than read as data.
 */
#include "search/newznab/NewznabPage.h"

#include <cstdio>

#include "base/Strings.h"
#include "base/XmlScanner.h"
#include "search/Rfc822Date.h"

namespace vexlo {

namespace {

bool named(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The value of the first attribute named `name` in any case.
std::string attr(XmlScanner& x, std::string_view name) {
    // Returns an empty string when no attribute has the name, so callers cannot tell a missing
    // attribute from an empty one.
    for (std::size_t i = 0; i < x.attributeCount(); ++i)
        if (named(x.attributeName(i), name)) return std::string(x.attributeValue(i));
    return {};
}

bool isStart(XmlScanner::Part p) { return p == XmlScanner::Part::StartTag || p == XmlScanner::Part::EmptyTag; }

std::int64_t number64(std::string_view s) {
    std::int64_t v = 0;
    // Unparsable or negative text yields 0.
    return parseInt64(trim(s), v) && v >= 0 ? v : 0;
}

// Accepts yes, true or 1 with surrounding blanks, and yes and true in any case.
bool yes(std::string_view s) { return named(trim(s), "yes") || named(trim(s), "true") || trim(s) == "1"; }

bool readError(XmlScanner& x, NewznabError& e) {
    if (!named(x.name(), "error")) return false;
    int code = 0;
    // A missing, unreadable or non-positive code becomes 1, so a read error always has a code
    // above zero.
    e.code = parseInt(trim(attr(x, "code")), code) && code > 0 ? code : 1;
    e.description = attr(x, "description");
    return true;
}

std::int64_t rfc822Unix(std::string_view text) {
    TDateTime utc = 0;
    // Rounds to the nearest second, and 0 doubles as "no date" for callers.
    return parseRfc822Date(trim(text), utc) ? static_cast<std::int64_t>(dateTimeToUnix(utc) + 0.5) : 0;
}

void finishRow(NewznabRow& r, std::int64_t nowUnix) {
    if (r.sizeText.empty()) r.sizeText = newznabSizeText(r.size);
    // Rows without a posting time leave ageKey and ageText unset.
    if (r.postedUnix > 0) {
        const std::int64_t minutes = (nowUnix - r.postedUnix) / 60;
        // Minutes since posting, clamped so that a future date counts as 0 and a huge gap stays
        // within int.
        r.ageKey = static_cast<int>(minutes < 0 ? 0 : minutes > 100000000 ? 100000000 : minutes);
        r.ageText = newznabAgeText(r.ageKey);
    }
}

void readAttribute(XmlScanner& x, NewznabRow& r) {
    const std::string name = toLower(attr(x, "name"));
    const std::string value = attr(x, "value");
    if (name == "size") {
        // Only a positive size replaces a size taken from the enclosure.
        if (const auto s = number64(value)) r.size = s;
    } else if (name == "category") {
        // Repeated category attributes accumulate as a comma-separated list, such as "2000,2040".
        r.categoryIds += (r.categoryIds.empty() ? "" : ",") + std::string(trim(value));
    } else if (name == "grabs") {
        r.grabs = static_cast<int>(number64(value));
    } else if (name == "usenetdate") {
        if (const auto t = rfc822Unix(value)) r.postedUnix = t;
    } else if (name == "poster") {
        r.poster = value;
    } else if (name == "group") {
        r.group = value;
    } else if (name == "guid") {
        r.id = trimCopy(value);
    }
}

}  // namespace

NewznabPage parseNewznabResults(std::string_view xml, std::int64_t nowUnix) {
    NewznabPage page;
    XmlScanner x(xml);
    NewznabRow row;
    bool inItem = false;
    std::int64_t pubDate = 0;
    std::string text;  // content of the element open in the item
    for (auto p = x.next(); p != XmlScanner::Part::End; p = x.next()) {
        if (isStart(p)) {
            const std::string_view n = x.name();
            if (readError(x, page.error)) continue;
            if (named(n, "rss")) page.isRss = true;
            if (named(n, "newznab:response")) {
                int v = 0;
                if (parseInt(trim(attr(x, "offset")), v) && v >= 0) page.offset = v;
                if (parseInt(trim(attr(x, "total")), v) && v >= 0) page.total = v;
            } else if (named(n, "item")) {
                // An empty <item/> still resets the row but opens no item, so nothing is collected
                // for it.
                inItem = p == XmlScanner::Part::StartTag;
                row = NewznabRow();
                pubDate = 0;
            } else if (inItem && named(n, "enclosure")) {
                const std::string url = attr(x, "url");
                // The enclosure url takes precedence, because a later link fills nzbUrl only while
                // it is empty.
                if (!url.empty()) row.nzbUrl = url;
                // length counts only while no size is known, and a positive size attr read later
                // still replaces it.
                if (row.size == 0) row.size = number64(attr(x, "length"));
            } else if (inItem && (named(n, "newznab:attr") || named(n, "attr"))) {
                readAttribute(x, row);
            }
            // Text is cleared at every start and end tag, so a value holds only the text after the
            // element's last inner tag.
            text.clear();
        } else if ((p == XmlScanner::Part::Content || p == XmlScanner::Part::CData) && inItem) {
            text += p == XmlScanner::Part::CData ? x.rawContent() : x.content();
        } else if (p == XmlScanner::Part::EndTag && inItem) {
            const std::string_view n = x.name();
            const std::string value = trimCopy(text);
            if (named(n, "title")) row.title = value;
            else if (named(n, "link") && row.nzbUrl.empty()) row.nzbUrl = value;
            else if (named(n, "guid")) row.guid = value;
            else if (named(n, "pubdate")) pubDate = rfc822Unix(value);
            else if (named(n, "category")) row.category = value;
            else if (named(n, "item")) {
                inItem = false;
                // usenetdate wins over pubDate, which fills in only when usenetdate was missing or
                // unreadable.
                if (row.postedUnix == 0) row.postedUnix = pubDate;
                // A guid containing '/' is not taken as the id, and an id from a guid attr wins
                // over the guid element.
                if (row.id.empty() && !row.guid.empty() && row.guid.find('/') == std::string::npos) row.id = row.guid;
                // Items without a title or NZB address are dropped, and the row is reset at the
                // next item start.
                if (row.title.empty() || row.nzbUrl.empty()) continue;
                finishRow(row, nowUnix);
                page.rows.push_back(std::move(row));
            }
            text.clear();
        }
    }
    return page;
}

NewznabCaps parseNewznabCaps(std::string_view xml) {
    NewznabCaps caps;
    XmlScanner x(xml);
    std::string parent;  // name of the open top-level category
    for (auto p = x.next(); p != XmlScanner::Part::End; p = x.next()) {
        if (!isStart(p)) continue;
        const std::string_view n = x.name();
        if (readError(x, caps.error)) continue;
        if (named(n, "caps")) {
            caps.read = true;
        } else if (named(n, "limits")) {
            int v = 0;
            if (parseInt(trim(attr(x, "max")), v) && v > 0) caps.limitMax = v;
            if (parseInt(trim(attr(x, "default")), v) && v > 0) caps.limitDefault = v;
            // The default is capped at the maximum, so default 200 with max 100 gives 100.
            if (caps.limitDefault > caps.limitMax) caps.limitDefault = caps.limitMax;
        } else if (named(n, "search")) {
            caps.search = yes(attr(x, "available"));
        } else if (named(n, "tv-search")) {
            caps.tvSearch = yes(attr(x, "available"));
        } else if (named(n, "movie-search")) {
            caps.movieSearch = yes(attr(x, "available"));
        } else if (named(n, "category")) {
            // Subcategories are labelled under the most recent category, such as "TV > HD".
            parent = attr(x, "name");
            caps.categories.push_back({attr(x, "id"), parent});
        } else if (named(n, "subcat")) {
            caps.categories.push_back({attr(x, "id"), parent + " > " + attr(x, "name")});
        }
    }
    return caps;
}

NewznabError parseNewznabError(std::string_view xml) {
    NewznabError e;
    XmlScanner x(xml);
    for (auto p = x.next(); p != XmlScanner::Part::End; p = x.next())
        if (isStart(p) && readError(x, e)) break;
    return e;
}

std::string newznabErrorText(int code) {
    switch (code) {
        case 100: return "Incorrect user credentials";
        case 101: return "Account suspended";
        case 102: return "Insufficient privileges or not authorized";
        case 200: return "Missing parameter";
        case 201: return "Incorrect parameter";
        case 202: return "No such function";
        case 203: return "Function not available";
        case 300: return "No such item";
        case 500: return "Request limit reached";
        case 501: return "Download limit reached";
        case 910: return "API disabled";
        default: return "Error " + std::to_string(code);
    }
}

std::string newznabSizeText(std::int64_t bytes) {
    char buf[32];
    const double b = static_cast<double>(bytes);
    // GB and MB use binary units and one decimal, so 1610612736 bytes gives "1.5 GB". Below 1 MiB
    // the KB count rounds up, so 1 byte shows "1 KB".
    if (bytes >= (std::int64_t{1} << 30)) std::snprintf(buf, sizeof buf, "%.1f GB", b / (1 << 30));
    else if (bytes >= (1 << 20)) std::snprintf(buf, sizeof buf, "%.1f MB", b / (1 << 20));
    else std::snprintf(buf, sizeof buf, "%lld KB", static_cast<long long>((bytes + 1023) / 1024));
    return buf;
}

std::string newznabAgeText(int minutes) {
    // Each unit is truncated: 1500 minutes gives "1d" and 90 gives "1h".
    if (minutes >= 1440) return std::to_string(minutes / 1440) + "d";
    if (minutes >= 60) return std::to_string(minutes / 60) + "h";
    return std::to_string(minutes) + "m";
}

}  // namespace vexlo
