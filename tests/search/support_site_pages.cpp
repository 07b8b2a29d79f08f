/*
 * Builders for HTML pages in each search site's markup, plus an NZB document. Each one takes the
 * rows and paging details a test wants and returns a whole page as a string, which the test
 * servers send as reply bodies. The pages carry the markers a parser has to find: result rows,
 * pagination links, group selects and counters.
 */
#include "SitePages.h"

namespace vexlo::test {

// aeton switches the captions to German; rows are numbered from 1, and the previous and next links
// point to min=0 and min=25; the closing script holds "<table>" inside a string literal.
std::string binsearchSearchPage(const std::vector<PageRow>& rows, bool prev, bool next, bool aeton) {
    std::string p = "<html><body><h1>x</h1>";
    p += aeton ? "<h3>Suchergebnis</h3>" : "<h3>Results</h3>";
    p += "<table class=\"xMenuT\"><tr><th>#</th><th>subject</th></tr>";
    int n = 0;
    for (const auto& r : rows) {
        p += "<tr bgcolor=\"#FFFFFF\"><td align=\"right\">" + std::to_string(++n) + ".</td><td><input type=\"checkbox\" name=\"" +
             r.id + "\"></td><td><span class=\"s\">" + r.subject + "</span> <span class=\"d\">";
        if (!r.nfo.empty()) p += "<a href=\"" + r.nfo + "\">view NFO</a> ";
        p += "size: 1.50 GB, parts available: 95 / 100<br>- 3 par2 files<br>- 10 rar files</span></td>";
        p += "<td><a href=\"/browse.php?bg=" + r.group + "&amp;a=" + r.poster + "\">" + r.poster + "</a></td>";
        p += "<td><a href=\"/browse.php?bg=" + r.group + "\">" + r.group + "</a></td><td>12d</td></tr>\n";
    }
    // With no rows there is a single "No records" cell whose row is left unclosed.
    if (rows.empty()) p += "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(aeton ? "Keine Eintraege" : "No records");
    p += "</table><table><tr><td>";
    if (prev) p += "<a href=\"?min=0\">&lt;&lt;</a> ";
    p += aeton ? "1-25 von 80 Eintraege " : "1-25 of 80 records ";
    if (next) p += "<a href=\"?min=25\">&gt;&gt;</a>";
    p += "</td></tr></table><script type=\"text/javascript\">var x = \"<table>\";</script></body></html>";
    return p;
}

// The previous and next links appear only when their tokens are non-empty, with the group name
// written between them.
std::string binsearchBrowsePage(const std::vector<PageRow>& rows, const std::string& group, const std::string& prevToken,
                                const std::string& nextToken) {
    std::string p = "<html><h3>Results</h3><table>";
    for (const auto& r : rows)
        p += "<tr bgcolor=\"#FFFFFF\"><td><input type=\"checkbox\" name=\"" + r.id + "\"></td><td>" + r.subject +
             "<span class=\"d\">size: 10 MB, parts available: 10 / 10</span></td><td>" + r.poster + "</td><td>3h</td></tr>";
    p += "</table><table><tr><td>";
    if (!prevToken.empty()) p += "<a href=\"/browse.php?bg=" + group + "&amp;s=" + prevToken + "\">prev</a>";
    p += " " + group + " ";
    if (!nextToken.empty()) p += "<a href=\"/browse.php?bg=" + group + "&amp;s=" + nextToken + "\">next</a>";
    p += "</td></tr></table><script type=\"text/javascript\"></script></html>";
    return p;
}

// others makes each link start with server=2; a link to outside.list follows the table.
std::string binsearchGroupsPage(const std::vector<std::string>& groups, bool others) {
    std::string p = "<html><h2>Newsgroup list</h2><table>";
    for (const auto& g : groups)
        p += std::string("<tr><td><a href=\"") + (others ? "/browse.php?server=2&amp;bg=" : "/browse.php?bg=") + g + "\">" + g +
             "</a></td></tr>";
    return p + "</table><td><a href=\"/browse.php?bg=outside.list\">x</a></html>";
}

// The first option has an empty value and stands for all groups.
std::string aetonFrontPage(const std::vector<std::string>& groups) {
    std::string p = "<html><form><select name=\"adv_g\"><option value=\"\">alle Gruppen</option>";
    for (const auto& g : groups) p += "<option value=\"" + g + "\">" + g + "</option>";
    return p + "</select></form></html>";
}

// Attributes are mostly unquoted; page links run from 2 to pages, and each NFO link is absolute,
// built from root.
std::string newzleechPage(const std::vector<PageRow>& rows, int pages, const std::string& root) {
    std::string p = "<html><form><select name=group><option value=>all groups<option value=12>alt.binaries.test</select>";
    p += "<span class=content>Page 1";
    for (int i = 2; i <= pages; ++i) p += " <a href=\"?offset=" + std::to_string(i) + "\">" + std::to_string(i) + "</a>";
    p += "<br></span><table><tr class=\"headrow\"><td>Subject</td></tr>\n";
    for (const auto& r : rows) {
        p += "<tr class=\"content1\"><td class=\"subject\"><a href=\"?p=" + r.id + "\">" + r.subject + "</a>";
        if (!r.nfo.empty()) p += " <a href=\"" + root + "/nfo.php?id=" + r.id + "\">nfo</a>";
        p += "</td><td>1.5&nbsp;GB</td><td>12</td><td>99.5</td><td>2.5d</td><td><a href=\"?group=12\">" + r.group +
             "</a></td><td>&nbsp;</td></tr>\n";
    }
    return p + "<tr><td colspan=\"7\">end</td></tr></table></html>";
}

// The page-number links are written only when there is more than one page.
std::string bnlPage(const std::vector<PageRow>& rows, int pages) {
    std::string p = "<html><table id=\"tabelletje\"><tr><th>x</th></tr>";
    for (const auto& r : rows)
        p += "<tr><td><input type=\"checkbox\" name=\"" + r.id + "\"><input type=\"hidden\" value=\"123456789\"></td>"
             "<td>3&nbsp;hours</td><td><a href=\"/d/" + r.id + "\">" + r.subject + "</a></td></tr>";
    p += "</table><div id=\"pagenrs\">";
    for (int i = 1; i <= pages && pages > 1; ++i) p += "<a href=\"?p=" + std::to_string(i) + "\">" + std::to_string(i) + "</a> ";
    return p + "</div></html>";
}

// Ids sit in the value of r[] checkboxes, and the next link always points to page=2.
std::string nzbIndexPage(const std::vector<PageRow>& rows, int pages, bool next) {
    std::string p = "<html><select id=\"group\" name=\"group\"><option value=\"\">All</option><option value=\"7\">alt.binaries.test</option></select>";
    p += "<table><tbody class=\"results\">\n";
    for (const auto& r : rows)
        p += "<tr class=\"odd\">\n\t<td><input type=\"checkbox\" name=\"r[]\" value=\"" + r.id + "\"></td>\n\t<td><label for=\"b\">" +
             r.subject + "</label><div class=\"info\"><span class=\"complete\">5 files (98 / 100 parts) by " + r.poster +
             "</span></div></td><td>1,024.5 MB</td><td>-</td><td><a href=\"#\">" + r.group +
             "</a><br>alt.binaries.other</td><td>-</td><td>2.5 days</td></tr>\n";
    p += "</tbody><tfoot class=\"results\"><tr><td>";
    for (int i = 1; i <= pages; ++i) p += "<a href=\"?page=" + std::to_string(i) + "\">" + std::to_string(i) + "</a> ";
    if (next) p += "<a href=\"?page=2\">next</a>";
    return p + "</td></tr></tfoot></table></html>";
}

// The counter reads "1 - n of total", or just "0" when total is 0.
std::string yabsePage(const std::vector<PageRow>& rows, int total) {
    std::string p = "<html><select name=\"group\"><option value=\"\">all</option><option value=\"alt.binaries.test\">alt.binaries.test</option></select>";
    p += "Results &nbsp;<b>" + std::to_string(total ? 1 : 0) + "</b>";
    if (total) p += " - <b>" + std::to_string(rows.size()) + "</b> of <b>" + std::to_string(total) + "</b>";
    p += "<table>";
    for (const auto& r : rows)
        p += "<tr class=\"resultstablerow\"><td><input type=\"checkbox\" name=\"" + r.id + "\"></td><td>" + r.subject +
             "<br><font size=\"1\">- <a class=\"fl\" href=\"#\">file list</a> - 3 files - 95/100 parts - 12.5 mb</font></td>"
             "<td><a class=\"p\" href=\"#\">" + r.poster + "</a></td><td><a href=\"browsegroups.php?group=" + r.group +
             "&lang=en\">g</a></td><td><i>2 days</i></td></tr>";
    return p + "</table></html>";
}

// " (1/1)" is appended to the subject, and the file holds a single segment.
std::string nzbDocument(const std::string& subject) {
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
           "<file poster=\"p@example.com\" date=\"1200000000\" subject=\"" + subject + " (1/1)\">\n"
           "<groups><group>alt.binaries.test</group></groups>\n<segments>\n"
           "<segment bytes=\"1000\" number=\"1\">part1@example.com</segment>\n</segments>\n</file>\n</nzb>\n";
}

}  // namespace vexlo::test
