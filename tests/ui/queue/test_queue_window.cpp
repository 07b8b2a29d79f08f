// The download queue tab inside the real main window, driven with mouse and
// keys: a selection of one level only and Delete on it, every command on the
// toolbar in sight, the hint of an empty queue, and the column menu, caps and
// first widths of the list views.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// Each test builds its own controller and main window with open(). TearDown always calls close(),
// so a test that closes and reopens still leaves nothing behind.
struct QueueWindowTest : ::testing::Test {
    // Taken first among the members, so the QApplication exists before open() makes any widget.
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    // Appended to each file Id so every file made here gets a distinct Id: the first is 24 'a'
    // followed by 10000000, the next ends in 10000001, and so on.
    int serial = 0;

    void SetUp() override {
        // Installed before any controller exists. TearDown removes it only after close(), so
        // teardown work can still reach it.
        MainThread::install(&mainThread);
        // Drains and discards any log entries already queued, so log checks start from an empty
        // queue.
        LogQueue::instance().takeAll();
    }
    void TearDown() override {
        // close() runs before the main-thread handle is removed.
        close();
        MainThread::install(nullptr);
    }
    void open() {
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        // The data directory lies inside the temp dir. Reopening in the same test finds the column
        // layout stored by the previous close.
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        // Both are switched off before the window exists. The tests below press Delete and expect
        // the removal at once.
        c->options().Dialogs.Delete = false;
        c->options().Dialogs.Close = false;
        w = std::make_unique<MainWindow>(*c);
        // The toolbar and Subject-width checks measure against this size. Changing it can move
        // those expectations.
        w->resize(1180, 720);
        w->show();
        // Lets show and layout finish before any test reads geometry or hints.
        QApplication::processEvents();
    }
    void close() {
        // Teardown runs only when a controller exists. The window, built from *c, is destroyed
        // before that controller.
        if (c) c->teardown();
        w.reset();
        c.reset();
    }
    // Both helpers dereference without a null check, so call them only after open().
    QueueTab* tab() { return w->findChild<QueueTab*>(); }
    QueueTreeView* view() { return tab()->view(); }
    // Adds a collection with one queued, single-segment, 1000-byte file per name, and registers
    // each file in Queuelist by its key. The collection's TotalBytes and RemainingBytes and the
    // queue's QueueRemainingBytes grow by hand, 1000 per file. Three names add 3000 to each.
    QueueEntry* collection(const std::string& name, const std::vector<std::string>& files) {
        Queue& q = c->queue();
        auto e = std::make_unique<QueueEntry>();
        e->Name = name;
        e->DownloadFolder = (dir / "downloads" / name).string();
        QueueEntry* raw = q.insertCollection(std::move(e));
        for (const auto& n : files) {
            auto f = std::make_unique<QueueEntry>();
            f->Name = n;
            f->Status = FileQueued;
            f->initSegments(1);
            f->MessageIds.set(0, n + "@x");
            f->SegmentStates[0] = SegWaiting;
            f->SegmentSizes[0] = 1000;
            f->SegmentsPresent = 1;
            f->FileBytes = 1000;
            // The key is built from the file name and the number 1, so two files with the same
            // name in one test would share a key.
            f->Key = fileKey(n, 1);
            f->Id = std::string(24, 'a') + std::to_string(10000000 + serial++);
            f->updatePartsText();
            QueueEntry* fr = q.insertFile(raw, std::move(f));
            fr->updateSizeText();
            q.Queuelist.addEntry(fr->Key, fr);
            raw->TotalBytes += 1000;
            raw->RemainingBytes += 1000;
            q.QueueRemainingBytes += 1000;
        }
        // Sizes and the collection row are refreshed once, after all files are in.
        raw->updateSizeText();
        RefreshCollection(*raw);
        return raw;
    }
    // Scrolls first so the row's rect lies inside the viewport before its centre is clicked.
    QPoint rowPoint(const QueueEntry* e) {
        const QModelIndex i = tab()->model()->indexOf(e);
        view()->scrollTo(i);
        return view()->visualRect(i).center();
    }
    void click(const QueueEntry* e, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, mods, rowPoint(e));
    }
    std::vector<std::string> selectedNames() {
        std::vector<std::string> out;
        // selectedRows gives one index per selected row. Sorting makes the comparisons independent
        // of selection order.
        for (const QModelIndex& i : view()->selectionModel()->selectedRows()) out.push_back(QueueModel::entryOf(i)->Name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // A right click on a header, as the window system delivers it.
    static QMenu* openColumnMenu(QTreeView* v) {
        QHeaderView* h = v->header();
        // A point 5 pixels into the leftmost visible section, halfway down the header.
        const QPoint at(h->sectionViewportPosition(h->logicalIndex(0)) + 5, h->height() / 2);
        // Carries both the local and the global position, sent straight to the header's viewport
        // as a mouse-triggered context menu.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, h->viewport()->mapToGlobal(at));
        QApplication::sendEvent(h->viewport(), &e);
        QApplication::processEvents();
        // The menu is found by the view's objectName plus "_columnmenu". Null unless it exists and
        // is visible, so callers' ASSERT_NE catches a menu that never opened.
        auto* m = v->findChild<QMenu*>(v->objectName() + QStringLiteral("_columnmenu"));
        return m && m->isVisible() ? m : nullptr;
    }
};

TEST_F(QueueWindowTest, CtrlClickOnAFileOfTheSelectedCollectionSelectsOneLevelAndDeleteRemovesThatFile) {
    open();
    QueueEntry* a = collection("alpha", {"a1.rar", "a2.rar", "a3.rar"});
    collection("beta", {"b1.rar"});
    view()->expandAll();
    QApplication::processEvents();
    // A plain click on alpha selects only the collection.
    click(a);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"alpha"}));
    // Children[1] is a2.rar.
    click(a->Children[1].get(), Qt::ControlModifier);
    // One level at a time: the file click drops the collection.
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"a2.rar"}));
    QTest::keyClick(view(), Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_EQ(c->queue().collections().size(), 2u);
    // Only a2.rar went. The collection and its other files stay.
    ASSERT_EQ(a->Children.size(), 2u);
    EXPECT_EQ(a->Children[0]->Name, "a1.rar");
    EXPECT_EQ(a->Children[1]->Name, "a3.rar");
    // The neighbour file takes the selection.
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"a3.rar"}));

    // Back to collections: a collection click drops the files.
    click(a->Children[0].get());
    // Deleting a file left both collections, so index 1 is still beta.
    QueueEntry* beta = c->queue().collections()[1].get();
    click(beta, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"beta"}));
}

