// One language file over the whole window: every key the program registers and
// every control name of the documented file format gets a distinct text, the file
// is chosen in the setup dialog's language box, and every control, column, menu
// item, hint and tab then shows the file's text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <map>
#include <set>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Strings.h"
#include "config/LanguageTexts.h"
#include "config/Options.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/setup/SetupDialog.h"
#include "ui/setup/SetupPages.h"
#include "ui/window/LogModel.h"
#include "ui/window/LogTab.h"
#include "ui/window/MainStatusBar.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SpeedGraphWidget.h"
#include "ui/window/TrayIcon.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// ---- The control names of the language file format, written out once by hand. ----

const char* const kToolbarButtons[] = {
    "connbutton",     "pauseb",         "nzbimportbutton", "downfolderbutton", "Cleanupbutton",
    "Searchbutton",   "schedulerbutton", "Shutdownbutton", "setupbutton",      "homepagebutton",
    "forumbutton",    "notesbutton",    "Aboutbutton",     "newversionbutton"};

// Each list name is paired with the number of leading columns that must have registered COLUMN_n
// keys and file texts in their headers. For example, {"downtree", 9} requires COLUMN_0 through
// COLUMN_8, and every view of that name must have at least 9 model columns.
const std::pair<const char*, int> kLists[] = {
    {"threadtree", 5}, {"downtree", 9},  {"par2tree", 6},   {"favtree", 1},  {"xptree", 7},
    {"nltree", 7},     {"bstree", 8},    {"binnltree", 3},  {"NZBidxtree", 7}, {"yabtree", 7},
    {"nlsstree", 7},   {"groupstree", 3}, {"logtree", 1},   {"aetontree", 8}, {"rsstree", 3}};

// Pop-up menus are looked up by object name among the window's objects and the tray menu. Every
// named, non-separator action in them, down to one submenu level, must show the file's text under
// section = menu name and key = action name, and must have a registered <name>_SHORTCUT entry.
const char* const kMenus[] = {"DQ_popup",     "NZL_popup",    "PAR2_popup", "XPAT_popup",  "BS_popup",
                              "BINNL_popup",  "NLSS_popup",   "LOG_popup",  "TRBYTES_popup", "THR_popup",
                              "BW_popup",     "tray_popup",   "NZBidx_popup", "yab_popup", "themepopup",
                              "favdeletepopup", "aeton_popup", "SB_popup",  "RSS_popup"};

// Menu items named by the descriptions of the queue commands and the connection list.
const std::pair<const char*, const char*> kMenuItems[] = {
    {"THR_popup", "THR_addthreadmenuitem"},   {"THR_popup", "THR_disablethreadmenuitem"},
    {"THR_popup", "THR_enablethreadmenuitem"}, {"DQ_popup", "DQ_movetotopbutton"},
    {"DQ_popup", "DQ_moveupbutton"},          {"DQ_popup", "DQ_movedownbutton"},
    {"DQ_popup", "DQ_movetobottombutton"},    {"DQ_popup", "DQ_pausebutton"},
    {"DQ_popup", "DQ_unpausebutton"},         {"DQ_popup", "DQ_joinbutton"},
    {"DQ_popup", "DQ_splitbutton"},           {"DQ_popup", "DQ_renamegroupnamebutton"},
    {"DQ_popup", "DQ_changefolderbutton"},    {"DQ_popup", "dq_unrarfolderbutton"},
    {"DQ_popup", "DQ_unrarbutton"},           {"DQ_popup", "DQ_notunrarbutton"},
    {"DQ_popup", "DQ_passbutton"},            {"DQ_popup", "DQ_delarch1"},
    {"DQ_popup", "DQ_expandallbutton"},       {"DQ_popup", "DQ_collapseallbutton"},
    {"DQ_popup", "DQ_exporttoNZBbutton"},     {"DQ_popup", "dq_playbutton"}};

// Keys a tab toolbar control gets: Button caption and hint, Hint only, Check caption and hint,
// Label caption only (an extra key), Name only (a separator without keys).
enum class K { Button, Hint, Check, Label, Name };

// One tab toolbar control: the language file section its keys live in, its object name, and a kind
// that decides which of <NAME>_CAPTION and <NAME>_HINT must exist, built from the upper-cased
// name. For example, {"XpatToolbar", "XPAT_lastcheckbox", K::Check} needs
// XPAT_LASTCHECKBOX_CAPTION and XPAT_LASTCHECKBOX_HINT.
struct Control {
    const char* section;
    const char* name;
    K kind;
};

