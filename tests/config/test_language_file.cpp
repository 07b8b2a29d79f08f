/*
 * Tests how a language file is laid over the built-in English texts. A fresh LanguageTexts table
 * holds the built-in texts. applyLanguageFile reads a bracketed-section file into that table and
 * into a TOptions record, which holds tab captions, toolbar button sizes and status bar panel
 * widths. Each file changes only the keys it names, so the order of applyLanguageFile calls
 * decides which text wins. listLanguageFiles, findLanguageFile and applyLanguageSetting choose a
 * file by name from a folder, and normalizeShortcut decides which menu shortcuts a file can set.
 */
#include "config/LanguageFile.h"

#include <gtest/gtest.h>

#include "config/SettingsFile.h"
#include "config/ShortcutText.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Each test gets its own empty temp folder, a texts table with only built-in texts and a default
// options record, so no language file carries over from one test to the next.
class LanguageFileTest : public ::testing::Test {
protected:
    // Writes text to a file called name in the temp folder and returns its full path, so a test
    // can create a file and apply it in one expression.
    fs::path lang(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        test::writeFile(p, text);
        return p;
    }
    test::TempDir dir;
    LanguageTexts texts;
    TOptions opts;
};

// Copies every entry's value in the table's own order. Comparing two copies index by index only
// works if applying a file neither adds nor reorders entries, which the next test relies on.
std::vector<std::string> values(const LanguageTexts& t) {
    std::vector<std::string> v;
    for (const auto& e : t.entries()) v.push_back(e.value);
    return v;
}

}  // namespace

// These are the texts present before any file is applied. A section or key with no text gives the
// empty string, not an error.
TEST_F(LanguageFileTest, BuiltInTexts) {
    EXPECT_EQ(texts.caption("MainToolbar", "connbutton"), "Connect");
    EXPECT_EQ(texts.hint("MainToolbar", "nzbimportbutton"), "Import NZB files [hold SHIFT for paused state]");
    EXPECT_EQ(texts.caption("MainToolbar", "newversionbutton"), "Version?");
    EXPECT_EQ(texts.columns("downtree"),
              (std::vector<std::string>{"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status",
                                        "Download folder", "Unrar"}));
    EXPECT_EQ(texts.columns("groupstree"), (std::vector<std::string>{"Group", "Number of messages", "Posting allowed"}));
    EXPECT_EQ(texts.statusbarHint(5), "Transfered bytes\nRight click to reset\nDouble click to change display mode");
    EXPECT_EQ(texts.statusbarWord("Free"), "Free:");
    EXPECT_EQ(texts.message("NoResults"), "No results");
    EXPECT_EQ(texts.message("errorparsingresults_string"), "Error parsing results!");
    EXPECT_FALSE(texts.message("AboutText").empty());
    // Only part of the long built-in help text is checked. The built-in text keeps a literal " | "
    // as written.
    EXPECT_NE(texts.text("RSSToolbar", "RSShelptext").find("; 24.*hr.hdtv* | D"), std::string::npos);
    EXPECT_EQ(texts.text("Nowhere", "nothing"), "");
}

// The file sets one [Misc] key, so exactly one entry may change and the options text must stay
// equal. A [Misc] key goes to the texts table, not to an option.
TEST_F(LanguageFileTest, OnlyNoResultsChangesOnlyThatText) {
    const auto before = values(texts);
    // settingsText renders the whole options record, so equal strings before and after show that
    // no option was touched.
    const std::string tabsBefore = settingsText(opts);
    ASSERT_TRUE(applyLanguageFile(lang("nl.vex", "[Misc]\nNoResults=Geen resultaten\n"), texts, opts));
    EXPECT_EQ(texts.message("NoResults"), "Geen resultaten");
    const auto after = values(texts);
    int changed = 0;
    // Each unequal pair adds 1 as a bool, so changed counts the entries that differ.
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(settingsText(opts), tabsBefore);
}

