/*
 * Parses Binsearch result pages into SiteRows and paging state, and reads newsgroup names from
 * group pages. cutResults finds the result area after the results marker and splits it into the
 * rows text and the paging text. readRows walks the rows with a state machine over XmlScanner
 * parts, one SiteRow per <tr>. The search and browse parsers differ in cell layout and in how they
 * split the paging text into previous and next links.
 */
#include "search/sites/BinsearchPage.h"

#include <cmath>

#include "base/Strings.h"
#include "base/XmlScanner.h"
#include "config/FormEncoding.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

using Part = XmlScanner::Part;

// results is true when the marker was found; rows and paging are views into the page and stay
// empty when absent.
struct Cut {
    bool results = false;
    std::string_view rows;
    std::string_view paging;
};

// A rows text that holds only the site's "no records" line, with or without
// the tags that close its cell and row.
bool onlyNoRecords(std::string_view rows, std::string_view noRecords) {
    std::string_view t = trim(rows);
    // Trimming repeats until no closing tag remains: "No records</td></tr> " ends as "No records",
    // which is then compared case-sensitively.
    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view end : {"</td>", "</tr>"}) {
            if (endsWithNoCase(t, end)) {
                t = trim(t.substr(0, t.size() - end.size()));
                cut = true;
            }
        }
    }
    return endsWith(t, noRecords);
}

Cut cutResults(std::string_view page, const BinsearchMarkers& m) {
    Cut c;
    const std::size_t at = findNoCase(page, m.results);
    if (at == std::string_view::npos) return c;
    c.results = true;
    std::string_view body = page.substr(at + m.results.size());
    // Script after the results is cut off so its markup cannot be read as rows or paging.
    const std::size_t script = findNoCase(body, "<script type=\"text/javascript\">");
    if (script != std::string_view::npos) body = body.substr(0, script);
    if (!holds(body, "<table")) return c;
    const std::size_t firstEnd = findNoCase(body, "</table>");
    // Without a </table>, before is the whole body and paging stays empty.
    const std::string_view before = body.substr(0, firstEnd);
    if (firstEnd != std::string_view::npos) c.paging = cutBetween(body, "</table>", "</table>", firstEnd);
    const std::size_t tr = findNoCase(before, "<tr bgcolor");
    if (tr == std::string_view::npos) return c;
    // Rows start at the first "<tr bgcolor", so anything earlier in the table is skipped.
    c.rows = before.substr(tr);
    // A table holding only the no-records line yields no rows, while results stays true.
    if (onlyNoRecords(c.rows, m.noRecords)) c.rows = {};
    return c;
}

// Fills size, completion, files and NFO link from a "d" span's inner text.
void readDetails(std::string_view d, SiteRow& row) {
    if (const std::size_t nfo = findNoCase(d, "/viewnfo.php"); nfo != std::string_view::npos) {
        const std::size_t q = d.find('"', nfo);
        // The link runs from "/viewnfo.php" to the next quote, or to the end of the text.
        row.nfoLink = htmlDecode(d.substr(nfo, q == std::string_view::npos ? std::string_view::npos : q - nfo));
    }
    if (const std::size_t s = findNoCase(d, "size: "); s != std::string_view::npos) {
        const std::size_t comma = d.find(',', s);
        // The size text is what follows "size: ", whose length is 6, up to the next comma.
        row.sizeText = std::string(trim(d.substr(s + 6, comma == std::string_view::npos ? std::string_view::npos : comma - s - 6)));
        row.size = siteSizeBytes(row.sizeText);
    }
    if (const std::size_t p = findNoCase(d, "parts available:"); p != std::string_view::npos) {
        const std::size_t slash = findNoCase(d, "/ ", p);
        if (slash != std::string_view::npos) {
            // Example: "parts available: 45 / 50" gives found 45 and total 50, so completion is
            // round(900)/10 = 90.0 and the row is incomplete; "2 / 3" gives 66.7. A total read as
            // 0 becomes 1.
            const int found = trailingNumber(trim(d.substr(p + 16, slash - p - 16)));
            const std::size_t lt = d.find('<', slash);
            int total = leadingNumber(trim(d.substr(slash + 2, lt == std::string_view::npos ? std::string_view::npos : lt - slash - 2)));
            if (total == 0) total = 1;
            row.completion = static_cast<float>(std::round(found * 1000.0 / total) / 10.0);
            row.incomplete = row.completion < 100.0f;
        }
    }
    int files = 0;
    bool any = false;
    // Each "<br>- " line adds its leading number, so "- 2 par2 files" and "- 10 rar files" give
    // 12. With no such line, files is left unchanged.
    for (std::size_t b = findNoCase(d, "<br>- "); b != std::string_view::npos; b = findNoCase(d, "<br>- ", b + 6)) {
        files += leadingNumber(d.substr(b + 6));
        any = true;
    }
    if (any) row.files = files;
}

