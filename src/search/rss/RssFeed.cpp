/*
 * Turns a feed's XML into RssItem rows, cleans their descriptions, matches item names against the
 * filter rules, and reads and writes the list file. parseRssFeed walks the XmlScanner parts and
 * fills the last row only while inside an item element. It then drops empty rows and cleans names
 * and descriptions. rssFilter tests each rule's pattern with rssWildcardMatch and lets the last
 * matching line decide. loadRssTree and saveRssTree use the same field order: name, description,
 * date, link, accepted, denied.
 */
#include "search/rss/RssFeed.h"

#include "base/BinaryFile.h"
#include "base/Strings.h"
#include "base/XmlScanner.h"

namespace vexlo {

using Part = XmlScanner::Part;

std::vector<RssItem> parseRssFeed(std::string_view xml, TDateTime now) {
    std::vector<RssItem> out;
    XmlScanner x(xml);
    bool inItem = false;
    std::string field;
    for (Part p = x.next(); p != Part::End; p = x.next()) {
        const bool start = p == Part::StartTag || p == Part::EmptyTag;
        if (p == Part::StartTag && x.name() == "item") {
            // An item with neither title nor link so far is taken over by the next one.
            const bool reuse = !out.empty() && trim(out.back().name).empty() && out.back().link.empty();
            if (!reuse) {
                // The cap applies only when a row is added, so a reused empty row still counts as
                // room when the list is full.
                if (out.size() >= kRssMaxItems) break;
                out.push_back(RssItem{});
            }
            // Resetting also clears a reused row's description, which may already hold text.
            out.back() = RssItem{};
            out.back().date = now;
            inItem = true;
        } else if (p == Part::EndTag && x.name() == "item") {
            inItem = false;
        } else if (!inItem) {
            continue;
        } else if (start && x.name() == "enclosure") {
            out.back().link = std::string(trim(x.attribute("url")));
        } else if (p == Part::Content || p == Part::CData) {
            const std::string text = std::string(p == Part::CData ? x.rawContent() : x.content());
            // Title and description pieces are appended, so text split into several content or
            // CDATA parts joins up; the link is replaced each time.
            if (x.name() == "title") out.back().name += text;
            else if (x.name() == "link") out.back().link = std::string(trim(text));
            else if (x.name() == "description") out.back().description += text;
        }
    }
    // This covers a trailing empty row, which no later item reused.
    std::erase_if(out, [](const RssItem& i) { return trim(i.name).empty() && i.link.empty(); });
    for (RssItem& i : out) {
        i.name = std::string(trim(i.name));
        i.description = rssCleanDescription(i.description);
    }
    return out;
}

std::string rssCleanDescription(std::string_view text) {
    std::string t;
    bool inTag = false;
    for (char c : text) {
        // Line breaks are dropped even inside tags, so a tag split across lines still closes.
        if (c == '\n' || c == '\r') continue;
        // A '>' outside a tag is kept as text.
        if (c == '<') inTag = true;
        else if (c == '>' && inTag) inTag = false;
        else if (!inTag) t += c;
    }
    std::string u;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const char n = i + 1 < t.size() ? t[i + 1] : '\0';
        // A blank is kept only when the next character is not a blank, so "a \t b" becomes "a b".
        if ((c == ' ' || c == '\t') && (n == ' ' || n == '\t' || n == '<')) continue;
        u += c;
    }
    // Entities are replaced after the tags are stripped, so "&lt;b&gt;" stays as the text "<b>".
    // "&amp;" comes last, so "&amp;lt;" gives "&lt;" and not "<".
    for (auto [from, to] : {std::pair{"&quot;", "\""}, {"&apos;", "'"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
        u = replaceAll(u, from, to);
    return u;
}

bool rssWildcardMatch(std::string_view pattern, std::string_view text) {
    // Iterative match with one back-track point for "*": linear in practice.
    std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    // Matches one pattern element at pp against c and moves pp past it; the caller commits pp only
    // on success.
    auto one = [&](std::size_t& pp, char c) {
        if (pattern[pp] == '?') {
            ++pp;
            return true;
        }
        // A '[' without a later ']' is compared as a literal character. The set is a plain list of
        // characters, so "[ab]" matches a or b.
        if (pattern[pp] == '[') {
            const std::size_t close = pattern.find(']', pp + 1);
            if (close != std::string_view::npos) {
                std::string_view set = pattern.substr(pp + 1, close - pp - 1);
                const bool negate = !set.empty() && set[0] == '^';
                if (negate) set.remove_prefix(1);
                const bool in = set.find(c) != std::string_view::npos;
                pp = close + 1;
                return in != negate;
            }
        }
        return pattern[pp++] == c;
    };
    while (t < text.size()) {
        // The star is recorded as the back-track point: for now it matches nothing, and starT is
        // where its match ends.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
            continue;
        }
        std::size_t pp = p;
        if (p < pattern.size() && one(pp, text[t])) {
            p = pp;
            ++t;
            continue;
        }
        // On a mismatch the last star takes one more character and matching restarts after it. For
        // example, "*c" against "abc" tries 'c' at t=0, then t=1, then matches at t=2.
        if (starP == std::string_view::npos) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

RssVerdict rssFilter(std::string_view rules, std::string_view lowerName) {
    RssVerdict v;
    for (const std::string& raw : split(rules, '\n')) {
        std::string_view line = trim(raw);
        line = line.substr(0, line.find(';'));
        std::vector<std::string> f = split(line, '|');
        // Pads to four fields so that a line like "foo" or "foo|A" reads empty action or folder
        // fields.
        f.resize(std::max<std::size_t>(f.size(), 4));
        const std::string pattern = toLower(trim(f[0]));
        const std::string action = toLower(trim(f[1]));
        if (pattern.empty() || action.empty() || !rssWildcardMatch(pattern, lowerName)) continue;
        // Only the action's first letter counts, so "A" and "accept" both accept and other actions
        // leave the verdict as it was. For example, with "*x264*|A|d:\dl" then "*cam*|D", the name
        // "foo x264 cam" is denied.
        if (action[0] == 'a') v = RssVerdict{true, trimCopy(f[2]), trimCopy(f[3])};
        else if (action[0] == 'd') v = RssVerdict{};
    }
    return v;
}

std::vector<RssItem> loadRssTree(const std::filesystem::path& file, bool* unreadable) {
    std::vector<RssItem> out;
    BinaryReader r;
    if (!r.open(file)) return out;
    try {
        // A file of three bytes or fewer is read without a header.
        if (r.size() > 3) r.readVersionHeader();
        while (!r.atEnd()) {
            RssItem i;
            i.name = r.str();
            i.description = r.str();
            i.date = r.f64();
            i.link = r.str();
            // Any byte other than 1 reads as false.
            i.accepted = r.u8() == 1;
            i.denied = r.u8() == 1;
            out.push_back(std::move(i));
        }
    } catch (const std::exception&) {
        // A file cut inside a row loses every row, not just the last one.
        out.clear();
        if (unreadable) *unreadable = true;
    }
    return out;
}

bool saveRssTree(const std::filesystem::path& file, const std::vector<RssItem>& items) {
    AtomicFileWriter w;
    if (!w.open(file)) return false;
    w.versionHeader(1);
    for (const RssItem& i : items) {
        w.str(i.name);
        w.str(i.description);
        w.f64(i.date);
        w.str(i.link);
        w.boolean(i.accepted);
        w.boolean(i.denied);
    }
    return w.commit();
}

}  // namespace vexlo