// Section and key names match in any case. [maintoolbar] CONNBUTTON_CAPTION in b.vex replaces
// a.vex's "Verbinden". pauseb and Current are missing from b.vex, so they keep a.vex's texts.
// setupbutton is in neither file and keeps its built-in caption.
TEST_F(LanguageFileTest, SecondFileKeepsFirstFilesTextsForKeysItLacks) {
    ASSERT_TRUE(applyLanguageFile(lang("a.vex",
                                       "[MainToolbar]\nconnbutton_caption=Verbinden\nPAUSEB_CAPTION=Pauze\n"
                                       "[Tabs]\nLOGTabCaption=Logboek\n[Misc]\nCurrent=Actueel\n"),
                                  texts, opts));
    ASSERT_TRUE(applyLanguageFile(lang("b.vex", "[maintoolbar]\nCONNBUTTON_CAPTION=Verbinde\n"), texts, opts));
    EXPECT_EQ(texts.caption("MainToolbar", "connbutton"), "Verbinde");
    EXPECT_EQ(texts.caption("MainToolbar", "pauseb"), "Pauze");
    EXPECT_EQ(texts.message("Current"), "Actueel");
    // A [Tabs] key is written to the options record rather than the texts table, so the LOG tab
    // caption is read from opts.Tabs.
    EXPECT_EQ(opts.Tabs[int(MainTab::LOG)].Caption, "Logboek");
    EXPECT_EQ(texts.caption("MainToolbar", "setupbutton"), "Setup");
}

// The line break code depends on the key. In a status bar hint a single bar becomes a newline. In
// the RSS help text only a double bar becomes a newline, so the lone bar in "; woord | A" stays as
// written.
TEST_F(LanguageFileTest, LineBreakCodes) {
    ASSERT_TRUE(applyLanguageFile(lang("x.vex",
                                       "[StatusbarHints]\n1=Huidige|snelheid\n[RSSToolbar]\n"
                                       "RSShelptext=; regel een||; woord | A||; einde\n"),
                                  texts, opts));
    EXPECT_EQ(texts.statusbarHint(1), "Huidige\nsnelheid");
    EXPECT_EQ(texts.text("RSSToolbar", "RSShelptext"), "; regel een\n; woord | A\n; einde");
}

// A menu item must be defined, with an optional default shortcut, before a file can change it.
// Each _SHORTCUT value goes through normalizeShortcut, so "shift+del" is stored as "Shift+Del".
// "Control-P" does not parse, so it removes the pause item's "Ctrl+P" instead of keeping it.
TEST_F(LanguageFileTest, MenuShortcuts) {
    texts.defineMenuItem("DQ_popup", "DQ_deletemenuitem", "Delete", "Del");
    texts.defineMenuItem("DQ_popup", "DQ_pausemenuitem", "Pause", "Ctrl+P");
    texts.defineMenuItem("DQ_popup", "DQ_topmenuitem", "Move to top");  // no shortcut
    EXPECT_EQ(texts.menuShortcut("DQ_popup", "DQ_deletemenuitem"), "Del");
    ASSERT_TRUE(applyLanguageFile(lang("s.vex",
                                       "[DQ_popup]\nDQ_deletemenuitem=Verwijderen\nDQ_deletemenuitem_SHORTCUT=shift+del\n"
                                       "DQ_pausemenuitem_SHORTCUT=Control-P\nDQ_topmenuitem_SHORTCUT=F5\n"),
                                  texts, opts));
    EXPECT_EQ(texts.menuCaption("DQ_popup", "DQ_deletemenuitem"), "Verwijderen");
    EXPECT_EQ(texts.menuShortcut("DQ_popup", "DQ_deletemenuitem"), "Shift+Del");
    EXPECT_EQ(texts.menuShortcut("DQ_popup", "DQ_pausemenuitem"), "");  // not a shortcut: removed
    // The file has only a shortcut key for the pause item, so its caption keeps the defined
    // "Pause".
    EXPECT_EQ(texts.menuCaption("DQ_popup", "DQ_pausemenuitem"), "Pause");
    EXPECT_EQ(texts.menuShortcut("DQ_popup", "DQ_topmenuitem"), "");    // cannot get one from the file
}

