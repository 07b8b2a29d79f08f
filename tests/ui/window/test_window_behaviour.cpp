// The real window's smaller promises: the Notes window over the main window,
// the PAR2 tab's Delete key from the selection, the Newsgroups tab's row menu
// and double click, the XPAT name prompt, failed searches that say why, a new
// MaxSpeed reaching the active limit, and desktop notifications on a session bus.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "engine/EngineStatus.h"
#include "engine/SearchLists.h"
#include "postproc/Par2View.h"
#include "queue/Queue.h"
#include "search/server/ServerSearch.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/auxiliary/NotesWindow.h"
#include "postproc/Par2Thread.h"
#include "ui/par2/Par2Model.h"
#include "ui/par2/Par2Tab.h"
#include "ui/search/GroupsTab.h"
#include "search/sites/SiteSearch.h"
#include "ui/search/SiteTab.h"
#include "ui/search/XpatModel.h"
#include "ui/search/XpatTab.h"
#include "ui/setup/SetupDialog.h"
#include "ui/window/MainStatusBar.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Built like the main window fixture, except that the close question is turned off and downloads
// go into the temp dir.
struct WindowBehaviourTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        // With Dialogs.Close off, teardown and window closes never call askClose.
        c->options().Dialogs.Close = false;
        c->options().DownloadDir = (dir / "dl").string();
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Switches the tab and processes events so the page is laid out before rows are clicked.
    void showTab(const char* prefix) {
        w->tabs()->setCurrentWidget(w->tabPage(QLatin1String(prefix)));
        QApplication::processEvents();
    }
    // Appends lines of the form "name 50 1 y" under groupLock. The inner block releases the lock
    // before groupsFetched() turns the lines into the Newsgroups list.
    void fillGroups(const std::vector<std::string>& names) {
        ServerSearch& s = *c->serverSearch();
        {
            std::lock_guard lock(s.lists().groupLock);
            for (const auto& n : names) s.lists().groupLines.push_back(n + " 50 1 y");
        }
        s.groupsFetched();
    }
};

// Rejects each modal dialog that opens while it lives and keeps its class name.
struct DialogWatch {
    // Polls every 20 ms. A modal dialog runs its own event loop, so this timer keeps firing while
    // the tested code waits on the dialog.
    QTimer poll;
    std::vector<std::string> seen;
    DialogWatch() {
        QObject::connect(&poll, &QTimer::timeout, &poll, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen.push_back(d->metaObject()->className());
                d->reject();
            }
        });
        poll.start(20);
    }
};

TEST_F(WindowBehaviourTest, NotesOpensCentredOnTheMainWindow) {
    w->setGeometry(300, 200, 1200, 760);
    QApplication::processEvents();
    QRect notes;
    // The click returns only once the Notes dialog has closed, so this timer records the dialog's
    // frame and rejects it while it is open. The two centres may differ by at most 40 px each way.
    QTimer::singleShot(200, [&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NotesWindow*>(t); n && n->isVisible()) {
                notes = n->frameGeometry();
                n->reject();
            }
    });
    QTest::mouseClick(w->toolbar()->button("notesbutton"), Qt::LeftButton);
    ASSERT_FALSE(notes.isNull());
    const QPoint off = notes.center() - w->frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), 40) << notes.x() << "," << notes.y();
    EXPECT_LE(std::abs(off.y()), 40) << notes.x() << "," << notes.y();
}