// Entries of kind Name are only required to exist as objects, and Label entries need a caption
// only. Nothing depends on the order of the entries.
const Control kControls[] = {
    {"DownloadqueueToolbar", "dq_unpausebutton", K::Hint}, {"DownloadqueueToolbar", "dq_pausebutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_movetotopbutton", K::Hint}, {"DownloadqueueToolbar", "DQ_moveupbutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_movedownbutton", K::Hint}, {"DownloadqueueToolbar", "DQ_movetobottombutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_joinbutton", K::Hint}, {"DownloadqueueToolbar", "DQ_splitbutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_collapseallbutton", K::Hint}, {"DownloadqueueToolbar", "DQ_expandallbutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_renamegroupnamebutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_exporttoNZBbutton", K::Hint},
    {"DownloadqueueToolbar", "DQ_changefolderbutton", K::Hint}, {"DownloadqueueToolbar", "dq_playbutton", K::Hint},
    {"DownloadqueueToolbar", "dq_filtertoggle", K::Hint}, {"DownloadqueueToolbar", "dq_unrarbutton", K::Hint},
    {"DownloadqueueToolbar", "dq_notunrarbutton", K::Hint}, {"DownloadqueueToolbar", "DQ_passbutton", K::Hint},
    {"DownloadqueueToolbar", "dq_unrarfolderbutton", K::Hint}, {"DownloadqueueToolbar", "downtoolfilteredit", K::Hint},

    {"XpatToolbar", "XPAT_clearbutton", K::Button}, {"XpatToolbar", "XPAT_groupbutton", K::Button},
    {"XpatToolbar", "XPAT_searchbutton", K::Hint}, {"XpatToolbar", "XPAT_abortbutton", K::Button},
    {"XpatToolbar", "XPAT_filtertoggle", K::Button}, {"XpatToolbar", "XPAT_lastedit", K::Hint},
    {"XpatToolbar", "XPAT_fromedit", K::Hint}, {"XpatToolbar", "XPAT_filteredit", K::Hint},
    {"XpatToolbar", "XPAT_whatcombo", K::Hint}, {"XpatToolbar", "XPAT_typecombo", K::Hint},
    {"XpatToolbar", "XPAT_searchcombo", K::Hint}, {"XpatToolbar", "XPAT_lastcheckbox", K::Check},
    {"XpatToolbar", "XPAT_fromcheckbox", K::Check}, {"XpatToolbar", "XPAT_casecheckbox", K::Check},

    {"NZLToolbar", "NZL_clear", K::Button}, {"NZLToolbar", "NZL_searchbutton", K::Hint},
    {"NZLToolbar", "NZL_abortbutton", K::Button}, {"NZLToolbar", "NZL_prevbutton", K::Button},
    {"NZLToolbar", "NZL_nextbutton", K::Button}, {"NZLToolbar", "NZL_browsebutton", K::Button},
    {"NZLToolbar", "NZL_filtertoggle", K::Button}, {"NZLToolbar", "NZL_minsizeedit", K::Hint},
    {"NZLToolbar", "NZL_maxsizeedit", K::Hint}, {"NZLToolbar", "NZL_filteredit", K::Hint},
    {"NZLToolbar", "NZL_sortcombo", K::Hint}, {"NZLToolbar", "NZL_agecombo", K::Hint},
    {"NZLToolbar", "NZL_searchcombo", K::Hint}, {"NZLToolbar", "NZL_groupscombo", K::Hint},

    {"BSToolbar", "BS_clearbutton", K::Button}, {"BSToolbar", "bs_fetchbutton", K::Button},
    {"BSToolbar", "BS_browsebutton", K::Button}, {"BSToolbar", "BS_searchbutton", K::Hint},
    {"BSToolbar", "BS_abortbutton", K::Button}, {"BSToolbar", "BS_prevbutton", K::Button},
    {"BSToolbar", "BS_nextbutton", K::Button}, {"BSToolbar", "BS_filtertoggle", K::Button},
    {"BSToolbar", "bs_sizefromedit", K::Hint}, {"BSToolbar", "bs_sizetoedit", K::Hint},
    {"BSToolbar", "bs_filteredit", K::Hint}, {"BSToolbar", "BS_groupcombo", K::Hint},
    {"BSToolbar", "BS_groupscombo", K::Hint}, {"BSToolbar", "BS_numresultscombo", K::Hint},
    {"BSToolbar", "BS_agecombo", K::Hint}, {"BSToolbar", "BS_searchcombo", K::Hint},
    {"BSToolbar", "BS_sortbycombo", K::Hint}, {"BSToolbar", "bs_collectionscheckbox", K::Check},
    {"BSToolbar", "bs_nfocheckbox", K::Check},

    {"BINNLToolbar", "BINNL_clearbutton", K::Button}, {"BINNLToolbar", "BINNL_searchbutton", K::Hint},
    {"BINNLToolbar", "BINNL_abortbutton", K::Button}, {"BINNLToolbar", "BINNL_prevbutton", K::Button},
    {"BINNLToolbar", "BINNL_nextbutton", K::Button}, {"BINNLToolbar", "BINNL_filtertoggle", K::Button},
    {"BINNLToolbar", "BINNL_filteredit", K::Hint}, {"BINNLToolbar", "BINNL_agecombo", K::Hint},
    {"BINNLToolbar", "BINNL_searchcombo", K::Hint},

    {"NZBidxToolbar", "NZBidx_clear", K::Button}, {"NZBidxToolbar", "NZBidx_search_button", K::Hint},
    {"NZBidxToolbar", "NZBidx_abort_button", K::Button}, {"NZBidxToolbar", "NZBidx_prev_button", K::Button},
    {"NZBidxToolbar", "NZBidx_next_button", K::Button}, {"NZBidxToolbar", "NZBidx_filtertoggle", K::Button},
    {"NZBidxToolbar", "NZBidx_minsize_edit", K::Hint}, {"NZBidxToolbar", "NZBidx_maxsize_edit", K::Hint},
    {"NZBidxToolbar", "NZBidx_filteredit", K::Hint}, {"NZBidxToolbar", "NZBidx_sort_combo", K::Hint},
    {"NZBidxToolbar", "NZBidx_search_combo", K::Hint}, {"NZBidxToolbar", "NZBidx_groups_combo", K::Hint},
    {"NZBidxToolbar", "NZBidx_groupsidx_combo", K::Hint}, {"NZBidxToolbar", "NZBidx_maxage_combo", K::Hint},
    {"NZBidxToolbar", "NZBidx_numres_combo", K::Hint}, {"NZBidxToolbar", "nzbidx_complete_checkbox", K::Check},
    {"NZBidxToolbar", "nzbidx_crossposts_checkbox", K::Check}, {"NZBidxToolbar", "NZBidx_agelabel", K::Label},

    {"YabToolbar", "yab_clear", K::Button}, {"YabToolbar", "yab_search_button", K::Hint},
    {"YabToolbar", "yab_abort_button", K::Button}, {"YabToolbar", "yab_prev_button", K::Button},
    {"YabToolbar", "yab_next_button", K::Button}, {"YabToolbar", "yab_browse_button", K::Button},
    {"YabToolbar", "yab_filtertoggle", K::Button}, {"YabToolbar", "yab_size_edit", K::Hint},
    {"YabToolbar", "yab_filteredit", K::Hint}, {"YabToolbar", "yab_minmax_combo", K::Hint},
    {"YabToolbar", "yab_sort_combo", K::Hint}, {"YabToolbar", "yab_search_combo", K::Hint},
    {"YabToolbar", "yab_groups_combo", K::Hint}, {"YabToolbar", "yab_age_combo", K::Hint},
    {"YabToolbar", "yab_coll_checkbox", K::Check},

    {"NLSSToolbar", "NLSS_clearbutton", K::Button}, {"NLSSToolbar", "NLSS_status", K::Button},
    {"NLSSToolbar", "NLSS_searchbutton", K::Hint}, {"NLSSToolbar", "nlss_abortbutton", K::Button},
    {"NLSSToolbar", "NLSS_filtertoggle", K::Button}, {"NLSSToolbar", "NLSS_collections", K::Button},
    {"NLSSToolbar", "NLSS_split1", K::Hint}, {"NLSSToolbar", "NLSS_split2", K::Hint},
    {"NLSSToolbar", "NLSS_filteredit", K::Hint}, {"NLSSToolbar", "NLSS_filteragefrom", K::Hint},
    {"NLSSToolbar", "NLSS_filterageto", K::Hint}, {"NLSSToolbar", "NLSS_typecombo", K::Hint},
    {"NLSSToolbar", "NLSS_agecombo", K::Hint}, {"NLSSToolbar", "NLSS_searchcombo", K::Hint},
    {"NLSSToolbar", "NLSS_mode1", K::Check}, {"NLSSToolbar", "NLSS_mode1sam", K::Check},
    {"NLSSToolbar", "NLSS_mode2", K::Check}, {"NLSSToolbar", "NLSS_ageflabel", K::Label},

    {"NGSToolbar", "NG_allbutton", K::Button}, {"NGSToolbar", "NG_favbutton", K::Button},
    {"NGSToolbar", "NG_getgroupsbutton", K::Button}, {"NGSToolbar", "NG_filteredit", K::Hint},
    {"NGSToolbar", "NG_statuslabel", K::Hint},

    {"ExpToolbar", "exp_backbutton", K::Button}, {"ExpToolbar", "exp_nextbutton", K::Button},
    {"ExpToolbar", "exp_upbutton", K::Button}, {"ExpToolbar", "exp_refrbutton", K::Button},
    {"ExpToolbar", "exp_addfavbutton", K::Button}, {"ExpToolbar", "exp_delfavbutton", K::Button},
    {"ExpToolbar", "exp_filteredit", K::Hint}, {"ExpToolbar", "exp_foldersbutton", K::Button},
    {"ExpToolbar", "exp_split", K::Name}, {"ExpToolbar", "exp_split1", K::Name},

    {"AetToolbar", "aeton_clearbutton", K::Button}, {"AetToolbar", "aeton_searchbutton", K::Hint},
    {"AetToolbar", "aeton_abortbutton", K::Button}, {"AetToolbar", "aeton_prevbutton", K::Button},
    {"AetToolbar", "aeton_nextbutton", K::Button}, {"AetToolbar", "aeton_filtertoggle", K::Button},
    {"AetToolbar", "aeton_fetchbutton", K::Button}, {"AetToolbar", "aeton_browsebutton", K::Button},
    {"AetToolbar", "aeton_filteredit", K::Hint}, {"AetToolbar", "aeton_resultscombo", K::Hint},
    {"AetToolbar", "aeton_agecombo", K::Hint}, {"AetToolbar", "aeton_searchcombo", K::Hint},
    {"AetToolbar", "aeton_sortcombo", K::Hint}, {"AetToolbar", "aeton_groupscombo", K::Hint},
    {"AetToolbar", "aeton_collcheckbox", K::Check},

    {"RSSToolbar", "RSSclear_button", K::Button}, {"RSSToolbar", "RSSfav_button", K::Button},
    {"RSSToolbar", "RSSfavminus_button", K::Button}, {"RSSToolbar", "RSSrefresh_button", K::Hint},
    {"RSSToolbar", "RSSabort_button", K::Button}, {"RSSToolbar", "RSSfilters_button", K::Button},
    {"RSSToolbar", "RSStimer_button", K::Button}, {"RSSToolbar", "RSSurl_combo", K::Hint},
    {"RSSToolbar", "RSSmin_combo", K::Hint}, {"RSSToolbar", "RSSfirst_checkbox", K::Check},
    {"RSSToolbar", "RSSpaused_checkbox", K::Check}, {"RSSToolbar", "RSSrlsname_checkbox", K::Check},
    {"RSSToolbar", "RSSurl_label", K::Label}, {"RSSToolbar", "rss_split", K::Name},

    {"NewznabToolbar", "NZNAB_searchbutton", K::Button}, {"NewznabToolbar", "NZNAB_morebutton", K::Button},
    {"NewznabToolbar", "NZNAB_abortbutton", K::Button}, {"NewznabToolbar", "NZNAB_clearbutton", K::Button},
    {"NewznabToolbar", "NZNAB_searchcombo", K::Hint}, {"NewznabToolbar", "NZNAB_indexercombo", K::Hint},
    {"NewznabToolbar", "NZNAB_kindcombo", K::Hint}, {"NewznabToolbar", "NZNAB_catedit", K::Hint},
    {"NewznabToolbar", "NZNAB_filteredit", K::Hint},
};

