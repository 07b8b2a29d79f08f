/*
 * Reads Newzleech results pages by cutting strings: the page count from the last link of the
 * "Page" block, the rows from the table after the head row, and the options of the group box. Each
 * content row is split into cells and read by readRow(), starting at the cell that holds the post
 * link. Numbers are parsed with strtod and clamped. A row that fails any check sets parseError and
 * is skipped; the rest of the page is still read.
 */
#include "search/sites/NewzleechPage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Strings.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

// The text inside one "<td ...>" ... piece, without its opening tag.
std::string_view cellText(std::string_view cell) {
    // A piece without a '>' gives empty text.
    const std::size_t gt = cell.find('>');
    return gt == std::string_view::npos ? std::string_view{} : cell.substr(gt + 1);
}

// A page's number as an int: NaN gives the fallback, anything else is clamped
// into range before the conversion.
int clampToInt(double v, int fallback) {
    if (std::isnan(v)) return fallback;
    // The upper bound keeps the conversion inside int, e.g. 3.7 -> 3 and -2 -> 0.
    return static_cast<int>(std::clamp(v, 0.0, 1e9));
}

bool readNumber(std::string_view text, double& out) {
    const std::string t(trim(stripTags(text)));
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // strtod reads a leading number and ignores the rest, so "12 files" gives 12, while "n/a" or
    // blank text fails.
    return end != t.c_str();
}

// Pages may lead a row with a check-box cell: the row's first cell is the one
// that holds the post link.
std::size_t postCell(const std::vector<std::string_view>& cells) {
    // Picks the first cell with an href that is followed later by "?p=".
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::size_t href = findNoCase(cells[i], "href=\"");
        if (href != std::string_view::npos && findNoCase(cells[i], "?p=", href) != std::string_view::npos) return i;
    }
    // With no such cell, cells.size() makes readRow's six-cell check fail.
    return cells.size();
}

bool readRow(std::string_view row, std::string_view root, std::string_view group, SiteRow& r) {
    const std::vector<std::string_view> all = pieces(row, "<td", "</td>", 16);
    const std::size_t first = postCell(all);
    // From the post cell on, six cells are read: link, size, files, completion, age and group.
    if (first + 6 > all.size()) return false;
    const std::vector<std::string_view> cells(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    const std::string_view c1 = cells[0];
    const std::size_t href = findNoCase(c1, "href=\"");
    const std::size_t p = findNoCase(c1, "?p=", href);
    // The post id runs from after "?p=" to the next quote, e.g. href="x.php?p=12345" gives
    // "12345".
    const std::size_t q = c1.find('"', p + 3);
    if (q == std::string_view::npos) return false;
    r.postId = std::string(c1.substr(p + 3, q - p - 3));
    const std::size_t gt = c1.find('>', q);
    const std::size_t endA = gt == std::string_view::npos ? gt : findNoCase(c1, "</a>", gt);
    if (endA == std::string_view::npos || r.postId.empty()) return false;
    // Bold tags of either case are removed from the link text before trimming and decoding.
    r.subject = htmlDecode(trim(replaceAll(replaceAll(replaceAll(replaceAll(c1.substr(gt + 1, endA - gt - 1), "<b>", ""), "</b>", ""), "<B>", ""), "</B>", "")));
    const std::string nfo = std::string(root) + "/nfo.php?id=";
    // The NFO link runs up to its closing quote, or to the end of the cell when there is none.
    if (const std::size_t n = c1.find(nfo); n != std::string_view::npos) {
        const std::size_t nq = c1.find('"', n);
        r.nfoLink = std::string(c1.substr(n, nq == std::string_view::npos ? std::string_view::npos : nq - n));
    }
    r.sizeText = std::string(trim(stripTags(cellText(cells[1]))));
    r.size = siteSizeBytes(r.sizeText);
    double v = 0;
    if (!readNumber(cellText(cells[2]), v)) return false;
    // A NaN file count falls back to 1.
    r.files = clampToInt(v, 1);
    if (!readNumber(cellText(cells[3]), v)) return false;
    // Completion is clamped to 0..100, and infinities and NaN become 0. Anything below 100 marks
    // the row incomplete.
    r.completion = static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0);
    r.incomplete = r.completion < 100.0f;
    r.ageText = std::string(trim(stripTags(cellText(cells[4]))));
    // The age must end in 'd' or 'h' in either case, e.g. "3d" or "5H"; any other age rejects the
    // row.
    if (r.ageText.empty() || (asciiLower(r.ageText.back()) != 'd' && asciiLower(r.ageText.back()) != 'h')) return false;
    r.ageKey = siteAgeMinutes(r.ageText);
    const std::string_view c6 = cellText(cells[5]);
    const std::string_view link = cutBetween(c6, ">", "</a>", findNoCase(c6, "<a"));
    // The group is the text of a link in the sixth cell; with no link, or an empty one, it is the
    // group box's text.
    r.group = findNoCase(c6, "<a") != std::string_view::npos && !link.empty() ? std::string(trim(link)) : std::string(group);
    return true;
}

}  // namespace

SitePage parseNewzleechPage(std::string_view page, std::string_view root, std::string_view group) {
    SitePage out;
    const std::size_t pageAt = findNoCase(page, "<span class=content>Page");
    out.pageMarker = pageAt != std::string_view::npos;
    if (!out.pageMarker) return out;
    const std::string_view pages = cutBetween(page, "<span class=content>Page", "<br>", pageAt);
    const std::size_t lastLink = pages.rfind("<a ");
    if (lastLink != std::string_view::npos) {
        // Dots are dropped as thousands separators, e.g. a last link "1.234" gives 1234 pages.
        const std::string t = replaceAll(cutBetween(pages, ">", "<", lastLink), ".", "");
        out.totalPages = leadingNumber(trim(t));
    }
    // Also covers a block without links, where totalPages keeps its initial value.
    if (out.totalPages < 1) out.totalPages = 1;

    const std::size_t head = findNoCase(page, "<tr class=\"headrow\">");
    if (head != std::string_view::npos) {
        const std::size_t first = findNoCase(page, "<tr class=\"content", head);
        if (first != std::string_view::npos) {
            // The rows end at the colspan="7" row, or at the end of the page when it is missing.
            const std::size_t end = findNoCase(page, "<tr><td colspan=\"7\">", first);
            // "&nbsp;" is removed from the whole table before the cells are cut.
            const std::string table = replaceAll(page.substr(first, end == std::string_view::npos ? std::string_view::npos : end - first), "&nbsp;", "");
            for (std::string_view row : pieces(table, "<tr class=\"content", "</tr>")) {
                SiteRow r;
                if (readRow(row, root, group, r)) out.rows.push_back(std::move(r));
                else out.parseError = true;
            }
        }
    }
    // The group box: "<option value=ID>name".
    const std::string_view box = cutBetween(page, "<select name=group>", "</select>");
    // readOptions() fills the page's group list from the box's "<option value=" entries.
    readOptions(box, "<option value=", out);
    return out;
}

}  // namespace vexlo