TEST_F(WindowBehaviourTest, NewsgroupsRowMenuAndDoubleClickSearchAGroupOnTheXpatTab) {
    fillGroups({"alt.binaries.one", "alt.binaries.two", "alt.binaries.three"});
    showTab("NGS");
    auto* groups = w->findChild<GroupsTab*>();
    ASSERT_NE(groups, nullptr);
    QTreeView& tree = groups->tree();
    ASSERT_EQ(tree.model()->rowCount(), 3);
    // Right click on the second row: the menu offers search and favourites.
    const QRect r = tree.visualRect(tree.model()->index(1, 0));
    // A context-menu event at the row centre, with its global position mapped from the viewport,
    // reaches the tree as a right click would.
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), tree.viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(tree.viewport(), &e);
    QApplication::processEvents();
    QMenu* menu = groups->findChild<QMenu*>("NG_popup");
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QAction* add = menu->findChild<QAction*>("NG_addfavourite");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    // The row is not a favourite yet, so only adding is enabled.
    EXPECT_FALSE(menu->findChild<QAction*>("NG_removefavourite")->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
    menu->hide();
    QApplication::processEvents();
    auto* favourites = w->findChild<QTreeWidget*>("favtree");
    ASSERT_NE(favourites, nullptr);
    // Exactly one favourite results, and it is the right-clicked row: alt.binaries.two.
    ASSERT_EQ(favourites->topLevelItemCount(), 1);
    EXPECT_EQ(favourites->topLevelItem(0)->text(0), "alt.binaries.two");
    EXPECT_TRUE(w->tabs()->currentWidget() == w->tabPage("NGS"));

    // A double click on the third row: it becomes the group searched, on the Xpat tab.
    const QRect third = tree.visualRect(tree.model()->index(2, 0));
    // As the window system delivers it: a click, then the double click.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, third.center());
    QApplication::processEvents();
    EXPECT_TRUE(w->tabs()->currentWidget() == w->tabPage("XPAT"));
    EXPECT_EQ(c->serverSearch()->groups().searchGroup(), "alt.binaries.three");
    // The double click adds the group as a second favourite and ticks only that one, unticking the
    // first.
    ASSERT_EQ(favourites->topLevelItemCount(), 2);
    EXPECT_EQ(favourites->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(favourites->topLevelItem(1)->checkState(0), Qt::Checked);
    // The search then asks for that group.
    auto* pattern = w->findChild<QComboBox*>("XPAT_searchcombo");
    pattern->setEditText("holiday");
    QTest::mouseClick(w->findChild<QPushButton*>("XPAT_searchbutton"), Qt::LeftButton);
    // Exactly one request is sent, and its field 1 is the group that was chosen.
    ASSERT_EQ(c->serverSearch()->lists().requests().size(), 1u);
    EXPECT_EQ(c->serverSearch()->lists().requests()[0][1], "alt.binaries.three");
}

TEST_F(WindowBehaviourTest, XpatAddToQueueAsksForTheNameWhenPromptForNameIsOn) {
    ServerSearch& s = *c->serverSearch();
    s.lists().addResults({"1\tholiday.rar (1/1)\tme <me@x>\tTue, 25 Sep 2007 10:00:00 GMT\t<id1@x>\t\t3000\t1"}, "alt.test");
    s.updatexpatlist();
    showTab("XPAT");
    auto* xpat = w->findChild<XpatTab*>();
    ASSERT_EQ(xpat->model().rowCount(), 1);
    // Selects the single row, so addToQueue has something to act on.
    xpat->tree().selectionModel()->select(xpat->model().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    c->options().PromptForName = true;
    DialogWatch watch;
    // With PromptForName on, addToQueue opens a PromptDialog. The watcher rejects it, and a
    // rejected prompt queues nothing.
    xpat->addToQueue(0);
    EXPECT_EQ(watch.seen, std::vector<std::string>{"vexlo::PromptDialog"});
    EXPECT_EQ(c->queue().collectionCount(), 0u);
    c->options().PromptForName = false;
    // With the prompt off, the same call queues one collection.
    xpat->addToQueue(0);
    EXPECT_EQ(c->queue().collectionCount(), 1u);
}

TEST_F(WindowBehaviourTest, AFailedSiteSearchKeepsItsTextAndShowsTheReason) {
    // Nothing listens on this port, so the search's connection is refused.
    const int port = test::freeLoopbackPort();
    // The sites' addresses are read when the tabs are made.
    w.reset();
    c->options().Services.BinsearchRoot = "http://127.0.0.1:" + std::to_string(port);
    w = std::make_unique<MainWindow>(*c);
    w->show();
    showTab("BS");
    SiteTab* bs = nullptr;
    for (SiteTab* t : w->findChildren<SiteTab*>())
        if (t->search().kind() == SiteKind::Binsearch) bs = t;
    ASSERT_NE(bs, nullptr);
    // Drops the lines logged so far, so the scan below sees only lines from this search.
    LogQueue::instance().takeAll();
    bs->findChild<QComboBox*>("BS_searchcombo")->setEditText("holiday");
    QTest::mouseClick(bs->findChild<QPushButton*>("BS_searchbutton"), Qt::LeftButton);
    auto* status = bs->findChild<QLabel*>("BS_statuslabel");
    // Waits up to 15 s for the label's fixed text. The tooltip carries the system's reason.
    ASSERT_TRUE(test::spinUntil([&] { return status->text() == "Error during transfer"; }, 15s)) << status->text().toStdString();
    EXPECT_TRUE(status->toolTip().contains("refused", Qt::CaseInsensitive)) << status->toolTip().toStdString();
    bool logged = false;
    for (const TLognode& n : LogQueue::instance().takeAll())
        if (n.level == LogError && n.text.find("binsearch: Connection refused (http://127.0.0.1:" + std::to_string(port)) != std::string::npos)
            logged = true;
    EXPECT_TRUE(logged);
}

TEST_F(WindowBehaviourTest, AFailedXpatSearchSaysWhyOnItsTab) {
    showTab("XPAT");
    ServerSearch& s = *c->serverSearch();
    Tservers server;
    server.ServerName = "home";
    server.ServerAddress = "news.example";
    // What a worker leaves when the server refused the group: the failure, then the end of the search.
    s.lists().searchFailure = "XPAT 411 no such news group: alt.nothing [home, news.example:119]";
    s.lists().searchFinished = true;
    s.lists().setSearchRunning(true);
    // The dispatcher ends a finished search without hits (as a worker's next ask does).
    s.lists().setSearchRunning(false);
    QApplication::processEvents();
    auto* label = w->findChild<QLabel*>("XPAT_statuslabel");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("no such news group")) << label->text().toStdString();
    EXPECT_TRUE(label->toolTip().contains("news.example:119"));
    // A new search clears it.
    s.groups();
    fillGroups({"alt.test"});
    // Makes alt.test the group searched, so the search button has a group to ask for.
    w->findChild<GroupsTab*>()->searchGroup(0);
    w->findChild<QComboBox*>("XPAT_searchcombo")->setEditText("x");
    QTest::mouseClick(w->findChild<QPushButton*>("XPAT_searchbutton"), Qt::LeftButton);
    // Starting the new search empties the status label.
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(WindowBehaviourTest, ANewMaxSpeedReachesTheActiveLimitAtOnce) {
    EngineStatus* s = c->engineStatus();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(c->options().MaxSpeed, 55);  // the default of the settings
    // 50 % from the status bar's speed menu.
    QMenu* speed = w->statusBarPanels()->speedMenu();
    QAction* half = nullptr;
    for (QAction* a : speed->actions())
        if (a->text() == "50%") half = a;
    ASSERT_NE(half, nullptr);
    half->trigger();
    // MaxSpeed 55 gives 55 / 10 = 5 kB/s per step, rounded down. Level 5 is then 25 kB/s, which is
    // 5 * 5 * 1024 bytes.
    EXPECT_EQ(s->CurrentLimit, 5 * 5 * 1024);
    // Setup: a line of 2000 kB/s.
    QTest::mouseClick(w->toolbar()->button("setupbutton"), Qt::LeftButton);
    auto* d = w->findChild<SetupDialog*>();
    ASSERT_NE(d, nullptr);
    d->selectPage(SetupPage::Connection);
    auto* max = d->findChild<QLineEdit*>("MaxSpeed");
    ASSERT_NE(max, nullptr);
    max->selectAll();
    QTest::keyClicks(max, "2000");
    // OK keeps level 5 but rescales it: 2000 / 10 = 200 kB/s per step, so level 5 is 1000 kB/s.
    // That value reaches CurrentLimit and the limit panel at once.
    QTest::mouseClick(d->findChild<QPushButton*>("setupok"), Qt::LeftButton);
    EXPECT_EQ(s->LimitLevel, 5);
    EXPECT_EQ(s->CurrentLimit, 5 * 200 * 1024);
    EXPECT_EQ(s->LimitPanel, "1000 kB/s");
}

// The menu opened once with nothing selected must not leave Delete off.
TEST_F(WindowBehaviourTest, Par2DeleteKeyWorksAfterTheMenuOpenedWithNoSelection) {
    // The par2 program must be present, both to build the set and for the PAR2 thread.
    ASSERT_TRUE(test::haveProgram("par2")) << "par2 is needed for this test";
    const fs::path set = dir / "set";
    fs::create_directories(set);
    test::writeFile(set / "a.bin", test::randomBytes(40000, 3));
    // par2 options: block size 4096, 4 recovery blocks, 1 recovery file, over a 40000-byte file.
    ASSERT_TRUE(test::par2Create(set, "-s4096 -c4 -n1", "a.bin"));
    showTab("PAR2");
    auto* tab = w->findChild<Par2Tab*>();
    ASSERT_NE(tab, nullptr);
    tab->importFiles({QString::fromStdString((set / "set.par2").string())});
    // Waits up to 20 s for the PAR2 thread to go idle with the imported set listed. Then the model
    // is refreshed so the tree shows the set.
    ASSERT_TRUE(test::spinUntil([&] { return c->par2Thread()->Idle() && !c->par2View()->sets().empty(); }, 20s));
    tab->model()->refresh();
    QApplication::processEvents();
    QTreeView* tree = tab->tree();
    // Right click below the rows: nothing selected.
    const QPoint empty(10, tree->viewport()->height() - 5);
    QContextMenuEvent e(QContextMenuEvent::Mouse, empty, tree->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(tree->viewport(), &e);
    QApplication::processEvents();
    auto* menu = tab->findChild<QMenu*>("PAR2_popup");
    ASSERT_TRUE(menu && menu->isVisible());
    menu->hide();
    // Click the set, press Delete.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tab->model()->index(0, 0)).center());
    // Delete on the tree must still remove the set after the earlier menu. The wait checks that
    // the view's list of sets empties.
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_TRUE(test::spinUntil([&] { return c->par2View()->sets().empty(); }, 20s));
}

}  // namespace