// Result status labels that must show the Misc/NoResults text once the file is applied.
const char* const kStatusLabels[] = {"NZL_statuslabel", "BS_statuslabel",  "BINNL_statuslabel", "NZBidx_statuslabel",
                                     "yab_statuslabel", "NLSS_statuslabel", "aeton_statuslabel"};

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
// Builds a map key that ignores case: section and key are lower-cased and joined by a newline, so
// key("Misc", "NoResults") and key("misc", "NORESULTS") both give "misc\nnoresults".
std::string key(std::string_view section, std::string_view k) { return toLower(section) + "\n" + toLower(k); }

// A controller with its data folder in a fresh temporary directory and a shown main window built
// on it. setup is a QPointer, so it becomes null if the dialog is deleted, and TearDown closes it
// only while it still exists.
struct LanguageCoverage : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    QPointer<SetupDialog> setup;

    // The main thread object is installed before the controller is created, and an ASSERT failure
    // in start() aborts the test before a window is built. processEvents lets the shown window
    // handle its pending events before the test reads it.
    void SetUp() override {
        MainThread::install(&mainThread);
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
    // Runs in the reverse order of SetUp: the dialog is closed, the controller is torn down and
    // the window is released before the controller it was built from, and the main thread is
    // uninstalled last.
    void TearDown() override {
        if (setup) setup->close();
        c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }

    // Every object of the window (tray menu included) by lower-case name.
    std::multimap<std::string, QObject*> objects() const {
        // A multimap, because several objects may share a name once case is folded; objects
        // without a name are skipped.
        std::multimap<std::string, QObject*> out;
        for (QObject* o : w->findChildren<QObject*>())
            if (!o->objectName().isEmpty()) out.emplace(toLower(o->objectName().toStdString()), o);
        // The tray menu is not found among the window's children, so it is added by hand under
        // "tray_popup" and its own children are walked separately.
        out.emplace("tray_popup", w->tray()->menu());
        for (QObject* o : w->tray()->menu()->findChildren<QObject*>())
            if (!o->objectName().isEmpty()) out.emplace(toLower(o->objectName().toStdString()), o);
        return out;
    }
    // Returns the first QMenu whose name matches without regard to case, skipping other objects of
    // the same name, or nullptr if there is none. The whole object map is rebuilt on each call.
    QMenu* menu(const std::string& name) const {
        const auto all = objects();
        for (auto [it, end] = all.equal_range(toLower(name)); it != end; ++it)
            if (auto* m = qobject_cast<QMenu*>(it->second)) return m;
        return nullptr;
    }
    // Returns each top-level action, followed by the actions of its direct submenu if it has one.
    // The submenu's own action is included too, but menus nested deeper are not.
    static QList<QAction*> twoLevels(const QMenu* m) {
        QList<QAction*> out;
        for (QAction* a : m->actions()) {
            out << a;
            if (a->menu()) out << a->menu()->actions();
        }
        return out;
    }
};

}  // namespace

