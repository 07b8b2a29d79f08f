/*
 * Drives a real MainWindow over a started AppController in a temporary folder and checks what the
 * user sees: language files renaming controls, themes and tree colours, status bar texts and speed
 * menus, the close question, state kept across a restart, tab order, caption, toolbar buttons and
 * minimising. Each test gets a fresh controller and window from open(). close() tears the
 * controller down, which writes data/misc/config.vex, so a test that reopens reads what the
 * previous window saved. Controls are found by object names that match the language-file keys,
 * such as connbutton for CONNBUTTON_CAPTION.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QSystemTrayIcon>
#include <QToolButton>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "engine/EngineStatus.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/ConnectionList.h"
#include "ui/window/LogTab.h"
#include "ui/window/MainStatusBar.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"
#include "ui/search/NlssTab.h"
#include "ui/window/SpeedGraphWidget.h"
#include "ui/shared/Themes.h"
#include "ui/window/TrayIcon.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order, so the QApplication and the temp dir exist before SetUp
// creates the controller and window.
struct MainWindowTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        // The controller is started only after this install, and TearDown removes it only after
        // close(), so the controller and window never run without a main thread installed.
        MainThread::install(&mainThread);
        // Empties the shared log queue of lines left by earlier tests, so the log tab's first row
        // is this controller's start line, as LogLinesReachTheLogTab expects.
        LogQueue::instance().takeAll();
        open();
    }
    void TearDown() override { close(); MainThread::install(nullptr); }
    // Settings live under dir/data. The program path dir/vexlo makes dir the folder beside the
    // program, which is where the lang folder is looked for. processEvents lets the shown window
    // settle before tests read sizes and states.
    void open() {
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
    // Tears the controller down first, which writes config.vex, then drops the window before the
    // controller it was built on. A second call does nothing, because c and w are already null.
    void close() {
        if (c) c->teardown();
        w.reset();
        c.reset();
    }
    // The tray menu is reached through the tray object; every other menu is found by a child
    // search of the window.
    QMenu* menu(const char* name) {
        if (QString(name) == "tray_popup") return w->tray()->menu();
        return w->findChild<QMenu*>(name);
    }
    // Looks one level deep: first the menu's own actions, then the actions of its direct submenus.
    // Returns nullptr when no action has that object name.
    QAction* item(const char* menuName, const char* item) {
        for (QAction* a : menu(menuName)->actions()) {
            if (a->objectName() == item) return a;
            if (a->menu())
                for (QAction* s : a->menu()->actions())
                    if (s->objectName() == item) return s;
        }
        return nullptr;
    }
    // Looks the page up by its prefix and reads the caption at that page's current index, so it
    // follows tabs that were moved or renamed.
    QString tabText(const char* prefix) { return w->tabs()->tabText(w->tabs()->indexOf(w->tabPage(prefix))); }
    // Writes the text into the temp dir and returns the path, which tests hand to
    // applyLanguageFile.
    fs::path writeLanguage(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        test::writeFile(p, text);
        return p;
    }
};

// Sections are named after a control group or menu. The _CAPTION, _hint and _SHORTCUT keys set
// text, tooltip and shortcut, and the case of the key does not matter (CONNBUTTON_CAPTION and
// connbutton_hint both reach connbutton). The file also carries a button width, an unparsable
// shortcut, a '|' in a status hint, status words and tab captions, each checked below.
const char* kDutch =
    "[MainToolbar]\n"
    "CONNBUTTON_CAPTION=Verbinden\n"
    "connbutton_hint=Verbinden/Verbreken\n"
    "NEWVERSIONBUTTON_CAPTION=Versie?\n"
    "MainToolbarButtonWidth=80\n"
    "[threadtree]\n"
    "COLUMN_1=Actie\n"
    "COLUMN_4=Server (NL)\n"
    "[THR_popup]\n"
    "THR_disablethreadmenuitem=Uitschakelen\n"
    "[LOG_popup]\n"
    "LOG_clearmenuitem=Wissen\n"
    "LOG_clearmenuitem_SHORTCUT=Ctrl+Del\n"
    "LOG_copymenuitem_SHORTCUT=not a key\n"
    "[BW_popup]\n"
    "BW_limit0=Geen limiet\n"
    "[tray_popup]\n"
    "tray_showmenuitem=Toon Vexlo\n"
    "[StatusbarHints]\n"
    "1=Huidige|snelheid\n"
    "2=Grafiek\n"
    "[StatusbarWords]\n"
    "Unknown=Onbekend\n"
    "Free=Vrij:\n"
    "[StatusbarWidth]\n"
    "4=150\n"
    "[Tabs]\n"
    "DQTabCaption=Wachtrij\n"
    "LOGTabCaption=Logboek\n";

}  // namespace

// Checks the object names before any language file is loaded, then the built-in English defaults.
TEST_F(MainWindowTest, ControlsCarryTheirLanguageNames) {
    for (const char* name : {"connbutton", "pauseb", "Aboutbutton", "newversionbutton"})
        EXPECT_NE(w->toolbar()->button(name), nullptr) << name;
    EXPECT_NE(w->findChild<QWidget*>("threadtree"), nullptr);
    EXPECT_NE(w->findChild<QWidget*>("logtree"), nullptr);
    for (const char* m : {"THR_popup", "LOG_popup", "BW_popup", "TRBYTES_popup", "SB_popup", "themepopup"})
        EXPECT_NE(w->findChild<QMenu*>(m), nullptr) << m;
    // Every main tab has its page, the later tabs' pages included.
    for (const char* tab : {"DQ", "PAR2", "XPAT", "NZL", "BS", "BNL", "NZBidx", "Yab", "NLSS", "NGS", "LOG", "Explorer", "Aeton", "RSS"})
        EXPECT_NE(w->tabPage(tab), nullptr) << tab;
    // The NL SS page is the search tab itself, with its tree under the language name.
    EXPECT_NE(qobject_cast<NlssTab*>(w->tabPage("NLSS")), nullptr);
    EXPECT_NE(w->tabPage("NLSS")->findChild<QWidget*>("nlsstree"), nullptr);
    // At start, DQ has its English caption and is also the page shown.
    EXPECT_EQ(tabText("DQ"), "Download queue");
    EXPECT_EQ(w->tabs()->currentWidget(), w->tabPage("DQ"));
    EXPECT_EQ(w->toolbar()->button("connbutton")->text(), "Connect");
    EXPECT_EQ(w->toolbar()->button("Searchbutton")->toolTip(), "Global search [CTRL+F]");
}

// Traces kDutch key by key. Anything the file lacks keeps its default.
TEST_F(MainWindowTest, LanguageFileChangesWhatTheWindowShows) {
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString(writeLanguage("nl.vex", kDutch).string())));
    QToolButton* conn = w->toolbar()->button("connbutton");
    EXPECT_EQ(conn->text(), "Verbinden");
    EXPECT_EQ(conn->toolTip(), "Verbinden/Verbreken");
    EXPECT_EQ(w->toolbar()->button("pauseb")->text(), "Pause");  // not in the file
    // MainToolbarButtonWidth=80 sets the toolbar button width in pixels.
    EXPECT_EQ(conn->width(), 80);
    QHeaderView* h = w->connections()->header();
    EXPECT_EQ(h->model()->headerData(1, Qt::Horizontal).toString(), "Actie");
    EXPECT_EQ(h->model()->headerData(4, Qt::Horizontal).toString(), "Server (NL)");
    // There is no COLUMN_0 key, so column 0 keeps its "#" header.
    EXPECT_EQ(h->model()->headerData(0, Qt::Horizontal).toString(), "#");
    EXPECT_EQ(item("THR_popup", "THR_disablethreadmenuitem")->text(), "Uitschakelen");
    EXPECT_EQ(item("LOG_popup", "LOG_clearmenuitem")->text(), "Wissen");
    EXPECT_EQ(item("LOG_popup", "LOG_clearmenuitem")->shortcut(), QKeySequence("Ctrl+Del"));
    EXPECT_TRUE(item("LOG_popup", "LOG_copymenuitem")->shortcut().isEmpty());  // not a shortcut: removed
    EXPECT_EQ(item("tray_popup", "tray_showmenuitem")->text(), "Toon Vexlo");
    // The '|' in "1=Huidige|snelheid" becomes a line break in panel 1's hint.
    EXPECT_EQ(w->statusBarPanels()->panel(1)->toolTip(), "Huidige\nsnelheid");
    EXPECT_EQ(w->statusBarPanels()->graph()->toolTip(), "Grafiek");
    // [StatusbarWidth] 4=150 sets panel 4 to 150 pixels wide.
    EXPECT_EQ(w->statusBarPanels()->panel(4)->width(), 150);
    EXPECT_EQ(tabText("DQ"), "Wachtrij");
    EXPECT_EQ(tabText("LOG"), "Logboek");
    // [Tabs] has no PAR2 key, so that caption stays as it was.
    EXPECT_EQ(tabText("PAR2"), "PAR2");
    // Status words and the "No limit" item reach the panels.
    EXPECT_EQ(w->statusBarPanels()->panelText(0), "Geen limiet");
    EXPECT_EQ(w->statusBarPanels()->panelText(4), "Onbekend");
    // "Free=Vrij:" is followed by a space and the free amount. On failure the message prints the
    // whole panel text.
    EXPECT_TRUE(w->statusBarPanels()->panelText(6).startsWith("Vrij: ")) << w->statusBarPanels()->panelText(6).toStdString();
}

// A second file is laid over the first rather than replacing it.
TEST_F(MainWindowTest, SecondLanguageKeepsTheFirstOnesTextsForKeysItLacks) {
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString(writeLanguage("nl.vex", kDutch).string())));
    // de.vex gives only a pause caption and a copy shortcut. It has no connbutton caption.
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString(
        writeLanguage("de.vex", "[MainToolbar]\nPAUSEB_CAPTION=Anhalten\n[LOG_popup]\nLOG_copymenuitem_SHORTCUT=Ctrl+K\n").string())));
    EXPECT_EQ(w->toolbar()->button("connbutton")->text(), "Verbinden");
    EXPECT_EQ(w->toolbar()->button("pauseb")->text(), "Anhalten");
    // A shortcut removed by the first file cannot come back.
    EXPECT_TRUE(item("LOG_popup", "LOG_copymenuitem")->shortcut().isEmpty());
}

TEST_F(MainWindowTest, LanguageSettingAtStartReadsTheProgramsLangFolder) {
    // The lang folder lies beside the program.
    const fs::path lang = c->languageFolder();
    fs::create_directories(lang);
    test::writeFile(lang / "uitest.vex", "[Tabs]\nLOGTabCaption=Journal\n");
    c->options().Language = "uitest";
    // Loads <Language>.vex from the lang folder. Here that is uitest.vex, which renames the LOG
    // tab to "Journal".
    w->applyLanguageSetting();
    EXPECT_EQ(tabText("LOG"), "Journal");
    fs::remove_all(lang);
    // The folder was removed above, so the name "missing" has no file behind it and is cleared
    // from the settings.
    c->options().Language = "missing";
    w->applyLanguageSetting();
    EXPECT_EQ(c->options().Language, "");
}

// close() runs first so that the next open() starts from files alone. The language must reach
// controls while the window is built, including menus and other tabs' toolbars such as
// BS_clearbutton.
TEST_F(MainWindowTest, LanguageOfTheSettingsReachesTheControlsOfANewWindow) {
    close();
    fs::create_directories(dir / "lang");
    test::writeFile(dir / "lang" / "early.vex",
                    "[THR_popup]\nTHR_addthreadmenuitem=Thread toevoegen\nTHR_disablethreadmenuitem_SHORTCUT=Ctrl+Q\n"
                    "THR_enablethreadmenuitem_SHORTCUT=F7\n"
                    "[BSToolbar]\nBS_CLEARBUTTON_CAPTION=Wis\nBS_CLEARBUTTON_HINT=Resultaten wissen\n");
    fs::create_directories(dir / "data" / "misc");
    // The config names "early" in [UIMisc], so the controller picks up the language from the
    // settings at start.
    test::writeFile(dir / "data" / "misc" / "config.vex", "[UIMisc]\nLanguage=early\n");
    open();
    EXPECT_EQ(c->options().Language, "early");
    EXPECT_EQ(item("THR_popup", "THR_addthreadmenuitem")->text(), "Thread toevoegen");
    EXPECT_TRUE(item("THR_popup", "THR_enablethreadmenuitem")->shortcut().isEmpty());  // had none, gets none
    auto* clear = w->findChild<QAbstractButton*>("BS_clearbutton");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Wis");
    EXPECT_EQ(clear->toolTip(), "Resultaten wissen");
}

// The theme menu and the tree-colour menu report false when the chosen entry is already in use or
// is out of range.
TEST_F(MainWindowTest, ThemeAndTreeSchemeSwitching) {
    EXPECT_FALSE(w->chooseTheme(0));  // the theme in use
    EXPECT_TRUE(w->chooseTheme(5));
    EXPECT_EQ(c->options().Theme, 5);
    EXPECT_EQ(w->styleSheet(), themeStyleSheet(5));
    EXPECT_NE(themeStyleSheet(5), themeStyleSheet(0));
    // Index 8 is refused because the theme menu has 8 entries, 0 to 7 (see
    // ContextMenuReportsChoices in test_toolbar).
    EXPECT_FALSE(w->chooseTheme(8));
    QWidget* log = w->findChild<QWidget*>("logtree");
    // Scheme 0 is in use at start, so choosing it again reports false.
    EXPECT_FALSE(w->chooseTreeScheme(0));
    EXPECT_TRUE(w->chooseTreeScheme(1));
    // Scheme 1, "Black/Silver" in the toolbar menu, gives the log tree and the connection list a
    // black base with text of 192, 192, 192.
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(log->palette().color(QPalette::Text), QColor(192, 192, 192));
    EXPECT_EQ(w->connections()->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_TRUE(w->chooseTreeScheme(2));
    EXPECT_EQ(log->palette().color(QPalette::Text), QColor(Qt::white));
    // Going back to scheme 0 restores the white base.
    EXPECT_TRUE(w->chooseTreeScheme(0));
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(MainWindowTest, StatusBarTextsAndMenus) {
    // MaxSpeed 55 starts with no limit. refresh() pulls the engine's status texts into the panels.
    c->options().MaxSpeed = 55;
    w->refresh();
    EXPECT_EQ(w->statusBarPanels()->panelText(0), "No limit");
    EXPECT_EQ(w->statusBarPanels()->panelText(1), "0.0 kB/s");
    EXPECT_EQ(w->statusBarPanels()->panelText(4), "Unknown");
    EXPECT_TRUE(w->statusBarPanels()->panelText(6).startsWith("Free: "));
    QMenu* bw = w->statusBarPanels()->speedMenu();
    bw->actions()[1]->trigger();  // "90%": level 9 of 55 kB/s is 45 kB/s
    EXPECT_EQ(w->statusBarPanels()->panelText(0), "45 kB/s");
    w->statusBarPanels()->prepareSpeedMenu();
    EXPECT_TRUE(bw->actions()[1]->isChecked());
    EXPECT_FALSE(bw->actions()[0]->isChecked());
    // The engine records the 90% choice as manual level 9.
    EXPECT_EQ(c->engineStatus()->ManualLevel, 9);
    // The tray's limit menu shows the same level.
    w->tray()->prepareMenu();
    // After prepareMenu, the tray's tray_limit1 item is ticked for the same level 9 chosen in the
    // status bar.
    EXPECT_TRUE(item("tray_popup", "tray_limit1")->isChecked());
    // Double clicks change units; Reset shows 0 in the current unit.
    const QString before = w->statusBarPanels()->panelText(3);
    // Changes panel 3's unit, as a double click on it does. The refreshed text must differ from
    // the earlier one.
    c->engineStatus()->cycleQueueBytesMode();
    w->refresh();
    EXPECT_NE(w->statusBarPanels()->panelText(3), before);
    // The first entry of the bytes menu is Reset. Afterwards panel 5 reads zero in MB with two
    // decimals.
    w->statusBarPanels()->bytesMenu()->actions()[0]->trigger();
    EXPECT_EQ(w->statusBarPanels()->panelText(5), "0.00 MB");
}

TEST_F(MainWindowTest, F9AndPanelEightToggleTheConnectionList) {
    ASSERT_FALSE(w->connections()->isHidden());
    w->toggleConnections();
    EXPECT_TRUE(w->connections()->isHidden());
    w->toggleConnections();
    EXPECT_FALSE(w->connections()->isHidden());
}

// askClose is the hook the window calls to ask the question. Returning false refuses the close:
// close() reports false and the controller stays up.
TEST_F(MainWindowTest, CloseQuery) {
    int asked = 0;
    w->askClose = [&] {
        ++asked;
        return false;
    };
    // close() reports false and askClose has run once.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w->closeAccepted());
    EXPECT_FALSE(c->tornDown());
    w->askClose = [&] {
        ++asked;
        return true;
    };
    // This time the answer is yes. Teardown runs after close() returns, so the test pumps events
    // for up to 20 s until tornDown() is set.
    w->close();
    EXPECT_TRUE(w->closeAccepted());
    // A second close while the first runs is refused without asking.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(asked, 2);
    test::waitUntil([&] {
        QApplication::processEvents();
        return c->tornDown();
    }, std::chrono::seconds(20));
    EXPECT_TRUE(c->tornDown());
}

// With Dialogs.Close off, the window accepts the close without calling askClose at all.
TEST_F(MainWindowTest, NoQuestionWhenTheCloseDialogIsOff) {
    c->options().Dialogs.Close = false;
    bool asked = false;
    w->askClose = [&] { return asked = true; };
    w->close();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(w->closeAccepted());
}

// Each step below changes one piece of saved state, and all of them must come back after close()
// and open().
TEST_F(MainWindowTest, GeometryColumnsToolbarAndPanelsSurviveARestart) {
    w->move(40, 30);
    w->resize(900, 640);
    QApplication::processEvents();
    w->connections()->header()->resizeSection(1, 211);
    w->connections()->header()->moveSection(4, 0);  // Server first
    w->connections()->header()->hideSection(2);
    // Hides toolbar item 1 and picks mode 1, icons only.
    w->toolbar()->setButtonShown(1, false);
    w->applyToolbarMode(1);
    w->toggleConnections();
    // close() writes config.vex. The raw text is searched for the position and width keys before
    // the reopen.
    close();
    const std::string saved = test::readFile(dir / "data" / "misc" / "config.vex");
    EXPECT_NE(saved.find("Left=40"), std::string::npos);
    EXPECT_NE(saved.find("Width=900"), std::string::npos);

    // A new controller and window read the same config.vex back.
    open();
    EXPECT_EQ(w->pos(), QPoint(40, 30));
    EXPECT_EQ(w->size(), QSize(900, 640));
    QHeaderView* h = w->connections()->header();
    EXPECT_EQ(h->sectionSize(1), 211);
    EXPECT_EQ(h->visualIndex(4), 0);
    EXPECT_TRUE(h->isSectionHidden(2));
    EXPECT_FALSE(w->toolbar()->itemVisible(1));
    EXPECT_EQ(w->toolbar()->mode(), 1);
    EXPECT_TRUE(w->connections()->isHidden());
}

TEST_F(MainWindowTest, LogLinesReachTheLogTab) {
    // The start line, drained before the window existed, is there too.
    EXPECT_NE(w->logTab()->model()->index(0, 0).data().toString().indexOf("] started."), -1)
        << w->logTab()->model()->index(0, 0).data().toString().toStdString();
    // logMsg only queues the line. Updatelog moves queued lines into the tab, so the search must
    // run after it.
    logMsg(LogTag::Main, "hello window");
    c->logFacility().Updatelog();
    QAbstractItemModel* m = w->logTab()->model();
    bool found = false;
    for (int r = 0; r < m->rowCount(); ++r) found = found || m->index(r, 0).data().toString().endsWith("hello window");
    EXPECT_TRUE(found);
}

TEST_F(MainWindowTest, TabOrderVisibilityAndTheFirstTabShown) {
    close();
    // The window wrote the tab order at the close; a user edits it to Log first and no queue tab.
    const fs::path cfg = dir / "data" / "misc" / "config.vex";
    std::string text = test::readFile(cfg);
    // Each edit must find its text, so a key renamed in the saved file fails the test instead of
    // leaving the file unchanged.
    for (auto [from, to] : {std::pair<std::string, std::string>{"LOGTabindex=10", "LOGTabindex=0"},
                            {"DQTabVisible=1", "DQTabVisible=0"}}) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    test::writeFile(cfg, text);
    // The controller and window are built by hand here and the window is never shown. The tab
    // state is read right after construction.
    ProgramOptions o;
    o.dataDir = (dir / "data").string();
    c = std::make_unique<AppController>(dir / "vexlo", o);
    ASSERT_TRUE(c->start());
    w = std::make_unique<MainWindow>(*c);
    EXPECT_FALSE(w->tabs()->isTabVisible(w->tabs()->indexOf(w->tabPage("DQ"))));
    EXPECT_EQ(w->tabs()->currentWidget(), w->tabPage("LOG"));
    // LOGTabindex=0 puts LOG ahead of PAR2 in the tab bar.
    EXPECT_LT(w->tabs()->indexOf(w->tabPage("LOG")), w->tabs()->indexOf(w->tabPage("PAR2")));
}

// Shows the engine's info in the caption once the controller is connected and a speed has been
// published.
TEST_F(MainWindowTest, CaptionAndTrayHintFollowTheEngine) {
    c->options().ShowInfoInApplicationsCaption = true;
    c->setConnected(true);
    c->engineStatus()->publishSpeed(512.0, 0);
    w->refresh();
    // The title is exactly the engine's Caption string, which holds the speed published above:
    // 512.0 kB/s.
    EXPECT_EQ(w->windowTitle().toStdString(), c->engineStatus()->Caption);
    EXPECT_NE(w->windowTitle().indexOf(" - 512.0 kB/s - "), -1) << w->windowTitle().toStdString();
    // The tray hint has three lines.
    EXPECT_EQ(w->tray()->toolTip().count('\n'), 2);
    EXPECT_EQ(w->tray()->speedIndex(), c->engineStatus()->trayIcon());
    c->setConnected(false);
}

// Controller state drives the toolbar's checked buttons, and clicks on those buttons change the
// controller state.
TEST_F(MainWindowTest, ButtonsFollowTheController) {
    // The scheduler applies this hour's entry ("no limit": connect, unpause) at once.
    c->setScheduler(true);
    EXPECT_TRUE(w->toolbar()->button("connbutton")->isChecked());
    c->setPaused(true);
    EXPECT_TRUE(w->toolbar()->button("pauseb")->isChecked());
    EXPECT_TRUE(w->toolbar()->button("schedulerbutton")->isChecked());
    // Clicking the checked pause button unpauses the controller.
    w->toolbar()->button("pauseb")->click();
    EXPECT_FALSE(c->paused());
    w->toolbar()->button("Shutdownbutton")->click();
    EXPECT_TRUE(c->shutdownArmed());
    // The scheduler is switched off again before TearDown.
    c->setScheduler(false);
}

TEST_F(MainWindowTest, TabToolbarControlsOfAnyTabTakeTheirTexts) {
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString(
        writeLanguage("x.vex", "[XpatToolbar]\nXPAT_CLEARBUTTON_CAPTION=Wissen\nxpat_clearbutton_hint=Lijst wissen\n"
                               "[ExpToolbar]\nEXP_BACKBUTTON_HINT=Terug\nexp_foldersbutton_CAPTION=Mappen\n"
                               "[DownloadqueueToolbar]\nDQ_MOVETOTOPBUTTON_HINT=Bovenaan\n").string())));
    auto* clear = w->findChild<QAbstractButton*>("XPAT_clearbutton");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Wissen");
    EXPECT_EQ(clear->toolTip(), "Lijst wissen");
    EXPECT_EQ(w->findChild<QToolButton*>("exp_backbutton")->toolTip(), "Terug");
    EXPECT_EQ(w->findChild<QToolButton*>("exp_backbutton")->text(), "Back");  // no caption in the file
    EXPECT_EQ(w->findChild<QToolButton*>("exp_foldersbutton")->text(), "Mappen");
    // The queue toolbar's buttons are actions.
    auto* top = w->findChild<QAction*>("DQ_movetotopbutton");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->toolTip(), "Bovenaan");
    // The file gives this action only a hint, so its caption keeps the English default.
    EXPECT_EQ(top->text(), "Move to top");
}

// Command-line switches, and a second start through OneInstance, reach the window after the event
// loop runs.
TEST_F(MainWindowTest, MinimizeSwitchesAndASecondStartBringTheWindowBack) {
    c->processCommandLine({"-minimize"});
    QApplication::processEvents();
    EXPECT_TRUE(w->isMinimized());
    c->OneInstance("/usr/bin/vexlo");  // a second start without arguments
    QApplication::processEvents();
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->isVisible());
    // Without a system tray "-tray" minimises instead.
    c->processCommandLine({"-TRAY"});
    QApplication::processEvents();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) EXPECT_TRUE(w->isMinimized());
}