TEST_F(QueueWindowTest, DeletingACollectionWhileOneOfItsFilesHasTheFocusSelectsALiveRow) {
    open();
    QueueEntry* a = collection("alpha", {"a1.rar", "a2.rar"});
    QueueEntry* b = collection("beta", {"b1.rar"});
    view()->expandAll();
    QApplication::processEvents();
    // The focus on a file of alpha, the selection on alpha itself (keyboard: Ctrl+Space toggles).
    click(a->Children[0].get());
    // NoUpdate moves the current index to a1.rar without touching the selection.
    view()->selectionModel()->setCurrentIndex(tab()->model()->indexOf(a->Children[0].get()), QItemSelectionModel::NoUpdate);
    view()->selectionModel()->select(tab()->model()->indexOf(a),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Set again after the selection change, so focus on a1.rar with alpha alone selected holds
    // when Delete is pressed.
    view()->selectionModel()->setCurrentIndex(tab()->model()->indexOf(a->Children[0].get()), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(selectedNames(), (std::vector<std::string>{"alpha"}));
    QTest::keyClick(view(), Qt::Key_Delete);
    QApplication::processEvents();
    // alpha went with its files, including the focused one. The selection must then land on beta,
    // a row that still exists.
    ASSERT_EQ(c->queue().collections().size(), 1u);
    EXPECT_EQ(c->queue().collections()[0].get(), b);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"beta"}));
}