// Four phases: check that every documented control and key exists, write a file with a distinct
// value for each registered key, choose it in the setup dialog and cancel, then compare every
// visible text with what was written.
TEST_F(LanguageCoverage, EveryNamedTextComesFromTheFile) {
    LanguageTexts& texts = c->languageTexts();
    const auto byName = objects();
    // Looks names up without regard to case, matching how objects() stores them.
    auto exists = [&](const std::string& n) { return byName.count(toLower(n)) > 0; };

    // 1. Every documented control exists under its name, and the program knows its keys.
    std::vector<std::string> missing;
    // Main toolbar buttons are found through the toolbar's own lookup, not through the object map.
    for (const char* b : kToolbarButtons)
        if (!w->toolbar()->button(b)) missing.push_back(b);
    // Each list must exist, and its first `columns` COLUMN_n keys must be registered, whatever the
    // view currently has.
    for (const auto& [list, columns] : kLists) {
        if (!exists(list)) missing.push_back(list);
        for (int n = 0; n < columns; ++n)
            if (!texts.has(list, "COLUMN_" + std::to_string(n))) missing.push_back(std::string(list) + " COLUMN_" + std::to_string(n));
    }
    for (const char* m : kMenus)
        if (!menu(m)) missing.push_back(m);
    // An item counts as found if any action within two levels of the menu has that name, ignoring
    // case. An item in a missing menu is reported as missing as well.
    for (const auto& [m, item] : kMenuItems) {
        bool found = false;
        if (QMenu* mm = menu(m))
            for (QAction* a : twoLevels(mm)) found = found || equalsNoCase(a->objectName().toStdString(), item);
        if (!found) missing.push_back(std::string(m) + "/" + item);
    }
    // A caption is required for Button, Check and Label, and a hint for Button, Check and Hint.
    // For example, NZBidx_agelabel (Label) needs only NZBIDX_AGELABEL_CAPTION, and exp_split
    // (Name) needs neither.
    for (const Control& ctl : kControls) {
        if (!exists(ctl.name)) missing.push_back(ctl.name);
        const std::string up = toUpper(ctl.name);
        const bool caption = ctl.kind == K::Button || ctl.kind == K::Check || ctl.kind == K::Label;
        const bool hint = ctl.kind == K::Button || ctl.kind == K::Check || ctl.kind == K::Hint;
        if (caption && !texts.has(ctl.section, up + "_CAPTION")) missing.push_back(std::string(ctl.section) + " " + up + "_CAPTION");
        if (hint && !texts.has(ctl.section, up + "_HINT")) missing.push_back(std::string(ctl.section) + " " + up + "_HINT");
    }
    // All gaps are collected and reported in one message rather than stopping at the first one.
    EXPECT_TRUE(missing.empty()) << "missing: " << join(missing, ", ");

    // The captions the controls show before any file: a control with a caption takes the file's.
    auto captionOf = [](QObject* o) {
        if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
        if (auto* a = qobject_cast<QAction*>(o)) return a->text();
        return QString();
    };
    // Captions are recorded before any file is applied. Later, a control whose built-in caption
    // was empty is not required to show the file's _CAPTION text. Objects that are not buttons,
    // labels or actions record an empty string.
    std::map<QObject*, QString> builtinCaption;
    for (const auto& [lower, o] : byName) builtinCaption[o] = captionOf(o);

    // 2. A file with a distinct text for every key the program holds.
    std::map<std::string, std::string> sent;  // key() -> value written
    std::string file;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> sections;
    // n counts every entry, so each value carries its own number. shortcut counts only Shortcut
    // entries and cycles through the letters A to Z, so the 27th shortcut gets A again.
    int n = 0, shortcut = 0;
    for (const LanguageTexts::Entry& e : texts.entries()) {
        std::string v;
        switch (e.kind) {
            // Number values stay between 60 and 79; entry 3 gets "63". The default form for entry
            // 3 is "L3x".
            case LangKind::Number: v = std::to_string(60 + n % 20); break;
            // In a status hint "|" marks a line break and in help text "||" does; the expected
            // lambda below converts them. Entry 7 as a status hint is written "H7|line" and
            // expected as "H7\nline".
            case LangKind::StatusHint: v = "H" + std::to_string(n) + "|line"; break;
            case LangKind::HelpText: v = "rule " + std::to_string(n) + "||second"; break;
            case LangKind::Shortcut: v = std::string("Ctrl+Alt+") + static_cast<char>('A' + shortcut++ % 26); break;
            default: v = "L" + std::to_string(n) + "x"; break;
        }
        ++n;
        // Entries are grouped so each [section] header is written once. std::map orders the
        // sections alphabetically, while keys keep the order of entries().
        sections[e.section].emplace_back(e.key, v);
        sent[key(e.section, e.key)] = v;
    }
    // Tab captions are added to the file separately as [Tabs] <prefix>TabCaption=TabN, and are
    // checked against the tab bar below rather than through entries().
    for (int t = 0; t < kMainTabCount; ++t)
        sections["Tabs"].emplace_back(std::string(mainTabPrefix(static_cast<MainTab>(t))) + "TabCaption", "Tab" + std::to_string(t));
    for (auto& [section, keys] : sections) {
        file += "[" + section + "]\n";
        for (auto& [k, v] : keys) file += k + "=" + v + "\n";
    }
    // The language folder may not exist in a fresh data directory. The file's name without the
    // .vex extension is what the language box lists.
    fs::create_directories(c->languageFolder());
    test::writeFile(c->languageFolder() / "coverage.vex", file);

    // 3. Chosen in the setup dialog's language box; the texts stay after Cancel.
    setup = new SetupDialog(*c, *w);
    setup->show();
    QApplication::processEvents();
    QComboBox* box = setup->languageBox();
    ASSERT_EQ(box->findText("coverage"), 0);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), "coverage");
    QTest::mouseClick(setup->findChild<QPushButton*>("setupcancel"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(c->options().Language, "");

    // Turns a written value into the text the program should hold after reading it, converting the
    // line-break markers of the two multi-line kinds.
    auto expected = [&](const LanguageTexts::Entry& e) {
        const std::string& v = sent[key(e.section, e.key)];
        if (e.kind == LangKind::StatusHint) return replaceAll(v, "|", "\n");
        if (e.kind == LangKind::HelpText) return replaceAll(v, "||", "\n");
        return v;
    };
    std::vector<std::string> wrong;
    // Mismatches are collected with what was shown and what was wanted, so one run lists every
    // wrong text.
    auto check = [&](const QString& shown, const std::string& want, const std::string& what) {
        if (shown.toStdString() != want) wrong.push_back(what + ": '" + shown.toStdString() + "' not '" + want + "'");
    };

    // The table took every value (a caption that was empty and a missing shortcut stay so).
    for (const LanguageTexts::Entry& e : texts.entries()) {
        // Entries whose registered value stayed empty after loading are skipped for these two
        // kinds. Shortcuts are compared as key sequences on the menu items instead.
        if ((e.kind == LangKind::ButtonCaption || e.kind == LangKind::Shortcut) && e.value.empty()) continue;
        if (e.kind == LangKind::Shortcut) continue;  // checked on the items below
        check(q(e.value), expected(e), e.section + "/" + e.key);
    }

    // Main toolbar.
    for (const char* b : kToolbarButtons) {
        // The toolbar is compared with the table's caption and hint lookups, which the loop above
        // has already compared with the file.
        check(w->toolbar()->button(b)->text(), texts.caption("MainToolbar", b), b);
        check(w->toolbar()->button(b)->toolTip(), texts.hint("MainToolbar", b), std::string(b) + " hint");
    }
    // Column headers of every list, as many as the list has.
    for (const auto& [list, columns] : kLists)
        for (auto [it, end] = byName.equal_range(toLower(list)); it != end; ++it)
            if (auto* view = qobject_cast<QAbstractItemView*>(it->second)) {
                // ASSERT stops the whole test when a view has fewer columns than listed, since
                // headerData would be read past its end. Every view sharing the list's name is
                // checked.
                ASSERT_GE(view->model()->columnCount(), columns) << list;
                for (int col = 0; col < columns; ++col)
                    check(view->model()->headerData(col, Qt::Horizontal).toString(),
                          sent[key(list, "COLUMN_" + std::to_string(col))], std::string(list) + " column " + std::to_string(col));
            }
    // The log tab's first column header is checked directly through its own model as well.
    check(w->logTab()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), sent[key("logtree", "COLUMN_0")], "log column");
    // Pop-up menu items and their shortcuts.
    int items = 0;
    for (const char* m : kMenus) {
        QMenu* mm = menu(m);
        // A missing menu was already reported in phase 1.
        if (!mm) continue;  // reported missing above
        for (QAction* a : twoLevels(mm)) {
            if (a->isSeparator() || a->objectName().isEmpty()) continue;
            ++items;
            const std::string item = a->objectName().toStdString();
            check(a->text(), sent[key(m, item)], std::string(m) + "/" + item);
            // Finds the item's _SHORTCUT entry without regard to case; if several match, the last
            // one wins. Every named item must have one.
            const LanguageTexts::Entry* sc = nullptr;
            for (const auto& e : texts.entries())
                if (equalsNoCase(e.section, m) && equalsNoCase(e.key, item + "_SHORTCUT")) sc = &e;
            ASSERT_NE(sc, nullptr) << item;
            // An entry whose value is empty expects no shortcut at all; otherwise the written
            // "Ctrl+Alt+<letter>" is parsed. Key sequences are compared rather than strings.
            const QKeySequence want = sc->value.empty() ? QKeySequence() : QKeySequence(q(sent[key(m, item + "_SHORTCUT")]));
            if (a->shortcut() != want) wrong.push_back(item + " shortcut " + a->shortcut().toString().toStdString());
        }
    }
    // A lower bound, so the loop cannot pass just because the menus came out empty.
    EXPECT_GT(items, 60);
    // Status bar hints, the speed graph's included.
    for (int p = 0; p < MainStatusBar::kPanels; ++p) {
        // Panel 2's hint sits on the speed graph, and every other panel carries its own hint. "|"
        // in the written value becomes a newline.
        const QString shown = p == 2 ? w->statusBarPanels()->graph()->toolTip() : w->statusBarPanels()->panel(p)->toolTip();
        check(shown, replaceAll(sent[key("StatusbarHints", std::to_string(p))], "|", "\n"), "panel " + std::to_string(p));
    }
    // With nothing downloading, panel 4 shows the Unknown word. Panel 6 begins with the Free word
    // followed by a space, for example "L12x " and then whatever comes after.
    check(w->statusBarPanels()->panelText(4), sent[key("StatusbarWords", "Unknown")], "ETA word");
    EXPECT_TRUE(w->statusBarPanels()->panelText(6).startsWith(q(sent[key("StatusbarWords", "Free")] + " ")));
    // Tab captions.
    for (int t = 0; t < kMainTabCount; ++t) {
        // The tab page is found by its prefix and its index is used to read the tab bar's text, so
        // the order of the tabs does not matter.
        const char* prefix = mainTabPrefix(static_cast<MainTab>(t));
        check(w->tabs()->tabText(w->tabs()->indexOf(w->tabPage(prefix))), "Tab" + std::to_string(t), prefix);
    }
    // Every tab toolbar control of the window, by its kind.
    const std::set<std::string> searchButtons = [] {
        std::set<std::string> s;
        for (std::string_view b : kSearchButtons) s.insert(toLower(b));
        return s;
    }();
    int controls = 0;
    for (const auto& [lower, o] : byName) {
        // controlSection gives the language file section for a control name, or an empty string
        // for objects that are not tab toolbar controls, which are skipped.
        const std::string& section = texts.controlSection(lower);
        if (section.empty()) continue;
        ++controls;
        const std::string name = o->objectName().toStdString(), up = toUpper(name);
        const QString caption = captionOf(o);
        QString hint;
        // An object is either an action or a widget, so at most one of these two lines sets the
        // hint.
        if (auto* a = qobject_cast<QAction*>(o)) hint = a->toolTip();
        if (auto* wd = qobject_cast<QWidget*>(o)) hint = wd->toolTip();
        // Search buttons show Misc/Search_string and the RSS refresh button shows
        // Misc/Refresh_string instead of their own captions. Other controls are checked only if a
        // _CAPTION key is registered and they had a built-in caption. The hint check below applies
        // in every case.
        if (searchButtons.count(lower)) check(caption, sent[key("Misc", "Search_string")], name + " caption");
        else if (lower == "rssrefresh_button") check(caption, sent[key("Misc", "Refresh_string")], name + " caption");
        else if (texts.has(section, up + "_CAPTION") && !builtinCaption[o].isEmpty())
            check(caption, sent[key(section, up + "_CAPTION")], name + " caption");
        if (texts.has(section, up + "_HINT")) check(hint, sent[key(section, up + "_HINT")], name + " hint");
    }
    // A lower bound on the number of controls that were matched, for the same reason as the menu
    // item count.
    EXPECT_GT(controls, 150);
    // The search buttons' width and the status labels' "no results".
    for (std::string_view b : kSearchButtons) {
        // QString::fromLatin1 is given an explicit length because a string_view need not end in a
        // null character.
        auto* button = w->findChild<QAbstractButton*>(QString::fromLatin1(b.data(), static_cast<int>(b.size())));
        ASSERT_NE(button, nullptr) << b;
        // The width must equal the written Misc/SearchButtonWidth number, which lies between 60
        // and 79.
        EXPECT_EQ(button->width(), std::stoi(sent[key("Misc", "SearchButtonWidth")])) << b;
    }
    for (const char* l : kStatusLabels) check(w->findChild<QLabel*>(l)->text(), sent[key("Misc", "NoResults")], l);
    // The folders button takes its caption and its width from ExpToolbar's _CAPTION and _WIDTH
    // keys.
    check(w->findChild<QAbstractButton*>("exp_foldersbutton")->text(), sent[key("ExpToolbar", "exp_foldersbutton_CAPTION")],
          "folders button");
    EXPECT_EQ(w->findChild<QAbstractButton*>("exp_foldersbutton")->width(),
              std::stoi(sent[key("ExpToolbar", "exp_foldersbutton_WIDTH")]));

    // Every mismatch from phase 4 is reported together with the count.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts not from the file:\n" << join(wrong, "\n");
}