// The inner text of the span whose start tag ended at pos, up to its matching
// "</span>" (spans inside it are skipped over).
std::string_view spanText(std::string_view doc, std::size_t pos) {
    int depth = 1;
    for (std::size_t at = doc.find('<', pos); at != std::string_view::npos; at = doc.find('<', at + 1)) {
        const std::string_view tag = doc.substr(at);
        if (startsWithNoCase(tag, "</span")) {
            if (--depth == 0) return doc.substr(pos, at - pos);
        } else if (startsWithNoCase(tag, "<span") && tag.size() > 5 && (tag[5] == '>' || tag[5] == ' ' || tag[5] == '\t' || tag[5] == '\n' || tag[5] == '\r')) {
            ++depth;
        }
    }
    // An unclosed span takes the rest of doc.
    return doc.substr(pos);
}

// Rows of a search (browse=false) or browse page.
std::vector<SiteRow> readRows(std::string_view rows, bool browse, std::string_view group) {
    std::vector<SiteRow> out;
    XmlScanner x(rows);
    // Steps within a row, in order of the markup.
    enum Step { Cells, Input, SubjectTd, Subject, Details, PosterTd, Poster, GroupTd, Group, AgeTd, Age, Done };
    // step starts at Done, and nothing is read before the first <tr> opens a row.
    Step step = Done;
    int tds = 0;
    for (Part p = x.next(); p != Part::End; p = x.next()) {
        // Line breaks and indentation between tags are no content.
        if (p == Part::Content && trim(x.content()).empty()) continue;
        const bool start = p == Part::StartTag || p == Part::EmptyTag;
        // Each <tr> opens a new row. Browse rows take the given group and use their position on
        // the page as ageKey; search rows get ageKey from their age text.
        if (start && equalsNoCase(x.name(), "tr")) {
            out.emplace_back();
            step = Cells;
            tds = 0;
            if (browse) {
                out.back().group = std::string(group);
                out.back().ageKey = static_cast<int>(out.size() - 1);
            }
            continue;
        }
        if (out.empty()) continue;
        SiteRow& row = out.back();
        const bool td = start && equalsNoCase(x.name(), "td");
        switch (step) {
        case Cells:
            // The input holding the post ID sits in the first cell of a browse row and in the
            // second cell of a search row.
            if (td && ++tds == (browse ? 1 : 2)) step = Input;
            break;
        case Input:
            if (start && equalsNoCase(x.name(), "input")) {
                row.postId = std::string(x.attribute("name"));
                step = SubjectTd;
            }
            break;
        case SubjectTd:
            if (td) step = Subject;
            break;
        case Subject:
            // In browse rows the subject is the first non-blank content after the subject cell
            // opens; in search rows it is the content right after <span class="s">.
            if (browse && p == Part::Content) {
                row.subject = htmlDecode(trim(x.rawContent()));
                step = Details;
            } else if (!browse && start && equalsNoCase(x.name(), "span") && x.attribute("class") == "s") {
                step = Details;
                // The subject is the content right after this tag.
                if (x.next() == Part::Content) row.subject = htmlDecode(trim(x.rawContent()));
            }
            break;
        case Details:
            // The next <td> ends the subject cell. Browse rows go on to the plain-text poster,
            // search rows to the poster link.
            if (td) step = browse ? Poster : PosterTd;
            else if (start && equalsNoCase(x.name(), "span") && x.attribute("class") == "d")
                readDetails(spanText(rows, x.position()), row);
            break;
        case PosterTd:
            if (td) {
                step = Group;  // no poster link: this is the group's cell
            } else if (start && equalsNoCase(x.name(), "a")) {
                const std::string_view href = x.attribute("href");
                // The poster is the form-decoded value of the href's "a" parameter, up to the next
                // '&'.
                if (const std::size_t a = findNoCase(href, "&a="); a != std::string_view::npos) {
                    const std::size_t amp = href.find('&', a + 3);
                    row.poster = formDecode(href.substr(a + 3, amp == std::string_view::npos ? std::string_view::npos : amp - a - 3));
                }
                step = GroupTd;
            }
            break;
        case Poster:
            if (p == Part::Content) {
                row.poster = std::string(trim(x.content()));
                // Browse rows read no group cell; their group already came from the argument.
                step = AgeTd;
            }
            break;
        case GroupTd:
            if (td) step = Group;
            break;
        case Group:
            if (p == Part::Content) {
                row.group = std::string(trim(x.content()));
                step = AgeTd;
            }
            break;
        case AgeTd:
            if (td) step = Age;
            break;
        case Age:
            if (p == Part::Content) {
                row.ageText = std::string(trim(x.content()));
                // Search rows sort by the age in minutes parsed from the age text.
                if (!browse) row.ageKey = siteAgeMinutes(row.ageText);
                step = Done;
            }
            break;
        case Done:
            break;
        }
    }
    return out;
}

}  // namespace