TEST_F(QueueWindowTest, EveryQueueCommandIsAToolbarButtonInSightAtTheFirstStartSize) {
    open();
    // A long collection name widens the Subject text while the toolbar layout is checked.
    collection("A collection with a long name that goes on and on.part01", {"file.part01.rar"});
    QApplication::processEvents();
    const QList<QToolBar*> bars = tab()->findChildren<QToolBar*>();
    ASSERT_FALSE(bars.empty());
    int commands = 0;
    // Every non-separator action of the context menu counts as a command and needs a toolbar
    // widget. If several toolbars have one, the last found is checked.
    for (QAction* a : tab()->contextMenu()->actions()) {
        if (a->isSeparator()) continue;
        ++commands;
        QWidget* button = nullptr;
        for (QToolBar* b : bars)
            if (QWidget* x = b->widgetForAction(a)) button = x;
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString() << " is behind the toolbar's overflow";
        // The right edge must fall inside the toolbar, so no button is clipped at 1180 pixels.
        EXPECT_LE(button->geometry().right(), button->parentWidget()->width()) << a->objectName().toStdString();
        // Matching object names let findChild reach a command's button by name, as with
        // DQ_joinbutton below.
        EXPECT_EQ(button->objectName(), a->objectName());
    }
    // The number of non-separator actions in the context menu.
    EXPECT_EQ(commands, 20);
    // A toolbar button runs its command: Join on two selected collections.
    collection("second", {"s.rar"});
    view()->selectAll();
    QTest::qWait(0);
    QToolButton* join = tab()->findChild<QToolButton*>("DQ_joinbutton");
    ASSERT_NE(join, nullptr);
    // Clears the selection so the two clicks below leave exactly the two collections selected.
    view()->selectionModel()->clearSelection();
    click(c->queue().collections()[0].get());
    click(c->queue().collections()[1].get(), Qt::ControlModifier);
    ASSERT_TRUE(join->isEnabled());
    QTest::mouseClick(join, Qt::LeftButton);
    // Join merged the two selected collections into one.
    EXPECT_EQ(c->queue().collections().size(), 1u);
}

TEST_F(QueueWindowTest, AnEmptyQueueSaysWhatToDoFirst) {
    open();
    // With no server configured, the hint points to the server setup and to dropping files.
    const QString noServer = view()->shownHint();
    EXPECT_TRUE(noServer.contains("Setup, Servers")) << noServer.toStdString();
    EXPECT_TRUE(noServer.contains("drop")) << noServer.toStdString();
    Tservers s;
    s.ServerName = "news";
    s.ServerAddress = "127.0.0.1";
    // One server applied through the normal settings path changes the hint without reopening the
    // window.
    c->applySettings(c->options(), {{s}});
    const QString withServer = view()->shownHint();
    EXPECT_FALSE(withServer.contains("Setup")) << withServer.toStdString();
    EXPECT_TRUE(withServer.contains("Import NZB")) << withServer.toStdString();
    collection("something", {"x.rar"});
    // Any collection in the queue removes the hint.
    EXPECT_TRUE(view()->shownHint().isEmpty());
}

TEST_F(QueueWindowTest, ColumnsWithoutAStoredWidthFitTheirContentAndStoredWidthsHold) {
    open();
    QueueEntry* a = collection("alpha", {"a1.rar"});
    // Set after insertion, so refreshAll is needed for the model to show the long folder.
    a->DownloadFolder = "/home/someone/Downloads/usenet/a rather long folder name for this collection";
    tab()->model()->refreshAll();
    // Switching to LOG and back shows the queue tab again with the long folder already in the
    // model.
    w->tabs()->setCurrentWidget(w->tabPage("LOG"));
    w->tabs()->setCurrentWidget(w->tabPage("DQ"));
    QApplication::processEvents();
    QApplication::processEvents();
    QHeaderView* h = view()->header();
    // The column this test treats as the download folder.
    const int folderColumn = 7;
    const int needed = view()->fontMetrics().horizontalAdvance(QString::fromStdString(a->DownloadFolder));
    EXPECT_GE(h->sectionSize(folderColumn), needed);
    EXPECT_EQ(h->sectionSize(0), 692);  // the initial width of Subject
    // A width set by hand is stored at close(). Reopening in the same temp dir must restore 150
    // rather than fit the longer folder.
    h->resizeSection(folderColumn, 150);
    close();
    open();
    collection("alpha", {"a1.rar"})->DownloadFolder = "/a/very/long/folder/name/that/would/widen/the/column/again/if/fitted";
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(view()->header()->sectionSize(folderColumn), 150);
}

// Group and poster are texts of file rows: their columns widen when the files first come into sight.
TEST_F(QueueWindowTest, ColumnsOfFileRowsFitWhenACollectionIsFirstExpanded) {
    open();
    QueueEntry* a = collection("alpha", {"a1.rar", "a2.rar"});
    // The texts go on file rows after insertion, so refreshAll is needed before the widths are
    // checked.
    a->Children[0]->Group = "alt.binaries.pictures.holiday.collections";
    a->Children[1]->Poster = "somebody.with.a.long.name@example.net";
    tab()->model()->refreshAll();
    QApplication::processEvents();
    QApplication::processEvents();
    QHeaderView* h = view()->header();
    // Each column paired with the text it must fit once its rows are in sight.
    const struct {
        int column;
        QString text;
    } columns[] = {{QueueColGroup, QString::fromStdString(a->Children[0]->Group)},
                   {QueueColPoster, QString::fromStdString(a->Children[1]->Poster)}};
    for (const auto& col : columns)
        ASSERT_LT(h->sectionSize(col.column), view()->fontMetrics().horizontalAdvance(col.text));  // collapsed: not in sight
    click(a);
    QTest::keyClick(view(), Qt::Key_Right);  // expands the collection
    ASSERT_TRUE(view()->isExpanded(tab()->model()->indexOf(a)));
    QApplication::processEvents();
    QApplication::processEvents();
    // After the expansion, each column must be at least as wide as its text's pixel advance.
    for (const auto& col : columns)
        EXPECT_GE(h->sectionSize(col.column), view()->fontMetrics().horizontalAdvance(col.text)) << col.column;
}