// Number keys are read after trimming blanks, so " 90 " gives 90. Text that is not a number leaves
// the old value: MainToolbarButtonHeight stays 50, and SearchButtonWidth falls back to the default
// 75 passed by the caller. StatusbarWidth keys are panel indexes: 0=70 replaces 60 and 6=x is
// ignored.
TEST_F(LanguageFileTest, NumbersGoWhereTheyBelong) {
    ASSERT_TRUE(applyLanguageFile(lang("n.vex",
                                       "[MainToolbar]\nMainToolbarButtonWidth=80\nMainToolbarButtonHeight=tall\n"
                                       "[StatusbarWidth]\n0=70\n2=999\n6=x\n"
                                       "[ExpToolbar]\nexp_foldersbutton_WIDTH=64\n"
                                       "[Misc]\nSearchButtonWidth=wide\nRefreshButtonWidth= 90 \n"),
                                  texts, opts));
    EXPECT_EQ(opts.MainToolbarButtonWidth, 80);
    EXPECT_EQ(opts.MainToolbarButtonHeight, 50);
    EXPECT_EQ(opts.Panelwidth, (std::array<int, 7>{70, 90, 124, 100, 100, 100, 100}));  // no key for panel 2
    // number() returns the file's value when the key holds a whole number and the given default
    // otherwise. Here 64 beats 10.
    EXPECT_EQ(texts.number("ExpToolbar", "exp_foldersbutton_WIDTH", 10), 64);
    EXPECT_EQ(texts.number("Misc", "SearchButtonWidth", 75), 75);
    EXPECT_EQ(texts.number("Misc", "RefreshButtonWidth", 75), 90);
}

TEST_F(LanguageFileTest, ToolbarControlKeys) {
    // Before the window registers its controls only hints and check box captions have a place.
    ASSERT_TRUE(applyLanguageFile(lang("t.vex",
                                       "[XpatToolbar]\nXPAT_CLEARBUTTON_CAPTION=Wissen\n"
                                       "XPAT_ABORTBUTTON_HINT=Zoeken stoppen\nXPAT_SEARCHBUTTON_CAPTION=never\n"
                                       "XPAT_CASECHECKBOX_CAPTION=Hoofdletters\n"
                                       "[DownloadqueueToolbar]\nDQ_JOINBUTTON_CAPTION=never\nDQ_JOINBUTTON_HINT=Samenvoegen\n"
                                       "[NZBidxToolbar]\nNZBidx_agelabel_CAPTION=Leeftijd\n"),
                                  texts, opts));
    // A caption key for a plain button is dropped when the file is read, so caption() finds
    // nothing even though the file gave "Wissen".
    EXPECT_EQ(texts.caption("XpatToolbar", "XPAT_clearbutton"), "");  // a button without a caption gets none
    EXPECT_EQ(texts.hint("XpatToolbar", "XPAT_abortbutton"), "Zoeken stoppen");
    // has() looks for the raw key. A key rejected during loading is absent, which differs from a
    // caption() miss that only returns empty.
    EXPECT_FALSE(texts.has("XpatToolbar", "XPAT_SEARCHBUTTON_CAPTION"));  // its caption comes from [Misc]
    EXPECT_EQ(texts.caption("XpatToolbar", "XPAT_casecheckbox"), "Hoofdletters");
    EXPECT_FALSE(texts.has("DownloadqueueToolbar", "DQ_JOINBUTTON_CAPTION"));
    EXPECT_EQ(texts.hint("DownloadqueueToolbar", "DQ_joinbutton"), "Samenvoegen");
    // A label's caption is stored under its full key name with the _CAPTION ending, so it is read
    // with text() and not caption().
    EXPECT_EQ(texts.text("NZBidxToolbar", "NZBidx_agelabel_CAPTION"), "Leeftijd");
    // Each covered control knows its section, in any case; other names have none.
    EXPECT_EQ(texts.controlSection("xpat_CLEARbutton"), "XpatToolbar");
    EXPECT_EQ(texts.controlSection("RSSurl_label"), "RSSToolbar");
    EXPECT_EQ(texts.controlSection("rss_split"), "");
    EXPECT_EQ(texts.controlSection("connbutton"), "");
}

