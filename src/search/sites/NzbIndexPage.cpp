/*
 * Reads NZBIndex results pages by cutting strings. Rows come from the results tbody, the paging
 * from the tfoot, and the group list from the group select box. readRow() takes each field from a
 * fixed cell position and the subject cell's info span. A row that fails sets parseError and is
 * skipped. Age keys are hours, computed from the day count.
 */
#include "search/sites/NzbIndexPage.h"

#include <cmath>
#include <cstdlib>

#include "base/Strings.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

bool readRow(std::string_view row, SiteRow& r) {
    const std::vector<std::string_view> cells = pieces(row, "<td", "</td>", 16);
    // Seven cells are needed because the age is read from the seventh.
    if (cells.size() < 7) return false;
    // The post id is the first cell's value attribute; an empty id rejects the row.
    r.postId = std::string(cutBetween(cells[0], "value=\"", "\""));
    const std::size_t label = findNoCase(cells[1], "<label");
    if (r.postId.empty() || label == std::string_view::npos) return false;
    const std::size_t gt = cells[1].find('>', label);
    const std::size_t end = findNoCase(cells[1], "</label>", label);
    // The label must have its '>' before its closing tag, or the row is rejected.
    if (gt == std::string_view::npos || end == std::string_view::npos || end < gt) return false;
    r.subject = htmlDecode(trim(stripTags(cells[1].substr(gt + 1, end - gt - 1))));
    const std::string_view info = cutBetween(cells[1], "<span class=", "</span>", end);
    if (const std::size_t f = findNoCase(info, " file"); f != std::string_view::npos)
        r.files = std::max(1, trailingNumber(trim(stripTags(info.substr(0, f)))));
    if (const std::size_t part = findNoCase(info, " part"); part != std::string_view::npos) {
        // Found and total parts are read from the parentheses before " part", e.g. "(45 / 50
        // parts)" gives 45 * 1000 / 50 = 900, rounded and divided by 10 -> 90.0 %.
        const std::size_t open = info.rfind('(', part);
        const std::string_view nums = open == std::string_view::npos ? std::string_view{} : info.substr(open + 1, part - open - 1);
        const std::size_t slash = findNoCase(nums, " / ");
        if (slash != std::string_view::npos) {
            const int found = leadingNumber(trim(nums.substr(0, slash)));
            int total = leadingNumber(trim(nums.substr(slash + 3)));
            // A total of 0 is taken as 1, so the completion needs no division by zero.
            if (total == 0) total = 1;
            r.completion = static_cast<float>(std::round(found * 1000.0 / total) / 10.0);
            r.incomplete = r.completion < 100.0f;
        }
    }
    if (const std::size_t by = findNoCase(info, " by "); by != std::string_view::npos)
        r.poster = htmlDecode(trim(stripTags(info.substr(by + 4))));
    r.sizeText = std::string(trim(stripTags(cells[2].substr(cells[2].find('>') + 1))));
    // Commas are removed as thousands separators before the size is read with byte units allowed.
    r.size = siteSizeBytes(replaceAll(r.sizeText, ",", ""), SizeUnits::WithBytes);
    const std::string_view g = cells[4].substr(cells[4].find('>') + 1);
    // The group is the fifth cell's text up to its first "<br>".
    r.group = std::string(trim(stripTags(g.substr(0, findNoCase(g, "<br>")))));
    r.ageText = std::string(trim(stripTags(cells[6].substr(cells[6].find('>') + 1))));
    const std::size_t days = findNoCase(r.ageText, "day");
    if (days == std::string::npos) return false;
    char* stop = nullptr;
    const std::string num(trim(std::string_view(r.ageText).substr(0, days)));
    const double v = std::strtod(num.c_str(), &stop);
    // The day count must parse and lie in 0..1e6, which keeps the hour count inside int.
    if (stop == num.c_str() || v < 0 || v > 1e6) return false;
    // Days become hours, e.g. "2.5 days" -> 60.
    r.ageKey = static_cast<int>(std::lround(v * 24));
    return true;
}

}  // namespace

SitePage parseNzbIndexPage(std::string_view page) {
    SitePage out;
    const std::size_t at = findNoCase(page, "<tbody class=\"results\">");
    out.pageMarker = at != std::string_view::npos;
    if (out.pageMarker) {
        std::string body(cutBetween(page, "<tbody class=\"results\">", "</tbody>", at));
        // Line feeds and tabs are removed so the cell texts carry no layout whitespace.
        body = replaceAll(replaceAll(body, "\n", ""), "\t", "");
        for (std::string_view row : pieces(body, "<tr ", "</tr>")) {
            SiteRow r;
            if (readRow(row, r)) out.rows.push_back(std::move(r));
            else out.parseError = true;
        }
        const std::string_view foot = cutBetween(page, "<tfoot class=\"results\">", "</tfoot>");
        // Next is enabled when the footer has a link whose text starts with "next".
        out.nextEnabled = holds(foot, ">next");
        const std::string text = stripTags(foot);
        std::size_t end = text.size();
        // Trailing non-digits are cut so the last number of the footer text is the page count,
        // e.g. "1 2 3 ... 12 next" -> 12, and at least 1.
        while (end > 0) {
            if (text[end - 1] >= '0' && text[end - 1] <= '9') break;
            --end;
        }
        out.totalPages = std::max(1, trailingNumber(std::string_view(text).substr(0, end)));
    }
    // The group box is read whether or not the results marker was found.
    readOptions(cutBetween(page, "<select id=\"group\" name=\"group\"", "</select>"), "<option value=", out);
    return out;
}

}  // namespace vexlo
