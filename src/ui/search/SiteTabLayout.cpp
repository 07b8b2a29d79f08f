/*
 * Defines the fixed tab layout of each site kind and looks one up by kind. Each table gives the
 * object name of every widget, where a null name means the tab builds no such widget. Each option
 * box lists its choices as caption and request code, plus a member pointer into TOptions that
 * keeps the chosen index. Size edits and checkboxes likewise point at their TOptions fields.
 * SiteTab reads these tables to create, name and wire its widgets and to build each SiteQuery.
 */
#include "ui/search/SiteTabLayout.h"

namespace vexlo {

namespace {

using C = SiteColumn;

// Age choices shared by two layouts. The first string is the caption and the second the code that
// query() sends; the all entry carries an empty code.
std::vector<SiteChoice> binsearchAges() {
    return {{"1", "1"},   {"7", "7"},   {"14", "14"},   {"21", "21"},   {"50", "50"},
            {"70", "70"}, {"99", "99"}, {"120", "120"}, {"200", "200"}, {"all", ""}};
}
// Sort choices shared by two layouts; query() sends the code, so index 1 gives "asc_date".
std::vector<SiteChoice> binsearchSorts() {
    return {{"date (recent)", "date"}, {"date (oldest)", "asc_date"}, {"poster", "poster"}, {"subject", "subject"}};
}

// There is no per-page box, so every query uses fixedPerPage, 60. With neither a group-set box nor
// a fetch button, the constructor loads no stored group list for this layout.
SiteTabLayout newzleech() {
    return SiteTabLayout{
        .kind = SiteKind::Newzleech, .tabPrefix = "NZL", .history = SearchTab::NLZ, .historyKind = SearchBoxKind::NLZ,
        .tree = "nltree", .popup = "NZL_popup", .searchBox = "NZL_searchcombo", .searchButton = "NZL_searchbutton",
        .abortButton = "NZL_abortbutton", .clearButton = "NZL_clear", .prevButton = "NZL_prevbutton",
        .nextButton = "NZL_nextbutton", .browseButton = "NZL_browsebutton", .fetchButton = nullptr,
        .filterEdit = "NZL_filteredit", .filterToggle = "NZL_filtertoggle", .statusLabel = "NZL_statuslabel",
        .groupSetBox = nullptr, .groupsBox = "NZL_groupscombo", .groupIdsBox = nullptr,
        .perPage = {},
        .age = {"NZL_agecombo",
                {{"all", ""}, {"1 day", "1"}, {"3 days", "3"}, {"7 days", "7"}, {"14 days", "14"}, {"30 days", "30"},
                 {"60 days", "60"}, {"120 days", "120"}},
                &TOptions::NLZret},
        .sort = {"NZL_sortcombo",
                 {{"age", "age"}, {"subject", "subject"}, {"size", "size"}, {"views", "views"}},
                 &TOptions::NLZsort},
        .sizeMode = {},
        .minSize = {"NZL_minsizeedit", &TOptions::NZLminsize, "Size"},
        .maxSize = {"NZL_maxsizeedit", &TOptions::NZLmaxsize, "to"},
        .collections = {}, .nfoOnly = {}, .complete = {}, .crossposts = {},
        .fixedPerPage = 60,
        .columns = {C::Subject, C::Size, C::Files, C::Age, C::Group, C::Completion, C::Nfo},
        .nfoLinks = true,
    };
}

// The group-set box makes the constructor call chooseGroupSet, and the fetch button stays visible
// while either list file is missing. Because a per-page box exists, fixedPerPage is not read here.
SiteTabLayout binsearch() {
    return SiteTabLayout{
        .kind = SiteKind::Binsearch, .tabPrefix = "BS", .history = SearchTab::BS, .historyKind = SearchBoxKind::BS,
        .tree = "bstree", .popup = "BS_popup", .searchBox = "BS_searchcombo", .searchButton = "BS_searchbutton",
        .abortButton = "BS_abortbutton", .clearButton = "BS_clearbutton", .prevButton = "BS_prevbutton",
        .nextButton = "BS_nextbutton", .browseButton = "BS_browsebutton", .fetchButton = "bs_fetchbutton",
        .filterEdit = "bs_filteredit", .filterToggle = "BS_filtertoggle", .statusLabel = "BS_statuslabel",
        .groupSetBox = "BS_groupcombo", .groupsBox = "BS_groupscombo", .groupIdsBox = nullptr,
        .perPage = {"BS_numresultscombo", {{"25", "25"}, {"50", "50"}, {"100", "100"}, {"250", "250"}}, &TOptions::BSres},
        .age = {"BS_agecombo", binsearchAges(), &TOptions::BSret},
        .sort = {"BS_sortbycombo", binsearchSorts(), &TOptions::BSsort},
        .sizeMode = {},
        .minSize = {"bs_sizefromedit", &TOptions::BSfromsize, "Size"},
        .maxSize = {"bs_sizetoedit", &TOptions::BStosize, "to"},
        .collections = {"bs_collectionscheckbox", "only collections", &TOptions::BScollections},
        .nfoOnly = {"bs_nfocheckbox", "only with .nfo", &TOptions::BSnfos},
        .complete = {}, .crossposts = {},
        .fixedPerPage = 25,
        .columns = {C::Subject, C::Size, C::Files, C::Age, C::Poster, C::Group, C::Completion, C::Nfo},
        .nfoLinks = true,
    };
}

// The smallest layout: no groups, sort or size controls, so Browse and Fetch never exist. The
// "BINNL" prefix from the popup name names the menu actions, and there is no View NFO action
// because nfoLinks is false.
SiteTabLayout bnl() {
    return SiteTabLayout{
        .kind = SiteKind::Bnl, .tabPrefix = "BNL", .history = SearchTab::BNL, .historyKind = SearchBoxKind::BNL,
        .tree = "binnltree", .popup = "BINNL_popup", .searchBox = "BINNL_searchcombo",
        .searchButton = "BINNL_searchbutton", .abortButton = "BINNL_abortbutton", .clearButton = "BINNL_clearbutton",
        .prevButton = "BINNL_prevbutton", .nextButton = "BINNL_nextbutton", .browseButton = nullptr,
        .fetchButton = nullptr, .filterEdit = "BINNL_filteredit", .filterToggle = "BINNL_filtertoggle",
        .statusLabel = "BINNL_statuslabel", .groupSetBox = nullptr, .groupsBox = nullptr, .groupIdsBox = nullptr,
        .perPage = {},
        .age = {"BINNL_agecombo", {{"2", "2"}, {"7", "7"}, {"14", "14"}, {"30", "30"}, {"45", "45"}}, &TOptions::BNLdays},
        .sort = {}, .sizeMode = {}, .minSize = {}, .maxSize = {},
        .collections = {}, .nfoOnly = {}, .complete = {}, .crossposts = {},
        .fixedPerPage = 25,
        .columns = {C::Subject, C::Size, C::Age},
        .nfoLinks = false,
    };
}

// The hidden groupIdsBox mirrors the groups box index for index. Its age label gets its own object
// name in SiteTab, and the "Any" age sends an empty code.
SiteTabLayout nzbIndex() {
    return SiteTabLayout{
        .kind = SiteKind::NzbIndex, .tabPrefix = "NZBidx", .history = SearchTab::NZBidx,
        .historyKind = SearchBoxKind::NZBidx, .tree = "NZBidxtree", .popup = "NZBidx_popup",
        .searchBox = "NZBidx_search_combo", .searchButton = "NZBidx_search_button",
        .abortButton = "NZBidx_abort_button", .clearButton = "NZBidx_clear", .prevButton = "NZBidx_prev_button",
        .nextButton = "NZBidx_next_button", .browseButton = nullptr, .fetchButton = nullptr,
        .filterEdit = "NZBidx_filteredit", .filterToggle = "NZBidx_filtertoggle", .statusLabel = "NZBidx_statuslabel",
        .groupSetBox = nullptr, .groupsBox = "NZBidx_groups_combo", .groupIdsBox = "NZBidx_groupsidx_combo",
        .perPage = {"NZBidx_numres_combo", {{"25", "25"}, {"50", "50"}, {"100", "100"}, {"250", "250"}},
                    &TOptions::NZBidxNumResults},
        .age = {"NZBidx_maxage_combo",
                {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"}, {"14", "14"},
                 {"21", "21"}, {"30", "30"}, {"60", "60"}, {"Any", ""}},
                &TOptions::NZBidxmaxage},
        .sort = {"NZBidx_sort_combo",
                 {{"newest first", "age_desc"}, {"oldest first", "age"}, {"smallest first", "size"},
                  {"largest first", "size_desc"}, {"name", "name"}},
                 &TOptions::NZBidxSortby},
        .sizeMode = {},
        .minSize = {"NZBidx_minsize_edit", &TOptions::NZBidxminsize, "Size"},
        .maxSize = {"NZBidx_maxsize_edit", &TOptions::NZBidxmaxsize, "to"},
        .collections = {}, .nfoOnly = {},
        .complete = {"nzbidx_complete_checkbox", "complete only", &TOptions::NZBidxcomplete},
        .crossposts = {"nzbidx_crossposts_checkbox", "group crossposts", &TOptions::NZBidxcrossposts},
        .fixedPerPage = 25,
        .columns = {C::Subject, C::Size, C::Files, C::Age, C::Group, C::Completion, C::Poster},
        .nfoLinks = false,
    };
}

// The size-mode box turns the single size edit into a maximum when its second entry is chosen;
// there is no second edit. Without a per-page box, 20 results per page are requested.
SiteTabLayout yabse() {
    return SiteTabLayout{
        .kind = SiteKind::Yabse, .tabPrefix = "Yab", .history = SearchTab::Yab, .historyKind = SearchBoxKind::Yab,
        .tree = "yabtree", .popup = "yab_popup", .searchBox = "yab_search_combo", .searchButton = "yab_search_button",
        .abortButton = "yab_abort_button", .clearButton = "yab_clear", .prevButton = "yab_prev_button",
        .nextButton = "yab_next_button", .browseButton = "yab_browse_button", .fetchButton = nullptr,
        .filterEdit = "yab_filteredit", .filterToggle = "yab_filtertoggle", .statusLabel = "yab_statuslabel",
        .groupSetBox = nullptr, .groupsBox = "yab_groups_combo", .groupIdsBox = nullptr,
        .perPage = {},
        .age = {"yab_age_combo",
                {{"1", "1"}, {"7", "7"}, {"14", "14"}, {"21", "21"}, {"28", "28"}, {"365", "365"}},
                &TOptions::YabAge},
        .sort = {"yab_sort_combo",
                 {{"date (newest)", "sdanf"}, {"date (oldest)", "sdaof"}, {"size (smallest)", "ssisf"},
                  {"size (biggest)", "ssibf"}, {"poster", "spost"}, {"subject", "ssubj"}},
                 &TOptions::YabSortby},
        .sizeMode = {"yab_minmax_combo", {{"min", "min"}, {"max", "max"}}, &TOptions::YabMinMax},
        .minSize = {"yab_size_edit", &TOptions::Yabsize, "Size"},
        .maxSize = {},
        .collections = {"yab_coll_checkbox", "collections only", &TOptions::YabColl},
        .nfoOnly = {}, .complete = {}, .crossposts = {},
        .fixedPerPage = 20,
        .columns = {C::Subject, C::Size, C::Files, C::Age, C::Group, C::Completion, C::Poster},
        .nfoLinks = false,
    };
}

// A fetch button without a group-set box, so the constructor loads the single stored list and the
// button shows while that one file is missing. It reuses the shared age and sort tables, and its
// per-page box goes up to 1000.
SiteTabLayout aeton() {
    return SiteTabLayout{
        .kind = SiteKind::Aeton, .tabPrefix = "Aeton", .history = SearchTab::Aeton, .historyKind = SearchBoxKind::Aeton,
        .tree = "aetontree", .popup = "aeton_popup", .searchBox = "aeton_searchcombo",
        .searchButton = "aeton_searchbutton", .abortButton = "aeton_abortbutton", .clearButton = "aeton_clearbutton",
        .prevButton = "aeton_prevbutton", .nextButton = "aeton_nextbutton", .browseButton = "aeton_browsebutton",
        .fetchButton = "aeton_fetchbutton", .filterEdit = "aeton_filteredit", .filterToggle = "aeton_filtertoggle",
        .statusLabel = "aeton_statuslabel", .groupSetBox = nullptr, .groupsBox = "aeton_groupscombo",
        .groupIdsBox = nullptr,
        .perPage = {"aeton_resultscombo",
                    {{"25", "25"}, {"50", "50"}, {"100", "100"}, {"250", "250"}, {"500", "500"}, {"1000", "1000"}},
                    &TOptions::AetonNumres},
        .age = {"aeton_agecombo", binsearchAges(), &TOptions::AetonAge},
        .sort = {"aeton_sortcombo", binsearchSorts(), &TOptions::AetonSortBy},
        .sizeMode = {}, .minSize = {}, .maxSize = {},
        .collections = {"aeton_collcheckbox", "only collections", &TOptions::AetonColl},
        .nfoOnly = {}, .complete = {}, .crossposts = {},
        .fixedPerPage = 25,
        .columns = {C::Subject, C::Size, C::Files, C::Age, C::Poster, C::Group, C::Completion, C::Nfo},
        .nfoLinks = true,
    };
}

}  // namespace

const SiteTabLayout& siteTabLayout(SiteKind kind) {
    // Built once, on the first call. The array lives until the program ends, so the references
    // that SiteTab keeps in layout_ stay valid.
    static const SiteTabLayout layouts[] = {newzleech(), binsearch(), bnl(), nzbIndex(), yabse(), aeton()};
    for (const SiteTabLayout& l : layouts)
        if (l.kind == kind) return l;
    // A kind matching no table gets the first layout.
    return layouts[0];
}

}  // namespace vexlo
