/*
 * Writes seed inputs for the search-related fuzz targets through the SeedWriter callback as target
 * name, seed name and bytes. Site pages, RSS and XPAT seeds start with a byte from flagged() that
 * sets apart seeds of one target. Some seeds come from the test page builders or from literal
 * text. Others are made by saving a real RSS tree, group list or arrival journal into the scratch
 * folder and reading the file back, so they match what those savers write.
 */
#include "SearchSeeds.h"

#include "FuzzSupport.h"
#include "postproc/ArrivalJournal.h"
#include "search/SitePages.h"
#include "search/rss/RssFeed.h"
#include "search/server/GroupList.h"

namespace vexlo::fuzz {

namespace {

// Works for flag 0 too: std::string(1, flag) holds one NUL byte rather than ending the string.
std::string flagged(char flag, std::string_view rest) { return std::string(1, flag) + std::string(rest); }

void sitePageSeeds(const SeedWriter& seed) {
    using namespace vexlo::test;
    // The first row carries HTML entities, a part count and an NFO link. The second has a plain
    // quoted name, other group and no link.
    const std::vector<PageRow> rows = {
        {"1001", "Holiday &amp; Beach - &quot;hb.part01.rar&quot; yEnc (01/40)", "ann@example.com", "alt.binaries.test",
         "/viewnfo.php?id=1001"},
        {"1002", "Other post [1/3] - \"o.nzb\"", "bob@example.com", "alt.binaries.misc", ""}};
    seed("site_pages", "binsearch", flagged(0, binsearchSearchPage(rows, true, true)));
    // An empty result page, built with both boolean options off.
    seed("site_pages", "binsearch-empty", flagged(0, binsearchSearchPage({}, false, false)));
    seed("site_pages", "browse", flagged(1, binsearchBrowsePage(rows, "alt.binaries.test", "t1", "t2")));
    seed("site_pages", "aeton", flagged(2, binsearchSearchPage(rows, false, true, true)));
    seed("site_pages", "newzleech", flagged(3, newzleechPage(rows, 3, "http://nl.example")));
    seed("site_pages", "bnl", flagged(4, bnlPage(rows, 2)));
    seed("site_pages", "nzbindex", flagged(5, nzbIndexPage(rows, 2, true)));
    seed("site_pages", "yabse", flagged(6, yabsePage(rows, 41)));
    seed("site_pages", "groups", flagged(7, binsearchGroupsPage({"alt.binaries.test", "alt.binaries.misc"}, false)));
    seed("site_pages", "groups-others", flagged('\x87', binsearchGroupsPage({"alt.binaries.x"}, true)));
    seed("site_pages", "aeton-groups", flagged(7, aetonFrontPage({"alt.binaries.test"})));
    // Covers named, decimal and hex entities, an unknown name, a code point one past the Unicode
    // maximum, and bare ampersands.
    seed("site_pages", "entities", flagged(8, "a &amp; b &#233; &#x20AC; &bogus; &#1114112; &&&; &nbsp;1.5 GB 3d"));
}

void rssSeeds(const SeedWriter& seed) {
    seed("rss", "feed",
         flagged(0, "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>\n"
                    "<item><title>First &amp; best</title><link>http://x/1.nzb</link>"
                    "<description><![CDATA[<b>bold</b> text]]></description></item>\n"
                    "<item><title>Second</title><enclosure url=\"http://x/2.nzb\" length=\"1\" type=\"application/x-nzb\"/>"
                    "</item></channel></rss>\n"));
    seed("rss", "nested", flagged(0, "<rss><channel><item><item><item><title>x</title></item></item></item></channel></rss>"));
    seed("rss", "filters",
         flagged(1, std::string("; comment\n*holiday* | A | /dl/h | /ex/h\n*[0-9]x[^a]?.avi | D\n*.nzb|A\n") + '\0' +
                        "holiday.2009.avi"));
    const auto file = scratchDir() / "rsstree.vex";
    RssItem a;
    a.name = "First";
    a.link = "http://x/1.nzb";
    a.description = "desc";
    a.date = 45000.5;
    a.accepted = true;
    // b copies every field of a, then differs in name and the denied flag.
    RssItem b = a;
    b.name = "Second";
    b.denied = true;
    // The seed is written only if the save succeeded. A failing save leaves this target without a
    // tree seed.
    if (saveRssTree(file, {a, b})) seed("rss", "rsstree", flagged(2, readFile(file)));
}

void nlssSeeds(const SeedWriter& seed) {
    // Lines end in bare CR. They include a res= record with tab-separated fields, an empty res=
    // line, and a record with a byte above ASCII in its part total.
    seed("nlss_reply", "search",
         "Welcome<br><br>to the service\r"
         "res=77\tMy.Post.part01.rar (01/40)\t52428800\t38\t40\t1700000000\talt.binaries.test\tposter@x\tk77\r"
         "res=\r\r"
         "res=78\tOther (1/\xA7)\t100\t1\t1\t1700000100\tg\tp\tk78\r");
    // Pads each id with spaces to a fixed 100 characters. An id longer than 100 would be cut off
    // by resize.
    const auto record = [](std::string id) {
        id.resize(100, ' ');
        return id;
    };
    seed("nlss_reply", "ids",
         "Notice\rres2=res=9\t" + record("<a@b>") + record("") + record("c@d") + "\rres2=10\t" + record("x@y") + "abc\r");
}

void xpatSeeds(const SeedWriter& seed) {
    seed("xpat", "overview",
         flagged(0, "1\t\"a.rar\" yEnc (1/3)\tann <ann@example.com>\tSat, 01 Jan 2022 10:00:00 +0000\t<a1@x>\t\t1000\t10\n"
                    "2\t\"a.rar\" yEnc (2/3)\tann <ann@example.com>\tSat, 01 Jan 2022 10:00:01 +0000\t<a2@x>\t\t1000\t10\n"
                    "3\tbig (1/999999)\tb <b@x>\t01 Jan 2022 10:00:00 GMT\t<b1@x>\t\t50\t1\n"));
    // Group lines with padded numbers, short ones, and a last line missing its fields.
    seed("xpat", "list", flagged(1, "alt.binaries.test 0000012345 0000000001 y\nalt.test 12 1 n\nshort 5\n"));
    const auto file = scratchDir() / "allgroups.vex";
    GroupList groups;
    std::vector<std::string> lines = {"alt.binaries.test 12345 1 y", "alt.misc 99 3 n"};
    groups.fill(lines);
    // Marks the first group as checked before saving, so the saved file carries a set flag.
    groups.setChecked(0, true);
    if (groups.save(file)) seed("xpat", "allgroups", flagged(2, readFile(file)));
}

void otherSeeds(const SeedWriter& seed) {
    seed("language_file", "nl",
         "[MainToolbar]\nconnbutton_caption=Verbinden\nMainToolbarButtonWidth=80\n[Tabs]\nLOGTabCaption=Logboek\n"
         "[StatusbarHints]\n1=Huidige|snelheid\n[StatusbarWidth]\n0=70\n[DQ_popup]\nDQ_deletemenuitem=Verwijderen\n"
         "DQ_deletemenuitem_SHORTCUT=shift+del\n[Misc]\nNoResults=Geen resultaten\n");
    ArrivalJournal j;
    j.size = 3000000;
    j.detectedName = " name.rar ";
    j.headerName = "name.rar";
    // Two segments with a gap: index 1 at offset 0 and index 3 at offset 1536000, each 768000
    // bytes long.
    j.segments[1] = {0, 768000};
    j.segments[3] = {1536000, 768000};
    const auto dir = scratchDir() / "journal";
    std::filesystem::create_directories(dir);
    // The seed is the journal file the saver wrote under kJournalFileName, taken only if saving
    // succeeded.
    if (saveArrivalJournal(dir, j)) seed("arrival_journal", "journal", readFile(dir / kJournalFileName));
}

}  // namespace

void searchSeeds(const SeedWriter& seed) {
    sitePageSeeds(seed);
    rssSeeds(seed);
    nlssSeeds(seed);
    xpatSeeds(seed);
    otherSeeds(seed);
}

}  // namespace vexlo::fuzz
