/*
 * Holds every replaceable window text as an Entry in entries_, found through index_ by a
 * lower-case section-and-key id, and fills the entries with built-in English at construction.
 * apply() lays a loaded language file over the existing entries and also stores all of its values
 * in fileValues_, so define() and defineControl() can hand those values to entries registered
 * later. Each entry's LangKind decides in applyValue how a file value is taken. controls_ maps tab
 * toolbar control names to their section, and readers get references into entries_ that stay valid
 * only until define() next adds an entry.
 */
#include "config/LanguageTexts.h"

#include "base/IniFile.h"
#include "base/Strings.h"
#include "config/ShortcutText.h"

namespace vexlo {

// The order must match the rows of the toolbar table in the constructor, which reads the caption
// and hint by the same position.
const std::vector<std::string_view> kMainToolbarButtons = {
    "connbutton", "pauseb",       "nzbimportbutton", "downfolderbutton", "Cleanupbutton", "Searchbutton",     "schedulerbutton",
    "Shutdownbutton", "setupbutton", "homepagebutton", "forumbutton",  "notesbutton",   "Aboutbutton", "newversionbutton"};

// Lists are named here as they appear as sections; the constructor defines COLUMN_n keys under the
// same names.
const std::vector<std::string_view> kLanguageLists = {
    "threadtree", "downtree", "par2tree",   "favtree",   "xptree",  "nltree",     "bstree",  "binnltree",
    "NZBidxtree", "yabtree",  "nlsstree",   "groupstree", "logtree", "aetontree", "rsstree"};

const std::vector<std::string_view> kLanguageMenus = {
    "DQ_popup",    "NZL_popup",   "PAR2_popup", "XPAT_popup",  "BS_popup",     "BINNL_popup",    "NLSS_popup",
    "LOG_popup",   "TRBYTES_popup", "THR_popup", "BW_popup",   "tray_popup",   "NZBidx_popup",   "yab_popup",
    "themepopup",  "favdeletepopup", "aeton_popup", "SB_popup", "RSS_popup"};

// These are also HintOnly controls in the tab toolbar tables, so only their hints come from the
// toolbar sections.
const std::vector<std::string_view> kSearchButtons = {
    "XPAT_searchbutton",    "NZL_searchbutton",  "BS_searchbutton",    "BINNL_searchbutton",
    "NZBidx_search_button", "yab_search_button", "NLSS_searchbutton", "aeton_searchbutton"};

namespace {

// Returned by reference for unknown entries and controls, so text() and controlSection() always
// have a string to point at when the lookup fails.
const std::string kEmpty;

// Builds the map key: ("MainToolbar", "CONNBUTTON_CAPTION") gives
// "maintoolbar\nconnbutton_caption". Lowering makes every lookup case-free, and the newline
// separator keeps ("ab", "c") apart from ("a", "bc").
std::string entryId(std::string_view section, std::string_view key) {
    std::string id = toLower(section);
    id += '\n';
    id += toLower(key);
    return id;
}

// Kinds of the tab toolbar controls and the keys each gets.
enum class Ctl { Button, HintOnly, Check };

// One tab toolbar section with its controls in order; the kind of each control decides which keys
// the constructor defines for it.
struct ToolbarControls {
    std::string_view section;
    std::vector<std::pair<std::string_view, Ctl>> controls;
};

// Buttons without a caption key, the Search/Refresh buttons, edit and combo
// boxes and separators get HintOnly.
const std::vector<ToolbarControls>& tabToolbars() {
    using C = Ctl;
    // Built on the first call only. Button controls get a CAPTION entry of kind ButtonCaption,
    // Check controls get a plain Text CAPTION, and every control gets a HINT.
    static const std::vector<ToolbarControls> t = {
        {"DownloadqueueToolbar",
         {{"dq_unpausebutton", C::HintOnly}, {"dq_pausebutton", C::HintOnly}, {"DQ_movetotopbutton", C::HintOnly},
          {"DQ_moveupbutton", C::HintOnly}, {"DQ_movedownbutton", C::HintOnly}, {"DQ_movetobottombutton", C::HintOnly},
          {"DQ_joinbutton", C::HintOnly}, {"DQ_splitbutton", C::HintOnly}, {"DQ_collapseallbutton", C::HintOnly},
          {"DQ_expandallbutton", C::HintOnly}, {"DQ_renamegroupnamebutton", C::HintOnly},
          {"DQ_exporttoNZBbutton", C::HintOnly}, {"DQ_changefolderbutton", C::HintOnly}, {"dq_playbutton", C::HintOnly},
          {"dq_filtertoggle", C::HintOnly}, {"dq_unrarbutton", C::HintOnly}, {"dq_notunrarbutton", C::HintOnly},
          {"DQ_passbutton", C::HintOnly}, {"dq_unrarfolderbutton", C::HintOnly}, {"downtoolfilteredit", C::HintOnly}}},
        {"XpatToolbar",
         {{"XPAT_clearbutton", C::Button}, {"XPAT_groupbutton", C::Button}, {"XPAT_searchbutton", C::HintOnly},
          {"XPAT_abortbutton", C::Button}, {"XPAT_filtertoggle", C::Button}, {"XPAT_lastedit", C::HintOnly},
          {"XPAT_fromedit", C::HintOnly}, {"XPAT_filteredit", C::HintOnly}, {"XPAT_whatcombo", C::HintOnly},
          {"XPAT_typecombo", C::HintOnly}, {"XPAT_searchcombo", C::HintOnly}, {"XPAT_lastcheckbox", C::Check},
          {"XPAT_fromcheckbox", C::Check}, {"XPAT_casecheckbox", C::Check}}},
        {"NZLToolbar",
         {{"NZL_clear", C::Button}, {"NZL_searchbutton", C::HintOnly}, {"NZL_abortbutton", C::Button},
          {"NZL_prevbutton", C::Button}, {"NZL_nextbutton", C::Button}, {"NZL_browsebutton", C::Button},
          {"NZL_filtertoggle", C::Button}, {"NZL_minsizeedit", C::HintOnly}, {"NZL_maxsizeedit", C::HintOnly},
          {"NZL_filteredit", C::HintOnly}, {"NZL_sortcombo", C::HintOnly}, {"NZL_agecombo", C::HintOnly},
          {"NZL_searchcombo", C::HintOnly}, {"NZL_groupscombo", C::HintOnly}}},
        {"BSToolbar",
         {{"BS_clearbutton", C::Button}, {"bs_fetchbutton", C::Button}, {"BS_browsebutton", C::Button},
          {"BS_searchbutton", C::HintOnly}, {"BS_abortbutton", C::Button}, {"BS_prevbutton", C::Button},
          {"BS_nextbutton", C::Button}, {"BS_filtertoggle", C::Button}, {"bs_sizefromedit", C::HintOnly},
          {"bs_sizetoedit", C::HintOnly}, {"bs_filteredit", C::HintOnly}, {"BS_groupcombo", C::HintOnly},
          {"BS_groupscombo", C::HintOnly}, {"BS_numresultscombo", C::HintOnly}, {"BS_agecombo", C::HintOnly},
          {"BS_searchcombo", C::HintOnly}, {"BS_sortbycombo", C::HintOnly}, {"bs_collectionscheckbox", C::Check},
          {"bs_nfocheckbox", C::Check}}},
        {"BINNLToolbar",
         {{"BINNL_clearbutton", C::Button}, {"BINNL_searchbutton", C::HintOnly}, {"BINNL_abortbutton", C::Button},
          {"BINNL_prevbutton", C::Button}, {"BINNL_nextbutton", C::Button}, {"BINNL_filtertoggle", C::Button},
          {"BINNL_filteredit", C::HintOnly}, {"BINNL_agecombo", C::HintOnly}, {"BINNL_searchcombo", C::HintOnly}}},
        {"NZBidxToolbar",
         {{"NZBidx_clear", C::Button}, {"NZBidx_search_button", C::HintOnly}, {"NZBidx_abort_button", C::Button},
          {"NZBidx_prev_button", C::Button}, {"NZBidx_next_button", C::Button}, {"NZBidx_filtertoggle", C::Button},
          {"NZBidx_minsize_edit", C::HintOnly}, {"NZBidx_maxsize_edit", C::HintOnly}, {"NZBidx_filteredit", C::HintOnly},
          {"NZBidx_sort_combo", C::HintOnly}, {"NZBidx_search_combo", C::HintOnly}, {"NZBidx_groups_combo", C::HintOnly},
          {"NZBidx_groupsidx_combo", C::HintOnly}, {"NZBidx_maxage_combo", C::HintOnly},
          {"NZBidx_numres_combo", C::HintOnly}, {"nzbidx_complete_checkbox", C::Check},
          {"nzbidx_crossposts_checkbox", C::Check}}},
        {"YabToolbar",
         {{"yab_clear", C::Button}, {"yab_search_button", C::HintOnly}, {"yab_abort_button", C::Button},
          {"yab_prev_button", C::Button}, {"yab_next_button", C::Button}, {"yab_browse_button", C::Button},
          {"yab_filtertoggle", C::Button}, {"yab_size_edit", C::HintOnly}, {"yab_filteredit", C::HintOnly},
          {"yab_minmax_combo", C::HintOnly}, {"yab_sort_combo", C::HintOnly}, {"yab_search_combo", C::HintOnly},
          {"yab_groups_combo", C::HintOnly}, {"yab_age_combo", C::HintOnly}, {"yab_coll_checkbox", C::Check}}},
        {"NLSSToolbar",
         {{"NLSS_clearbutton", C::Button}, {"NLSS_status", C::Button}, {"NLSS_searchbutton", C::HintOnly},
          {"nlss_abortbutton", C::Button}, {"NLSS_filtertoggle", C::Button}, {"NLSS_collections", C::Button},
          {"NLSS_split1", C::HintOnly}, {"NLSS_split2", C::HintOnly}, {"NLSS_filteredit", C::HintOnly},
          {"NLSS_filteragefrom", C::HintOnly}, {"NLSS_filterageto", C::HintOnly}, {"NLSS_typecombo", C::HintOnly},
          {"NLSS_agecombo", C::HintOnly}, {"NLSS_searchcombo", C::HintOnly}, {"NLSS_mode1", C::Check},
          {"NLSS_mode1sam", C::Check}, {"NLSS_mode2", C::Check}}},
        {"NGSToolbar",
         {{"NG_allbutton", C::Button}, {"NG_favbutton", C::Button}, {"NG_getgroupsbutton", C::Button},
          {"NG_filteredit", C::HintOnly}}},
        {"ExpToolbar",
         {{"exp_backbutton", C::Button}, {"exp_nextbutton", C::Button}, {"exp_upbutton", C::Button},
          {"exp_refrbutton", C::Button}, {"exp_addfavbutton", C::Button}, {"exp_delfavbutton", C::Button},
          {"exp_filteredit", C::HintOnly}}},
        {"AetToolbar",
         {{"aeton_clearbutton", C::Button}, {"aeton_searchbutton", C::HintOnly}, {"aeton_abortbutton", C::Button},
          {"aeton_prevbutton", C::Button}, {"aeton_nextbutton", C::Button}, {"aeton_filtertoggle", C::Button},
          {"aeton_fetchbutton", C::Button}, {"aeton_browsebutton", C::Button}, {"aeton_filteredit", C::HintOnly},
          {"aeton_resultscombo", C::HintOnly}, {"aeton_agecombo", C::HintOnly}, {"aeton_searchcombo", C::HintOnly},
          {"aeton_sortcombo", C::HintOnly}, {"aeton_groupscombo", C::HintOnly}, {"aeton_collcheckbox", C::Check}}},
        {"RSSToolbar",
         {{"RSSclear_button", C::Button}, {"RSSfav_button", C::Button}, {"RSSfavminus_button", C::Button},
          {"RSSrefresh_button", C::HintOnly}, {"RSSabort_button", C::Button}, {"RSSfilters_button", C::Button},
          {"RSStimer_button", C::Button}, {"RSSurl_combo", C::HintOnly}, {"RSSmin_combo", C::HintOnly},
          {"RSSfirst_checkbox", C::Check}, {"RSSpaused_checkbox", C::Check}, {"RSSrlsname_checkbox", C::Check}}},
        {"NewznabToolbar",
         {{"NZNAB_searchbutton", C::Button}, {"NZNAB_morebutton", C::Button}, {"NZNAB_abortbutton", C::Button},
          {"NZNAB_clearbutton", C::Button}, {"NZNAB_searchcombo", C::HintOnly}, {"NZNAB_indexercombo", C::HintOnly},
          {"NZNAB_kindcombo", C::HintOnly}, {"NZNAB_catedit", C::HintOnly}, {"NZNAB_filteredit", C::HintOnly}}},
    };
    return t;
}

// Stored as a HelpText entry, so a language file writes the line breaks of its replacement as
// "||".
const char* const kRssHelpText =
    "; Filters are needed before the RSS timer downloads anything automatically.\n"
    "; By default every item is denied.\n"
    "; Each new item of the list is checked against all filters; the last filter that matches decides.\n"
    "; A new item is one that is not already in the list.\n"
    "; Refresh the list once before switching the timer on, so that the items present count as old.\n"
    ";\n"
    "; string_to_search_for | A  (| download_dir | unrar_dir)\n"
    "; string_to_search_for | D\n"
    ";\n"
    "; Examples:\n"
    "; monk* | A\n"
    "; 24.* | A\n"
    "; 24.*hr.hdtv* | D\n"
    ";\n"
    "; A \";\" makes the rest of the line ignored.";

}  // namespace

// fileValues_ is still empty here, so every entry starts with its built-in text. Files applied
// later reach these entries through apply().
LanguageTexts::LanguageTexts() {
    using K = LangKind;
    const std::string_view mt = LangSection::MainToolbar;
    // Row i holds the caption and hint for kMainToolbarButtons[i]; both have 14 entries, and the
    // loop below indexes this table by that list's size, so the two must grow together.
    const char* const toolbar[][2] = {
        {"Connect", "Connect/Disconnect to server"},
        {"Pause", "Pause/Resume threads"},
        {"NZB", "Import NZB files [hold SHIFT for paused state]"},
        {"Download", "Open Download folder"},
        {"Cleanup", "Remove downloaded entries from download queue and checked and/or unrared par2 sets from Par2 tab"},
        {"Search", "Global search [CTRL+F]"},
        {"Scheduler", "Enable/Disable Scheduler"},
        {"Shutdown", "Shutdown when all tasks are done"},
        {"Setup", "Setup options"},
        {"Site", "Vexlo homepage"},
        {"Forum", "Vexlo Forum"},
        {"Notes", "Notes"},
        {"About", "About..."},
        {"Version?", "Check for new vexlo version"},
    };
    for (std::size_t i = 0; i < kMainToolbarButtons.size(); ++i) {
        // For "connbutton" the keys become CONNBUTTON_CAPTION and CONNBUTTON_HINT.
        const std::string up = toUpper(kMainToolbarButtons[i]);
        define(mt, up + "_CAPTION", toolbar[i][0]);
        define(mt, up + "_HINT", toolbar[i][1]);
    }

    const std::vector<std::pair<std::string_view, std::vector<const char*>>> columns = {
        {"threadtree", {"#", "Action", "Description", "Status", "Server"}},
        {"downtree", {"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status", "Download folder", "Unrar"}},
        {"par2tree", {"Par2 set", "Size", "Blocks", "Info", "Unrar", "Progress"}},
        {"favtree", {"Favourites"}},
        {"xptree", {"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status"}},
        {"nltree", {"Subject", "Size", "Files", "Age", "Group", "%", "Nfo"}},
        {"bstree", {"Subject", "Size", "Files", "Age", "Poster", "Group", "%", "Nfo"}},
        {"binnltree", {"Subject", "Size", "Age"}},
        {"NZBidxtree", {"Subject", "Size", "Files", "Age", "Group", "%", "Poster"}},
        {"yabtree", {"Subject", "Size", "Files", "Age", "Group", "%", "Poster"}},
        {"nlsstree", {"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status"}},
        {"groupstree", {"Group", "Number of messages", "Posting allowed"}},
        {"logtree", {"Log"}},
        {"aetontree", {"Subject", "Size", "Files", "Age", "Poster", "Group", "%", "Nfo"}},
        {"rsstree", {"Name", "Description", "Date"}},
    };
    // Keys run COLUMN_0, COLUMN_1 and so on without gaps, because columns() stops at the first
    // missing number; "threadtree" gets COLUMN_0 "#" through COLUMN_4 "Server".
    for (const auto& [list, headers] : columns)
        for (std::size_t n = 0; n < headers.size(); ++n) define(list, "COLUMN_" + std::to_string(n), headers[n]);

    // One hint per status bar panel, 0 to 8. The embedded newlines are what a file's "|" turns
    // into under StatusHint.
    const char* const hints[9] = {
        "Current bandwidth limit\nClick to set limit",
        "Current speed",
        "Speed graph (2 min)",
        "Queue size\nDouble click to change display mode",
        "ETA",
        "Transfered bytes\nRight click to reset\nDouble click to change display mode",
        "Free space on download drive",
        "Right click to enable/disable panels",
        "Show/Hide connections panel [F9]",
    };
    // Keys are the panel numbers "0" to "8", which statusbarHint() builds the same way.
    for (int p = 0; p < 9; ++p) define(LangSection::StatusbarHints, std::to_string(p), hints[p], K::StatusHint);
    define(LangSection::StatusbarWords, "Unknown", "Unknown");
    define(LangSection::StatusbarWords, "Free", "Free:");

    // Tab toolbar controls start empty; the window registers each control's own caption and hint.
    for (const auto& bar : tabToolbars()) {
        // Captions and hints start empty and are filled later by defineControl(). A ButtonCaption
        // entry ignores file values while it is empty, so a button's file caption only takes
        // effect once defineControl has given it a built-in caption.
        for (const auto& [name, kind] : bar.controls) {
            const std::string up = toUpper(name);
            if (kind == Ctl::Button) define(bar.section, up + "_CAPTION", "", K::ButtonCaption);
            if (kind == Ctl::Check) define(bar.section, up + "_CAPTION", "");
            define(bar.section, up + "_HINT", "");
            // Registers the control's section for controlSection(), keyed in lower case so that
            // lookups ignore case.
            controls_[toLower(name)] = std::string(bar.section);
        }
    }
    // Controls outside the toolbar tables that still need a controlSection() entry; each gets only
    // the specific keys defined just below.
    const std::pair<const char*, const char*> extras[] = {
        {"NZBidxToolbar", "NZBidx_agelabel"}, {"NLSSToolbar", "NLSS_ageflabel"}, {"NGSToolbar", "NG_statuslabel"},
        {"ExpToolbar", "exp_foldersbutton"}, {"RSSToolbar", "RSSurl_label"}};
    for (const auto& [section, name] : extras) controls_[toLower(name)] = section;
    define("NZBidxToolbar", "NZBidx_agelabel_CAPTION", "");
    define("NLSSToolbar", "NLSS_ageflabel_CAPTION", "");
    define("NGSToolbar", "NG_statuslabel_HINT", "");
    define("ExpToolbar", "exp_foldersbutton_CAPTION", "", K::ButtonCaption);
    define("ExpToolbar", "exp_foldersbutton_HINT", "");
    // A Number entry with no built-in value; number() returns the caller's own value until the
    // text parses as an integer.
    define("ExpToolbar", "exp_foldersbutton_WIDTH", "", K::Number);
    define("RSSToolbar", "RSSurl_label_CAPTION", "");
    define("RSSToolbar", "RSShelptext", kRssHelpText, K::HelpText);

    // Messages read through message(). SearchButtonWidth and RefreshButtonWidth are Number entries
    // that start empty, like the folders button width.
    const std::string_view misc = LangSection::Misc;
    define(misc, "Search_string", "Search");
    define(misc, "Refresh_string", "Refresh");
    define(misc, "SearchButtonWidth", "", K::Number);
    define(misc, "RefreshButtonWidth", "", K::Number);
    define(misc, "AboutText", "Questions, ideas and bug reports are welcome on the Vexlo forum.");
    define(misc, "Current", "Current");
    define(misc, "Error", "Error");
    define(misc, "NoResults", "No results");
    define(misc, "ssdown_string", "SS down!");
    define(misc, "sshammer_string", "Hammering!");
    define(misc, "sssendingreq_string", "Sending request");
    define(misc, "ssrecvdata_string", "Receiving data");
    define(misc, "sserrorsendreq_string", "Error while sending request!");
    define(misc, "ssbytes_string", "bytes");
    define(misc, "sserrorrecv_string", "Error during receiving!");
    define(misc, "ssresults_string", "results");
    define(misc, "sstimedout_string", "Timed out!");
    define(misc, "ssexportnzb_string", "Export to NZB done");
    define(misc, "ssexportqueue_string", "Export to queue done");
    define(misc, "aborted_string", "Aborted!");
    define(misc, "errorduringtransfer_string", "Error during transfer");
    define(misc, "errorparsingresults_string", "Error parsing results!");
}

// Returns a pointer into entries_. It is used only within the calling method, because a later
// define() may reallocate the vector.
LanguageTexts::Entry* LanguageTexts::find(std::string_view section, std::string_view key) {
    auto it = index_.find(entryId(section, key));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const LanguageTexts::Entry* LanguageTexts::find(std::string_view section, std::string_view key) const {
    auto it = index_.find(entryId(section, key));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

// An existing entry keeps its value but takes the new kind, so later file values are read the new
// way. A new entry gets the next vector index and starts with the built-in text. It then takes any
// value remembered from files already applied, so registering after apply() still picks up the
// file's text.
void LanguageTexts::define(std::string_view section, std::string_view key, std::string_view builtin, LangKind kind) {
    if (Entry* e = find(section, key)) {
        e->kind = kind;
        return;
    }
    index_.emplace(entryId(section, key), entries_.size());
    entries_.push_back({std::string(section), std::string(key), kind, std::string(builtin)});
    applyFileValue(entries_.back());
}

// Changes only the CAPTION and HINT entries that already exist, and only while they are empty. A
// hint a file already filled is kept. An empty one gets the built-in text and then any remembered
// file value. For a Button caption this is the step that lets a file caption apply.
void LanguageTexts::defineControl(std::string_view section, std::string_view control, std::string_view caption,
                                  std::string_view hint) {
    const std::string up = toUpper(control);
    for (auto [key, text] : {std::pair{up + "_CAPTION", caption}, std::pair{up + "_HINT", hint}}) {
        Entry* e = find(section, key);
        // An unknown key is skipped rather than created, so only controls listed in the toolbar
        // tables get texts.
        if (!e || !e->value.empty()) continue;
        e->value = std::string(text);
        applyFileValue(*e);
    }
}

// The shortcut is normalized before it is stored. As a Shortcut entry it takes file values only
// when that stored value is non-empty, so an item without a shortcut never gains one from a file.
void LanguageTexts::defineMenuItem(std::string_view menu, std::string_view item, std::string_view caption,
                                   std::string_view shortcut) {
    define(menu, item, caption);
    define(menu, std::string(item) + "_SHORTCUT", normalizeShortcut(shortcut), LangKind::Shortcut);
}

// Converts a file value according to the entry's kind. A StatusHint value "ETA|left" becomes
// "ETA\nleft", and a HelpText value "a||b" becomes "a\nb". A Number value " 42 " is stored as
// "42", while "wide" leaves the old value.
void LanguageTexts::applyValue(Entry& e, std::string_view v) {
    switch (e.kind) {
        case LangKind::Text: e.value = std::string(v); break;
        case LangKind::ButtonCaption:
            // An empty caption marks a control that has none, so a file cannot give it a caption.
            if (!e.value.empty()) e.value = std::string(v);
            break;
        case LangKind::StatusHint: e.value = replaceAll(v, "|", "\n"); break;
        case LangKind::HelpText: e.value = replaceAll(v, "||", "\n"); break;
        case LangKind::Number: {
            int n = 0;
            if (parseInt(trim(v), n)) e.value = std::to_string(n);
            break;
        }
        case LangKind::Shortcut:
            if (!e.value.empty()) e.value = normalizeShortcut(v);
            break;
    }
}

// Uses the values gathered by apply(); before any file is applied the lookup finds nothing and the
// entry is unchanged.
void LanguageTexts::applyFileValue(Entry& e) {
    auto it = fileValues_.find(entryId(e.section, e.key));
    if (it != fileValues_.end()) applyValue(e, it->second);
}

// Values accumulate over every applied file and are never removed, so a second file that lacks a
// key leaves the first file's value both here and in the entry.
void LanguageTexts::apply(const IniFile& file) {
    for (const auto& section : file.sections())
        for (const auto& kv : section.entries) fileValues_[entryId(section.name, kv.key)] = kv.value;
    // Entries already registered take the file's value now; entries defined later get it through
    // applyFileValue in define().
    for (Entry& e : entries_)
        if (auto v = file.value(e.section, e.key)) applyValue(e, *v);
}

bool LanguageTexts::has(std::string_view section, std::string_view key) const { return find(section, key) != nullptr; }

// The name is lowered to match the keys the constructor stored; an unknown name gives the shared
// empty string.
const std::string& LanguageTexts::controlSection(std::string_view control) const {
    auto it = controls_.find(toLower(control));
    return it == controls_.end() ? kEmpty : it->second;
}

// The reference points into entries_ and is valid only until define() adds an entry.
const std::string& LanguageTexts::text(std::string_view section, std::string_view key) const {
    const Entry* e = find(section, key);
    return e ? e->value : kEmpty;
}

// Parses the current text on every call; when it does not parse, the caller's current value is
// returned unchanged.
int LanguageTexts::number(std::string_view section, std::string_view key, int current) const {
    int n = 0;
    return parseInt(text(section, key), n) ? n : current;
}

const std::string& LanguageTexts::caption(std::string_view section, std::string_view control) const {
    // Builds the same upper-case key the constructor registered, e.g. control "NZL_clear" reads
    // NZL_CLEAR_CAPTION.
    return text(section, toUpper(control) + "_CAPTION");
}

const std::string& LanguageTexts::hint(std::string_view section, std::string_view control) const {
    return text(section, toUpper(control) + "_HINT");
}

std::vector<std::string> LanguageTexts::columns(std::string_view list) const {
    std::vector<std::string> out;
    for (int n = 0;; ++n) {
        // Collects COLUMN_0, COLUMN_1 and so on until the first number without an entry; a list
        // with no headers gives an empty vector.
        const Entry* e = find(list, "COLUMN_" + std::to_string(n));
        if (!e) return out;
        out.push_back(e->value);
    }
}

const std::string& LanguageTexts::menuCaption(std::string_view menu, std::string_view item) const {
    return text(menu, item);
}

const std::string& LanguageTexts::menuShortcut(std::string_view menu, std::string_view item) const {
    // The key matches what defineMenuItem stored, e.g. item "Open" reads "Open_SHORTCUT".
    return text(menu, std::string(item) + "_SHORTCUT");
}

// Panels 0 to 8 are defined; any other number gives the empty text.
const std::string& LanguageTexts::statusbarHint(int panel) const {
    return text(LangSection::StatusbarHints, std::to_string(panel));
}

const std::string& LanguageTexts::statusbarWord(std::string_view word) const {
    return text(LangSection::StatusbarWords, word);
}

const std::string& LanguageTexts::message(std::string_view key) const { return text(LangSection::Misc, key); }

}  // namespace vexlo