SitePage parseBinsearchSearch(std::string_view page, const BinsearchMarkers& m) {
    SitePage out;
    const Cut c = cutResults(page, m);
    out.pageMarker = c.results;
    if (!c.rows.empty()) out.rows = readRows(c.rows, false, {});
    // Paging is split at the records marker: a link before it enables previous and a link after it
    // enables next. Without the marker all paging counts as before, so next stays disabled.
    const std::size_t rec = findNoCase(c.paging, m.records);
    const std::string_view before = c.paging.substr(0, rec);
    const std::string_view after = rec == std::string_view::npos ? std::string_view{} : c.paging.substr(rec);
    out.prevEnabled = holds(before, "<a href");
    out.nextEnabled = holds(after, "<a href");
    return out;
}

SitePage parseBinsearchBrowse(std::string_view page, std::string_view group, const BinsearchMarkers& m) {
    SitePage out;
    const Cut c = cutResults(page, m);
    out.pageMarker = c.results;
    if (!c.rows.empty()) out.rows = readRows(c.rows, true, group);
    // Browse paging is split at the group name set off by spaces, and each side may hold its own
    // link.
    const std::string sep = " " + std::string(group) + " ";
    const std::size_t at = c.paging.find(sep);
    const std::string_view before = c.paging.substr(0, at);
    const std::string_view after = at == std::string_view::npos ? std::string_view{} : c.paging.substr(at + sep.size());
    // The token is the text after "&amp;s=" up to the next quote, so "...&amp;s=abc\"" yields
    // "abc"; with no such text it is empty.
    auto token = [](std::string_view s) {
        const std::size_t t = findNoCase(s, "&amp;s=");
        if (t == std::string_view::npos) return std::string();
        const std::size_t q = s.find('"', t + 7);
        return std::string(s.substr(t + 7, q == std::string_view::npos ? std::string_view::npos : q - t - 7));
    };
    out.prevToken = token(before);
    out.nextToken = token(after);
    out.prevEnabled = holds(before, "<a href");
    out.nextEnabled = holds(after, "<a href");
    return out;
}

std::vector<std::string> parseBinsearchGroups(std::string_view page, bool others) {
    std::vector<std::string> out;
    // Only the table after the "Newsgroup list" heading is read; others selects the links that
    // carry server=2.
    const std::string_view list = cutBetween(page, "<h2>Newsgroup list</h2>", "</table");
    const std::string_view marker = others ? "<td><a href=\"/browse.php?server=2&amp;bg=" : "<td><a href=\"/browse.php?bg=";
    for (std::size_t at = findNoCase(list, marker); at != std::string_view::npos; at = findNoCase(list, marker, at + marker.size())) {
        const std::size_t start = at + marker.size();
        const std::size_t end = findNoCase(list, "\">", start);
        // A name with no closing quote and bracket ends the scan, and empty names are skipped.
        if (end == std::string_view::npos) break;
        const std::string name(trim(list.substr(start, end - start)));
        if (!name.empty()) out.push_back(name);
    }
    return out;
}

std::vector<std::string> parseAetonGroups(std::string_view page) {
    std::vector<std::string> out;
    // Group names are the non-empty, trimmed value attributes of the option tags inside the adv_g
    // select.
    const std::string_view box = cutBetween(page, "<select name=\"adv_g\"", "</select>");
    XmlScanner x(box);
    for (Part p = x.next(); p != Part::End; p = x.next()) {
        if ((p == Part::StartTag || p == Part::EmptyTag) && equalsNoCase(x.name(), "option")) {
            const std::string v(trim(x.attribute("value")));
            if (!v.empty()) out.push_back(v);
        }
    }
    return out;
}

}  // namespace vexlo
