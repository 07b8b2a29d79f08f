// What the window takes from the settings at start and from the setup dialog's
// OK: start-up log lines with their colours, tab images and heights, focus
// following the mouse over the lists, the RSS drop-down length, the outside
// addresses of Site, Forum, About and the version check, the Version?
// button held down while its request runs, and the player chooser.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "HttpFixture.h"
#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "app/VersionCheck.h"
#include "config/Options.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/setup/SetupDialog.h"
#include "ui/setup/SetupPages.h"
#include "ui/window/LogTab.h"
#include "ui/window/LogModel.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// `app` is declared first so the QApplication exists before any other member. TearDown clears `c`
// and `w` in its own order rather than relying on member destruction.
struct WindowSettings : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        MainThread::install(&mainThread);
        // Lines left in the log queue by earlier tests are dropped, so the log tab shows only this
        // test's start-up.
        LogQueue::instance().takeAll();
    }
    void TearDown() override {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Starts controller and window over a settings file with these lines.
    void open(const std::string& config = {}) {
        // The misc folder always exists; a settings file is written only when lines are given, so
        // open() with no argument runs on defaults.
        fs::create_directories(dir / "data" / "misc");
        if (!config.empty()) test::writeFile(dir / "data" / "misc" / "config.vex", config);
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
    QToolButton* button(const char* name) { return w->toolbar()->button(name); }
    // A name the toolbar does not have reads as not shown.
    bool shown(const char* name) {
        for (int i = 0; i < w->toolbar()->itemCount(); ++i)
            if (w->toolbar()->itemName(i) == QLatin1String(name)) return w->toolbar()->itemVisible(i);
        return false;
    }
    // Opens the setup dialog, lets `change` set its controls, presses OK.
    void setupOk(const std::function<void(SetupDialog&)>& change) {
        auto* d = new SetupDialog(*c, *w);
        d->show();
        QApplication::processEvents();
        change(*d);
        // Settings are applied only through the OK button, so each call checks the apply path and
        // not just the dialog's controls.
        QTest::mouseClick(d->findChild<QPushButton*>("setupok"), Qt::LeftButton);
        QApplication::processEvents();
    }
    template <class W>
    static W* child(QWidget* root, const char* name) {
        W* found = root->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

}  // namespace

TEST_F(WindowSettings, StartLinesReachTheLogTabWithTheirColoursWithoutALogFile) {
    // The PAR2 tool path points at a file that does not exist, which produces the error line the
    // test looks for, while LogToFile=0 keeps the file buffer empty.
    open("[Log]\nLogToFile=0\n[PAR2]\nPAR2cmdpath=" + (dir / "no-such-par2").string() + "\n");
    LogModel* log = w->logTab()->model();
    int started = -1, error = -1;
    for (int r = 0; r < log->rowCount(); ++r) {
        const QString line = log->index(r, 0).data().toString();
        if (line.contains("started.")) started = r;
        if (line.contains("par2.exe could not be deployed")) error = r;
    }
    ASSERT_GE(started, 0) << "no start line in the log tab";
    ASSERT_GE(error, 0) << "no PAR2 tool line in the log tab";
    // The start line is expected in blue (0,0,255) and the PAR2 error in red (255,0,0).
    EXPECT_EQ(log->index(started, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(log->index(error, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_TRUE(c->logFacility().fileBuffer().empty());
}

TEST_F(WindowSettings, TabImagesAndHeightsFollowTheSettingsAndSetupOk) {
    open("[Tabs]\nShowimages=0\nSmallimages=0\n");
    QTabWidget* tabs = w->tabs();
    auto iconsShown = [&] {
        int n = 0;
        for (int i = 0; i < tabs->count(); ++i) n += tabs->tabIcon(i).isNull() ? 0 : 1;
        return n;
    };
    EXPECT_EQ(iconsShown(), 0);
    // The tab bar height with images off, measured before any change, serves as the baseline for
    // every case.
    const int plain = tabs->tabBar()->sizeHint().height();

    struct Case {
        bool images, small;
        int icons, iconSize;
        bool taller;
    };
    // The cases run in order, each applied on top of the previous one: large images make the bar
    // at least 8 px taller with 24 px icons, small images keep the plain height with 16 px icons,
    // and turning images off removes every icon.
    for (const Case& k : {Case{true, false, tabs->count(), 24, true}, Case{true, true, tabs->count(), 16, false},
                          Case{false, false, 0, 24, false}}) {
        setupOk([&](SetupDialog& d) {
            child<QCheckBox>(&d, "Showimages")->setChecked(k.images);
            child<QCheckBox>(&d, "Smallimages")->setChecked(k.small);
        });
        SCOPED_TRACE(std::string("images ") + (k.images ? "on" : "off") + ", small " + (k.small ? "on" : "off"));
        EXPECT_EQ(c->options().Showimages, k.images);
        EXPECT_EQ(iconsShown(), k.icons);
        EXPECT_EQ(tabs->iconSize().height(), k.iconSize);
        const int height = tabs->tabBar()->sizeHint().height();
        if (k.taller) EXPECT_GE(height, plain + 8);
        else EXPECT_EQ(height, plain);
    }
}

TEST_F(WindowSettings, AutofocusGivesAListTheFocusWhenTheMouseEntersIt) {
    open();
    auto* view = w->findChild<QAbstractItemView*>("downtree");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    QWidget* filter = w->findChild<QWidget*>("downtoolfilteredit");
    // The filter box takes the focus first, so a move of focus to the list can only come from the
    // enter event sent to the list's viewport.
    auto enter = [&] {
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) ADD_FAILURE() << "the window does not become active";
        filter->setFocus();
        if (QApplication::focusWidget() != filter) ADD_FAILURE() << "the filter box cannot take the focus";
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), view->viewport()->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(view->viewport(), &e);
        return QApplication::focusWidget() == view;
    };
    // With the setting off the focus stays on the filter; it moves only while Autofocus is on, and
    // stops again once the setting is unchecked.
    EXPECT_FALSE(enter());  // off by default
    setupOk([&](SetupDialog& d) { child<QCheckBox>(&d, "Autofocus")->setChecked(true); });
    EXPECT_TRUE(c->options().Autofocus);
    EXPECT_TRUE(enter());
    setupOk([&](SetupDialog& d) { child<QCheckBox>(&d, "Autofocus")->setChecked(false); });
    EXPECT_FALSE(enter());
}

TEST_F(WindowSettings, RssDropDownLengthIsAppliedOnOk) {
    open();
    auto* url = child<QComboBox>(w.get(), "RSSurl_combo");
    // The drop-down shows 10 items at start, and the setup value 4 both reaches the options and
    // changes that length.
    EXPECT_EQ(url->maxVisibleItems(), 10);
    setupOk([&](SetupDialog& d) { child<QLineEdit>(&d, "RSSsearchvisiblet")->setText("4"); });
    EXPECT_EQ(c->options().RSSsearchvisiblet, 4);
    EXPECT_EQ(url->maxVisibleItems(), 4);
}

TEST_F(WindowSettings, WithoutAddressesSiteForumAndVersionAreHiddenAndNoCheckRuns) {
    // Version=1 asks for a start-up check, but without a VersionUrl no check runs and the Version?
    // button is hidden.
    open("[Startup]\nVersion=1\n");
    c->deferredStart();
    EXPECT_FALSE(shown("homepagebutton"));
    EXPECT_FALSE(shown("forumbutton"));
    EXPECT_FALSE(shown("newversionbutton"));
    EXPECT_TRUE(shown("notesbutton"));
    EXPECT_FALSE(c->versionCheckRunning());
    EXPECT_EQ(button("newversionbutton")->text(), "Version?");
    // The Toolbuttons menu does not offer them either, and the stored mask keeps them wanted.
    w->toolbar()->prepareContextMenu();
    QMenu* buttons = nullptr;
    for (QAction* a : w->toolbar()->contextMenu()->actions())
        if (a->objectName() == "TB_toolbuttonsmenuitem") buttons = a->menu();
    ASSERT_NE(buttons, nullptr);
    EXPECT_FALSE(buttons->actions().isEmpty());
    for (QAction* a : buttons->actions()) EXPECT_NE(a->text(), "Site");
    // Stored after hiding, the button mask still holds a '1' for every toolbar item, so the hidden
    // buttons stay wanted for when an address is set.
    w->storeSettings();
    EXPECT_EQ(c->options().MainToolbarButtons, std::string(static_cast<std::size_t>(w->toolbar()->itemCount()), '1'));
}

TEST_F(WindowSettings, AddressesFromTheSettingsShowTheButtons) {
    open("[Services]\nHomepageUrl=https://example.org/vexlo\nForumUrl=https://example.org/forum\n"
         "VersionUrl=http://127.0.0.1:1/version\n");
    EXPECT_TRUE(shown("homepagebutton"));
    EXPECT_TRUE(shown("forumbutton"));
    EXPECT_TRUE(shown("newversionbutton"));
}

TEST_F(WindowSettings, VersionButtonStaysDownWhileItsRequestRuns) {
    int asked = 0;
    bool stall = true;
    test::HttpFixture page([&](const test::FixtureRequest&) {
        ++asked;
        test::FixtureReply r;
        // While `stall` is set, the fixture holds the reply open, so the request stays running for
        // the rest of the test.
        r.stall = stall;
        r.body = QByteArray::fromStdString(versionText(kProgramVersion));
        return r;
    });
    // The start-up check shows the button pressed.
    open("[Startup]\nVersion=1\n[Services]\nVersionUrl=" + page.root().toStdString() + "/version.txt\n");
    c->deferredStart();
    ASSERT_TRUE(test::spinUntil([&] { return asked == 1; }, 5s));
    QToolButton* b = button("newversionbutton");
    EXPECT_TRUE(b->isChecked());
    // A second press while it runs does nothing: still down, no second request.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->isChecked());
    QTest::qWait(200);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(c->versionCheckRunning());
}

TEST_F(WindowSettings, VersionAnswerReleasesTheButtonWithTheLanguagesCaption) {
    int asked = 0;
    test::HttpFixture page([&](const test::FixtureRequest&) {
        ++asked;
        test::FixtureReply r;
        r.body = QByteArray::fromStdString(versionText(kProgramVersion));
        return r;
    });
    // Without [Startup] Version no check runs at start; the first click makes the only request.
    open("[Services]\nVersionUrl=" + page.root().toStdString() + "/version.txt\n");
    fs::create_directories(c->languageFolder());
    // The language file maps the Current caption to "Actueel", which the button should carry once
    // the answer releases it.
    test::writeFile(c->languageFolder() / "nl.vex", "[Misc]\nCurrent=Actueel\n");
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString((c->languageFolder() / "nl.vex").string())));
    QToolButton* b = button("newversionbutton");
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->isChecked());
    QTest::mouseClick(b, Qt::LeftButton);  // before the answer: nothing
    EXPECT_TRUE(b->isChecked());
    ASSERT_TRUE(test::spinUntil([&] { return !b->isChecked(); }, 5s));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(b->text(), "Actueel");
}

TEST_F(WindowSettings, PlayerChooserOffersProgramsThenAllFiles) {
    open();
    fs::create_directories(dir / "players");
    test::writeFile(dir / "players" / "player", "#!/bin/sh\n");
    fs::permissions(dir / "players" / "player", fs::perms::owner_all);
    auto* d = new SetupDialog(*c, *w);
    d->show();
    d->selectPage(SetupPage::NzbPlay);
    child<QLineEdit>(d, "PathToPlayerExe")->setText(QString::fromStdString((dir / "players" / "player").string()));
    QStringList filters;
    bool executablesFirst = false, allFilesAfter = false;
    // The zero-delay timer fires inside the modal file dialog's own event loop, after the chooser
    // is open. It reads the filters, presses Down in the type box to pick the second filter, then
    // rejects the dialog so the click below returns.
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return;
        filters = chooser->nameFilters();
        executablesFirst = chooser->filter().testFlag(QDir::Executable);
        // The user picks the second file type in the dialog's own box.
        if (auto* types = chooser->findChild<QComboBox*>("fileTypeCombo")) {
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);
        }
        allFilesAfter = !chooser->filter().testFlag(QDir::Executable);
        chooser->reject();
    });
    QTest::mouseClick(child<QToolButton>(d, "PathToPlayerExe_choose"), Qt::LeftButton);
    // Programs come first and filter on executables; the second entry, All files, drops that
    // filter.
    EXPECT_EQ(filters, QStringList({"Programs (*)", "All files (*)"}));
    EXPECT_TRUE(executablesFirst);
    EXPECT_TRUE(allFilesAfter);
    d->close();
}
