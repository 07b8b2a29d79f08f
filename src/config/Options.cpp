/*
 * Fills the settings record with the defaults that differ from its member initialisers: the notes
 * window, the column layout of every list view, the dock order and box widths of every tab
 * toolbar, the main tab captions, an unlimited schedule, the outside service addresses and the
 * default RSS favourites. Two local helpers build a view layout and a toolbar layout from brace
 * lists, and the constructor stores each result at the index of its ViewId or ToolbarId. The two
 * prefix functions map a SearchTab or MainTab to its settings key prefix by position in a table,
 * so each table must follow its enum's order.
 */
#include "config/Options.h"

#include <initializer_list>
#include <utility>

namespace vexlo {

namespace {

// Walks the two lists in step. The length of widths sets the column count, so positions needs at
// least as many entries. The first visibleCount columns start visible: the Exp tree gets nine
// columns, of which 0..4 show and 5..8 start hidden.
TViewLayout makeView(const char* section, std::initializer_list<int> widths, std::initializer_list<int> positions,
                     int visibleCount, bool hasSort) {
    TViewLayout v;
    v.Section = section;
    v.HasSort = hasSort;
    auto w = widths.begin();
    auto p = positions.begin();
    for (int i = 0; w != widths.end(); ++i, ++w, ++p) v.Columns.push_back({*w, *p, i < visibleCount});
    return v;
}

// Toolbars in reading order on row 0; `widths` lists (toolbar number, default box width).
TToolbarLayout makeToolbars(const char* section, int count, std::initializer_list<std::pair<int, int>> widths,
                            const char* widthSuffix = "width") {
    TToolbarLayout t;
    t.Section = section;
    t.WidthSuffix = widthSuffix;
    t.Docks.resize(static_cast<std::size_t>(count));
    // Every toolbar starts on row 0 at its own index, so toolbar n sits at DockPos n-1 unless a
    // caller moves it afterwards.
    for (int i = 0; i < count; ++i) t.Docks[static_cast<std::size_t>(i)].DockPos = i;
    for (auto [n, w] : widths) {
        // Toolbar numbers in widths are 1-based and must lie in 1..count, so {6, 100} sets
        // Docks[5]. Toolbars that are not listed keep HasWidth false and Width 0.
        auto& d = t.Docks[static_cast<std::size_t>(n - 1)];
        d.HasWidth = true;
        d.Width = w;
    }
    return t;
}

}  // namespace

// NotesForm uses the same struct as the NFO form, whose initialisers give 585 x 660 and Terminal.
// The notes window's own defaults replace those values here.
TOptions::TOptions() {
    NotesForm.Width = 480;
    NotesForm.Height = 640;
    NotesForm.FontName = "Courier";

    auto& v = Views;
    v[int(ViewId::QueueTree)] = makeView("Queue tree", {95, 95, 95, 95, 95, 95, 95, 95, 38}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, false);
    v[int(ViewId::ThreadTree)] = makeView("Thread tree", {30, 100, 100, 100, 100}, {0, 1, 2, 3, 4}, 5, false);
    v[int(ViewId::RSSTree)] = makeView("RSS tree", {200, 500, 50}, {0, 2, 1}, 3, false);
    v[int(ViewId::XpatTree)] = makeView("Xpat tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7, true);
    v[int(ViewId::NLZTree)] = makeView("NLZ tree", {95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 0}, 7, false);
    v[int(ViewId::BinSTree)] = makeView("BinS tree", {95, 95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 7, 0}, 8, false);
    v[int(ViewId::BinNlTree)] = makeView("BinNl tree", {95, 95, 95}, {0, 1, 2}, 3, false);
    v[int(ViewId::NLSSTree)] = makeView("NLSS tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7, true);
    v[int(ViewId::GroupsTree)] = makeView("Groups tree", {30, 100, 100}, {0, 1, 2}, 3, false);
    v[int(ViewId::Par2Tree)] = makeView("Par2 tree", {95, 95, 95, 95, 38, 50}, {0, 1, 2, 3, 4, 5}, 6, false);
    v[int(ViewId::NZBidxTree)] = makeView("NZBidx tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7, false);
    v[int(ViewId::YabTree)] = makeView("Yab tree", {95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6}, 7, false);
    v[int(ViewId::ExpTree)] = makeView("Exp tree", {200, 95, 95, 95, 95, 95, 95, 95, 95}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 5, false);
    v[int(ViewId::AetonTree)] = makeView("Aeton tree", {95, 95, 95, 95, 95, 95, 95, 30}, {1, 2, 3, 4, 5, 6, 7, 0}, 8, false);

    auto& t = Toolbars;
    // makeToolbars gives toolbars 6 and 7 the positions 5 and 6. The next two lines swap them, so
    // toolbar 6, the 100-wide box, ends up at DockPos 6 and row 0 reads 1..5, 7, 6.
    t[int(ToolbarId::DQ)] = makeToolbars("DQTB", 7, {{6, 100}});
    t[int(ToolbarId::DQ)].Docks[5].DockPos = 6;  // the filter box sits last
    t[int(ToolbarId::DQ)].Docks[6].DockPos = 5;
    t[int(ToolbarId::NZL)] = makeToolbars("NZLTB", 10, {{5, 200}, {8, 100}, {10, 120}});
    t[int(ToolbarId::NLSS)] = makeToolbars("NLSSTB", 9, {{4, 200}, {6, 150}});
    t[int(ToolbarId::BINNL)] = makeToolbars("BINNLTB", 7, {{3, 200}, {7, 120}});
    t[int(ToolbarId::BS)] = makeToolbars("BSTB", 13, {{2, 200}, {5, 200}, {13, 120}});
    t[int(ToolbarId::NG)] = makeToolbars("NGTB", 4, {{3, 150}});
    t[int(ToolbarId::RSS)] = makeToolbars("RSSTB", 6, {{2, 250}});
    t[int(ToolbarId::XPAT)] = makeToolbars("XPATTB", 10, {{7, 225}, {10, 120}});
    t[int(ToolbarId::NZBidx)] = makeToolbars("NZBidxTB", 13, {{6, 150}, {9, 100}, {13, 120}});
    t[int(ToolbarId::Yab)] = makeToolbars("YabTB", 11, {{3, 150}, {9, 100}, {11, 120}});
    // This is the only call that passes a width suffix, so ExpTB's width keys use "Width". Toolbar
    // 1 gets a box 300 wide.
    t[int(ToolbarId::Exp)] = makeToolbars("ExpTB", 4, {{1, 300}, {3, 120}}, "Width");
    t[int(ToolbarId::Aeton)] = makeToolbars("AetonTB", 11, {{5, 150}, {10, 100}, {11, 120}});

    // Captions follow the MainTab order. Each tab starts visible with Index equal to its enum
    // value, so Tabs[i] holds caption i at position i.
    const char* captions[kMainTabCount] = {"Download queue", "PAR2", "Xpat", "Newzleech", "Binsearch",
                                           "BNL beta", "NZBIndex", "Yabse", "NL SS", "Newsgroups",
                                           "Log", "Explorer", "aEton", "RSS"};
    for (int i = 0; i < kMainTabCount; ++i) Tabs[static_cast<std::size_t>(i)] = {captions[i], true, i};

    // Level 10 means no limit, so by default every hour of all seven days downloads at full speed.
    for (auto& day : Schedule) day.fill(10);

    // Addresses of outside services. The sites are public; the NL SS values are
    // placeholders for a service that publishes its own hosts, key and vector.
    Services.NewzleechRoot = "http://www.newzleech.com";
    Services.BinsearchRoot = "http://www.binsearch.info";
    Services.BNLRoot = "http://beta.bnl.example";
    Services.NZBidxRoot = "http://www.nzbindex.nl";
    Services.YabRoot = "http://www.yabse.example";
    Services.AetonRoot = "http://www.aeton.example";
    Services.BinindexNZBUrl = "http://www.binindex.example/nzb.php";
    Services.NLSSGeneralHost = "general.nlss.example";
    Services.NLSSEroticaHost = "erotica.nlss.example";
    Services.NLSSStatusUrl = "http://status.nlss.example/status.php";
    Services.NLSSKey = "v3xl0nlss5erpent256key0000000000";
    Services.NLSSIV = "56584c4f2d4e4c53532d495630303031";

    // These addresses are built from the Services roots assigned just above, so this step must
    // come after them; changing a root default changes its feed address here too.
    RSS.Favorites = {
        Services.BinsearchRoot + "/rss.php?max=50&g=alt.binaries.multimedia",
        Services.NZBidxRoot + "/rss/?sort=agedesc&max=50",
        Services.NewzleechRoot + "/rss/",
        Services.YabRoot + "/rss/",
        Services.AetonRoot + "/rss/",
    };
}

// t must be one of the eight values before Count. The table is indexed by the enum value, so a new
// search tab needs an entry at the matching place.
const char* searchTabPrefix(SearchTab t) {
    static const char* p[kSearchTabCount] = {"XPAT", "NLZ", "BS", "BNL", "NLSS", "NZBidx", "Yab", "Aeton"};
    return p[static_cast<int>(t)];
}

// Same rule as for search tabs: the fourteen prefixes must stay in MainTab order, and Count is not
// a valid argument.
const char* mainTabPrefix(MainTab t) {
    static const char* p[kMainTabCount] = {"DQ",  "PAR2", "XPAT", "NZL", "BS",       "BNL",   "NZBidx",
                                           "Yab", "NLSS", "NGS",  "LOG", "Explorer", "Aeton", "RSS"};
    return p[static_cast<int>(t)];
}

}  // namespace vexlo