// Pictures for the documentation (scripts/screenshots.sh runs it under Xvfb with
// VEXLO_SHOT_DIR set): the window and two setup pages with a language file applied.
TEST_F(LanguageCoverage, DISABLED_LanguagePictures) {
    // The DISABLED_ prefix makes gtest skip this test unless disabled tests are requested. The
    // output folder must be given and must not be empty.
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    ASSERT_TRUE(out && *out) << "VEXLO_SHOT_DIR is not set";
    fs::create_directories(c->languageFolder());
    // A small file covering the main toolbar, two lists, the queue menu, the status words, the tab
    // captions and two Misc texts.
    test::writeFile(c->languageFolder() / "deutsch.vex",
                    "[MainToolbar]\n"
                    "CONNBUTTON_CAPTION=Verbinden\nCONNBUTTON_HINT=Mit dem Server verbinden\n"
                    "PAUSEB_CAPTION=Anhalten\nNZBIMPORTBUTTON_CAPTION=NZB laden\nDOWNFOLDERBUTTON_CAPTION=Ordner\n"
                    "CLEANUPBUTTON_CAPTION=Aufrumen\nSEARCHBUTTON_CAPTION=Suchen\nSCHEDULERBUTTON_CAPTION=Zeitplan\n"
                    "SHUTDOWNBUTTON_CAPTION=Ausschalten\nSETUPBUTTON_CAPTION=Einstellungen\nNOTESBUTTON_CAPTION=Notizen\n"
                    "ABOUTBUTTON_CAPTION=Info\nMainToolbarButtonWidth=78\n"
                    "[downtree]\nCOLUMN_0=Betreff\nCOLUMN_1=Grosse\nCOLUMN_2=Teile\nCOLUMN_3=Alter\nCOLUMN_4=Gruppe\n"
                    "COLUMN_5=Absender\nCOLUMN_6=Zustand\nCOLUMN_7=Zielordner\nCOLUMN_8=Entpacken\n"
                    "[threadtree]\nCOLUMN_1=Aktion\nCOLUMN_2=Beschreibung\nCOLUMN_3=Zustand\n"
                    "[DownloadqueueToolbar]\nDOWNTOOLFILTEREDIT_HINT=Betreff filtern\n"
                    "[DQ_popup]\nDQ_movetotopbutton=Nach oben\nDQ_moveupbutton=Hoch\nDQ_movedownbutton=Runter\n"
                    "DQ_movetobottombutton=Nach unten\nDQ_pausebutton=Anhalten\nDQ_unpausebutton=Fortsetzen\n"
                    "DQ_expandallbutton=Alle aufklappen\nDQ_collapseallbutton=Alle zuklappen\n"
                    "[StatusbarWords]\nUnknown=Unbekannt\nFree=Frei:\n"
                    "[Tabs]\nDQTabCaption=Warteschlange\nPAR2TabCaption=PAR2-Satze\nXPATTabCaption=Serversuche\n"
                    "NGSTabCaption=Gruppen\nLOGTabCaption=Protokoll\nExplorerTabCaption=Dateien\nRSSTabCaption=Feeds\n"
                    "[Misc]\nSearch_string=Suchen\nNoResults=Keine Treffer\n");
    // Opens a new dialog on the User Interface page. With ok, the next language entry is chosen
    // with a Down key and OK is pressed so the choice is stored; without it, the dialog stays open
    // to be photographed.
    auto choose = [&](bool ok) {
        setup = new SetupDialog(*c, *w);
        setup->show();
        setup->selectPage(SetupPage::UserInterface);
        QApplication::processEvents();
        if (ok) {
            QComboBox* box = setup->languageBox();
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            QTest::mouseClick(setup->findChild<QPushButton*>("setupok"), Qt::LeftButton);
            QApplication::processEvents();
        }
    };
    choose(true);
    // OK stores the file's name without its extension as the Language option.
    ASSERT_EQ(c->options().Language, "deutsch");
    // A fixed window size keeps the pictures alike from run to run, and qWait gives time for
    // layout and painting before the grab.
    w->resize(1180, 720);
    QTest::qWait(300);
    EXPECT_TRUE(w->grab().save(QString::fromUtf8(out) + "/language-main.png"));
    // The second dialog is left open on the User Interface page for the first setup picture, then
    // switched to the Tabs page for the second.
    choose(false);
    QTest::qWait(100);
    EXPECT_TRUE(setup->grab().save(QString::fromUtf8(out) + "/language-setup-user-interface.png"));
    setup->selectPage(SetupPage::Tabs);
    QTest::qWait(100);
    EXPECT_TRUE(setup->grab().save(QString::fromUtf8(out) + "/language-setup-tabs.png"));
}