// A missing file returns false and leaves every text as it was, so the caller has nothing to undo.
TEST_F(LanguageFileTest, MissingFileChangesNothing) {
    const auto before = values(texts);
    EXPECT_FALSE(applyLanguageFile(dir / "absent.vex", texts, opts));
    EXPECT_EQ(values(texts), before);
}

// Only regular files whose extension is .vex, in any case, are listed, as lower-case stems:
// "German.vex" and "dutch.VEX" give "dutch" and "german". readme.txt, the bare ".vex", which has
// no extension, and the folder named folder.vex are left out. A missing folder gives an empty
// list.
TEST_F(LanguageFileTest, ListsAndFindsLanguageFiles) {
    lang("German.vex", "");
    lang("dutch.VEX", "");
    lang("readme.txt", "");
    lang(".vex", "");
    fs::create_directory(dir / "folder.vex");
    EXPECT_EQ(listLanguageFiles(dir.path()), (std::vector<std::string>{"dutch", "german"}));
    EXPECT_EQ(listLanguageFiles(dir / "missing"), std::vector<std::string>{});

    // The name matches in any case and the real file name comes back, so "german" finds
    // "German.vex". A name that matches only a folder, an empty name, or a path that leaves the
    // folder ("../outside") finds nothing, even though outside.vex exists next to the folder.
    auto found = findLanguageFile(dir.path(), "german");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->filename(), "German.vex");
    EXPECT_FALSE(findLanguageFile(dir.path(), "french").has_value());
    EXPECT_FALSE(findLanguageFile(dir.path(), "folder").has_value());
    EXPECT_FALSE(findLanguageFile(dir.path(), "").has_value());
    // This file is outside the fixture's temp folder, so the test removes it itself.
    test::writeFile(dir.path().parent_path() / "outside.vex", "");
    EXPECT_FALSE(findLanguageFile(dir.path(), "../outside").has_value());
    fs::remove(dir.path().parent_path() / "outside.vex");
}

// Valid input comes back in one form: key names capitalised, modifiers in the order Ctrl, Alt,
// Shift, Enter turned into Return and PgDn into PgDown, and blanks trimmed. Anything that cannot
// be parsed gives "": a trailing "Ctrl+", a "-" separator, F0 or F25, an unknown key name, or a
// modifier with no key.
TEST(ShortcutText, ParsesAndNormalises) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+D", "Ctrl+D"},     {"ctrl+d", "Ctrl+D"},       {"Shift+Del", "Shift+Del"},
        {"F5", "F5"},             {"f12", "F12"},             {"Alt+Shift+Ctrl+x", "Ctrl+Alt+Shift+X"},
        {"Ctrl+Enter", "Ctrl+Return"}, {"Ctrl++", "Ctrl++"},  {"PgDn", "PgDown"},
        {"Ins", "Ins"},           {" Ctrl+1 ", "Ctrl+1"},
        {"", ""},                 {"Ctrl+", ""},              {"Control-P", ""},
        {"F0", ""},               {"F25", ""},                {"Ctrl+Foo", ""},
        {"Shift", ""},
    };
    // Streaming in names the failing input in the test message.
    for (auto [in, want] : cases) EXPECT_EQ(normalizeShortcut(in), want) << in;
}

// applyLanguageSetting looks up the file named by opts.Language in the folder and applies it. When
// no file matches, it clears the setting and returns false, but texts applied earlier stay, so
// "Fout" survives. An empty setting also returns false.
TEST_F(LanguageFileTest, LanguageSettingAppliesOrIsCleared) {
    lang("Dutch.vex", "[Misc]\nError=Fout\n");
    opts.Language = "dutch";
    EXPECT_TRUE(applyLanguageSetting(dir.path(), texts, opts));
    EXPECT_EQ(texts.message("Error"), "Fout");
    EXPECT_EQ(opts.Language, "dutch");

    opts.Language = "klingon";
    EXPECT_FALSE(applyLanguageSetting(dir.path(), texts, opts));
    EXPECT_EQ(opts.Language, "");
    EXPECT_EQ(texts.message("Error"), "Fout");

    opts.Language = "";
    EXPECT_FALSE(applyLanguageSetting(dir.path(), texts, opts));
}