TEST_F(QueueWindowTest, SubjectIsNotCappedTheOtherColumnsAre) {
    open();
    QHeaderView* h = view()->header();
    // Subject accepts 1400.
    h->resizeSection(0, 1400);
    EXPECT_EQ(h->sectionSize(0), 1400);
    // Column 1 stops at 1000.
    h->resizeSection(1, 1400);
    EXPECT_EQ(h->sectionSize(1), 1000);
}

// Every list view: the header's right-click menu hides and shows columns, and
// the choice is kept with the column layout over a restart.
TEST_F(QueueWindowTest, EveryListViewHidesColumnsFromItsHeaderMenuAndKeepsThem) {
    // Object names of the list views across the main window's tabs.
    const char* views[] = {"downtree", "par2tree", "threadtree", "xptree", "groupstree", "nlsstree",
                           "rsstree",  "bstree",   "NZBidxtree", "exptree"};
    open();
    for (const char* name : views) {
        auto* v = w->findChild<QTreeView*>(name);
        ASSERT_NE(v, nullptr) << name;
        // The menu needs its tab on screen for a real click.
        for (QWidget* p = v; p; p = p->parentWidget())
            if (w->tabs()->indexOf(p) >= 0) w->tabs()->setCurrentWidget(p);
        if (!v->isVisible()) v->show();
        QApplication::processEvents();
        QMenu* m = openColumnMenu(v);
        ASSERT_NE(m, nullptr) << name;
        ASSERT_GE(m->actions().size(), 2) << name;
        // Checked means shown. The action at position 1 is expected to belong to the section at
        // visual position 1.
        QAction* second = m->actions()[1];
        EXPECT_TRUE(second->isChecked()) << name;
        const int column = v->header()->logicalIndex(1);
        // A real click at the action's centre, as a user would pick it.
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(second).center());
        QApplication::processEvents();
        EXPECT_TRUE(v->header()->isSectionHidden(column)) << name;
    }
    // Reopening in the same temp dir tests that the hidden column survives a restart.
    close();
    open();
    for (const char* name : views) {
        auto* v = w->findChild<QTreeView*>(name);
        ASSERT_NE(v, nullptr) << name;
        int hidden = 0;
        // Counts hidden sections by logical index.
        for (int col = 0; col < v->header()->count(); ++col) hidden += v->header()->isSectionHidden(col) ? 1 : 0;
        // The explorer list hides four columns of its own by default.
        EXPECT_GE(hidden, 1) << name;
        QMenu* m = nullptr;
        for (QWidget* p = v; p; p = p->parentWidget())
            if (w->tabs()->indexOf(p) >= 0) w->tabs()->setCurrentWidget(p);
        if (!v->isVisible()) v->show();
        QApplication::processEvents();
        m = openColumnMenu(v);
        ASSERT_NE(m, nullptr) << name;
        int unchecked = 0;
        for (QAction* a : m->actions()) unchecked += a->isChecked() ? 0 : 1;
        // Every hidden section must show as an unchecked menu entry, so the two counts match.
        EXPECT_EQ(unchecked, hidden) << name;
        // Closed so the next view's menu opens on its own.
        m->close();
    }
}

TEST_F(QueueWindowTest, TheLastShownColumnCannotBeHidden) {
    open();
    QTreeView* v = view();
    // Leaves only column 0 shown.
    for (int col = 1; col < v->header()->count(); ++col) v->header()->setSectionHidden(col, true);
    QMenu* m = openColumnMenu(v);
    ASSERT_NE(m, nullptr);
    // The last shown column's entry is disabled. The hidden column's entry stays enabled so it can
    // be shown again.
    EXPECT_FALSE(m->actions()[0]->isEnabled());
    EXPECT_TRUE(m->actions()[1]->isEnabled());
}

}  // namespace
