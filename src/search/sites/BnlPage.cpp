/*
 * Reads BNL results pages: the rows of the results table are walked tag by tag with an XML
 * scanner, and a small step machine fills one row per table row. Each "tr" restarts the machine at
 * the post id, so a row must show its two inputs, then the age cell, then the subject link, in
 * that order. Rows that never get a post id or a subject are dropped. The page count comes from
 * the links of the paging block.
 */
#include "search/sites/BnlPage.h"

#include "base/Strings.h"
#include "base/XmlScanner.h"
#include "queue/QueueText.h"
#include "search/sites/SiteText.h"

namespace vexlo {

namespace {

using Part = XmlScanner::Part;

// "3&nbsp;days" -> "3d", "yesterday" -> "1d".
std::string bnlAge(std::string_view raw) {
    // The entity and the UTF-8 no-break space are removed before lowering. The later passes also
    // drop a bare "nbsp" and plain spaces, so "3&nbsp;days" ends as "3days" before the unit words
    // are shortened.
    std::string t = toLower(replaceAll(replaceAll(raw, "&nbsp;", ""), "\xC2\xA0", ""));
    t = replaceAll(t, "&nbsp;", "");
    t = replaceAll(t, "nbsp", "");
    t = replaceAll(t, " ", "");
    // Unit words are shortened only after the spaces are gone, e.g. "12 hours" -> "12hours" ->
    // "12h".
    t = replaceAll(t, "minutes", "m");
    t = replaceAll(t, "hours", "h");
    t = replaceAll(t, "days", "d");
    t = replaceAll(t, "yesterday", "1d");
    return t;
}

}  // namespace

SitePage parseBnlPage(std::string_view page) {
    SitePage out;
    const std::size_t at = findNoCase(page, "<table id=\"tabelletje\">");
    out.pageMarker = at != std::string_view::npos;
    if (!out.pageMarker) return out;
    const std::string_view table = cutBetween(page, "<table id=\"tabelletje\">", "</table>", at);
    XmlScanner x(table);
    // Starting at Done means nothing before the first "tr" is read into a row.
    enum Step { Id, Size, AgeTd, Age, SubjectTd, SubjectA, Subject, Done } step = Done;
    for (Part p = x.next(); p != Part::End; p = x.next()) {
        // Whitespace between tags would otherwise be taken as the age or subject text.
        if (p == Part::Content && trim(x.content()).empty()) continue;
        const bool start = p == Part::StartTag || p == Part::EmptyTag;
        if (start && equalsNoCase(x.name(), "tr")) {
            // A row that got no post id (no input, as in a header row) is replaced by the new row
            // instead of being kept.
            if (!out.rows.empty() && out.rows.back().postId.empty()) out.rows.pop_back();  // a header row
            out.rows.emplace_back();
            step = Id;
            continue;
        }
        if (out.rows.empty()) continue;
        SiteRow& r = out.rows.back();
        const bool td = start && equalsNoCase(x.name(), "td");
        switch (step) {
        case Id:
            if (start && equalsNoCase(x.name(), "input")) {
                r.postId = std::string(x.attribute("name"));
                step = Size;
            }
            break;
        case Size:
            if (start && equalsNoCase(x.name(), "input")) {
                std::int64_t v = 0;
                // A missing, unparsable or non-positive value gives size 1, and then the raw value
                // text is shown instead of a formatted size; e.g. "2048" is formatted from 2048
                // bytes, while "" gives size 1 and an empty text.
                r.size = parseInt64(trim(x.attribute("value")), v) && v > 0 ? v : 1;
                r.sizeText = r.size > 1 ? FormatSize(r.size, 0) : std::string(trim(x.attribute("value")));
                step = AgeTd;
            }
            break;
        case AgeTd:
            if (td) step = Age;
            break;
        case Age:
            if (p == Part::Content) {
                r.ageText = bnlAge(x.rawContent());
                r.ageKey = siteAgeMinutes(r.ageText);
                step = SubjectTd;
            }
            break;
        case SubjectTd:
            if (td) step = SubjectA;
            break;
        case SubjectA:
            if (start && equalsNoCase(x.name(), "a")) step = Subject;
            break;
        case Subject:
            if (p == Part::Content) {
                r.subject = htmlDecode(trim(x.rawContent()));
                step = Done;
            }
            break;
        case Done:
            break;
        }
    }
    // The last row is checked here because no later "tr" comes to remove it.
    if (!out.rows.empty() && out.rows.back().postId.empty()) out.rows.pop_back();
    // Rows with a post id but no subject mark the page as partly unreadable before they are
    // removed.
    for (const SiteRow& r : out.rows)
        if (r.subject.empty()) out.parseError = true;
    std::erase_if(out.rows, [](const SiteRow& r) { return r.subject.empty(); });

    const std::string_view block = cutBetween(page, "<div id=\"pagenrs\">", "</div>");
    // The page count is the largest leading number among the paging links' texts, and at least 1;
    // e.g. links "2", "3" and "10" give 10.
    out.totalPages = 1;
    if (holds(block, "<a href"))
        for (std::string_view link : pieces(block, "<a href", "</a>"))
            out.totalPages = std::max(out.totalPages, leadingNumber(trim(cutBetween(link, ">", "<"))));
    return out;
}

}  // namespace vexlo
