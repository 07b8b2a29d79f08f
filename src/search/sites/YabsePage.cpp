/*
 * Turns one results page into a SitePage. The group list comes from the group select box, the page
 * count from the "Results ... of N" header, and each result table row becomes a SiteRow through
 * readRow. A row that fails to read is dropped and only sets parseError, so the other rows are
 * kept.
 */
#include "search/sites/YabsePage.h"

#include <cmath>
#include <cstdlib>

#include "base/Strings.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

// pieces keeps the "<td" opener, so the content starts after the first '>'. No '>' gives empty.
std::string_view inner(std::string_view cell) {
    const std::size_t gt = cell.find('>');
    return gt == std::string_view::npos ? std::string_view{} : cell.substr(gt + 1);
}

// The start of the first "<a ...>" tag at or after pos that has a class
// attribute (in whatever place among its attributes), or npos.
std::size_t classLink(std::string_view s, std::size_t pos = 0) {
    // A "<a " tag with no closing '>' ends the search with npos.
    for (std::size_t at = findNoCase(s, "<a ", pos); at != std::string_view::npos; at = findNoCase(s, "<a ", at + 3)) {
        const std::size_t gt = s.find('>', at);
        if (gt == std::string_view::npos) return gt;
        if (findNoCase(s.substr(at, gt - at), " class=") != std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

bool readRow(std::string_view row, SiteRow& r) {
    // At most 16 cells are cut. A row with fewer than 5 cells, or without a name="..." id in its
    // first cell, is rejected.
    const std::vector<std::string_view> cells = pieces(row, "<td", "</td>", 16);
    if (cells.size() < 5) return false;
    r.postId = std::string(cutBetween(cells[0], "name=\"", "\""));
    if (r.postId.empty()) return false;
    const std::string_view c1 = inner(cells[1]);
    const std::size_t br = findNoCase(c1, "<br>");
    r.subject = htmlDecode(trim(stripTags(c1.substr(0, br))));
    const std::size_t fontAt = findNoCase(c1, "<font size");
    // The details start at "<font size". The file-list link is skipped so its text does not feed
    // the file, part and size reads.
    std::string_view raw = fontAt == std::string_view::npos ? std::string_view{} : c1.substr(fontAt);
    // "- <a class=" opens the file list link; the counts follow it.
    if (const std::size_t list = classLink(raw); list != std::string_view::npos) {
        const std::size_t endA = findNoCase(raw, "</a>", list);
        if (endA != std::string_view::npos) raw = raw.substr(endA + 4);
    }
    const std::string details = stripTags(raw);
    if (const std::size_t f = findNoCase(details, " file"); f != std::string::npos)
        r.files = std::max(1, trailingNumber(trim(std::string_view(details).substr(0, f))));
    if (const std::size_t part = findNoCase(details, " part"); part != std::string::npos) {
        const std::size_t dash = details.rfind("- ", part);
        // Example: details "- 45 / 50 parts" gives nums "45 / 50", found 45, total 50, and
        // completion round(900) / 10 = 90.0. A total of 0 is read as 1 so nothing is divided by
        // zero.
        const std::string_view nums = dash == std::string::npos ? std::string_view{} : std::string_view(details).substr(dash + 2, part - dash - 2);
        const std::size_t slash = nums.find('/');
        if (slash != std::string_view::npos) {
            const int found = trailingNumber(trim(nums.substr(0, slash)));
            int total = leadingNumber(trim(nums.substr(slash + 1)));
            if (total == 0) total = 1;
            r.completion = static_cast<float>(std::round(found * 1000.0 / total) / 10.0);
        }
    }
    r.incomplete = r.completion < 100.0f || holds(c1, "<font color=\"red\">incomplete: ");
    // The first unit present in the details wins, with or without a number before it.
    for (std::string_view unit : {" mb", " kb", " gb", " byte"}) {
        r.sizeText = sizeTextBefore(details, unit);
        if (!r.sizeText.empty()) break;
    }
    r.size = siteSizeBytes(r.sizeText, SizeUnits::WithBytes);
    const std::size_t posterAt = classLink(cells[2]);
    const std::string_view link = posterAt == std::string_view::npos ? std::string_view{} : cutBetween(cells[2], ">", "</a>", posterAt);
    r.poster = htmlDecode(trim(link));
    // The group is the ?group= value, cut before the next '&' parameter.
    const std::string_view g = cutBetween(cells[3], "?group=", "\"");
    r.group = std::string(g.substr(0, g.find('&')));
    const std::string age(trim(cutBetween(cells[4], "<i>", "</i>")));
    r.ageText = age;
    char* stop = nullptr;
    const double v = std::strtod(age.c_str(), &stop);
    // The age must start with a number in 0..1e6 and name days or hours, or the row is rejected.
    // Example: "2.5 days" gives ageKey 3600.
    if (stop == age.c_str() || v < 0 || v > 1e6) return false;
    if (holds(age, " day")) r.ageKey = static_cast<int>(std::lround(v * 1440));
    else if (holds(age, " hour")) r.ageKey = static_cast<int>(std::lround(v * 60));
    else return false;
    return true;
}

}  // namespace

SitePage parseYabsePage(std::string_view page) {
    SitePage out;
    readOptions(cutBetween(page, " name=\"group\">", "</select>"), "<option value=", out);
    const std::size_t at = findNoCase(page, "Results &nbsp;");
    out.pageMarker = at != std::string_view::npos;
    // Zero results return with the marker set and no rows.
    if (!out.pageMarker || holds(page, "Results &nbsp;<b>0</b>")) return out;
    // 14 is the length of "Results &nbsp;". The next 200 bytes lose &nbsp; and bold tags before "
    // of " is looked up.
    std::string head(page.substr(at + 14, 200));
    head = replaceAll(replaceAll(replaceAll(head, "&nbsp;", " "), "<b>", ""), "</b>", "");
    const std::size_t of = findNoCase(head, " of ");
    const int total = of == std::string::npos ? 0 : leadingNumber(trim(std::string_view(head).substr(of + 4)));
    // Rounds up: a total of 45 gives 2 + 1 = 3 pages. No readable total still gives 1.
    out.totalPages = std::max(1, total / kYabseRowsPerPage + (total % kYabseRowsPerPage ? 1 : 0));
    for (std::string_view row : pieces(page, "<tr class=\"resultstablerow\">", "</tr>")) {
        SiteRow r;
        if (readRow(row, r)) out.rows.push_back(std::move(r));
        else out.parseError = true;
    }
    return out;
}

}  // namespace vexlo
