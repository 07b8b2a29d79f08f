// The PAR2 tab at its edges, through clicks, keys and the menu: the first and the
// last set row of every move, a move or delete with nothing or a file row
// selected, the Delete key on the first, the last and both, what stays selected
// after a delete, and a set that finishes its repair while selected.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <fstream>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Log.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2View.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "Par2TabFixture.h"
#include "support_ui.h"
#include "ui/par2/Par2Model.h"
#include "ui/par2/Par2Tab.h"

namespace fs = std::filesystem;
using namespace vexlo;

namespace {

struct Par2TabEdges : test::Par2TabFixture {
    void SetUp() override {
        Par2TabFixture::SetUp();
        if (HasFatalFailure()) return;
        tab->resize(900, 600);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        tab->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    }
    void importSets(const std::string& names, bool damage = false) {
        for (char n : names) {
            const std::size_t before = c->par2View()->sets().size();
            tab->importFiles({QString::fromStdString(makeSet(std::string(1, n), damage, static_cast<unsigned>(n)).string())});
            ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle() && c->par2View()->sets().size() == before + 1; }));
        }
        c->statusTick();
    }
    Par2Model* model() { return tab->model(); }
    static std::string letter(const Par2ViewRow* r) {
        std::string f = r->set->folder;
        while (!f.empty() && f.back() == '/') f.pop_back();
        return f.substr(f.size() - 1);
    }
    // The set rows as the view holds them, and as the tree shows them.
    std::string order() {
        std::string s;
        for (const auto& r : c->par2View()->sets()) s += letter(r.get());
        std::string shown;
        for (int i = 0; i < model()->rowCount(); ++i) shown += letter(model()->rowOf(model()->index(i, 0)));
        EXPECT_EQ(shown, s) << "the tree does not show the view's order";
        return s;
    }
    std::string selected() {
        std::string s;
        for (const Par2ViewRow* r : tab->selectedRows()) s += r->kind == Par2ViewRow::SetRow ? letter(r) : "f";
        return s;
    }
    QModelIndex setIndex(const std::string& name) {
        for (int i = 0; i < model()->rowCount(); ++i)
            if (letter(model()->rowOf(model()->index(i, 0))) == name) return model()->index(i, 0);
        return {};
    }
    QPoint centre(const QModelIndex& i) {
        tab->tree()->scrollTo(i);
        return tab->tree()->visualRect(i).center();
    }
    // Clicks the set rows named (Ctrl held from the second on); "f" + letter: that set's first file row.
    void clickRows(const std::vector<std::string>& rows) {
        QWidget* vp = tab->tree()->viewport();
        // A click below the last row clears the selection.
        tab->tree()->collapseAll();
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, vp->height() - 3));
        ASSERT_TRUE(tab->selectedRows().empty());
        bool first = true;
        for (const std::string& r : rows) {
            QModelIndex i = setIndex(r.substr(r.size() - 1));
            ASSERT_TRUE(i.isValid()) << r;
            if (r.size() == 2) {
                tab->tree()->expand(i);
                i = model()->index(0, 0, i);
            }
            QTest::mouseClick(vp, Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier, centre(i));
            first = false;
        }
    }
    // Opens the context menu over the tree as a right-click does, and closes it again.
    void openMenu() {
        QWidget* vp = tab->tree()->viewport();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), vp->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(vp, &e);
        EXPECT_TRUE(tab->menu()->isVisible());
        tab->menu()->hide();
    }
    bool enabled(const char* name) { return tab->action(name)->isEnabled(); }
    // The menu item, as a click on it does (a disabled item does nothing).
    void choose(const char* name) { tab->action(name)->trigger(); }
    int busySets() {
        int n = 0;
        for (const auto& r : c->par2View()->sets()) n += r->busy();
        return n;
    }
};

}  // namespace

TEST_F(Par2TabEdges, MovesAtTheFirstAndLastRowsAndWithoutASetSelected) {
    importSets("ABCD");
    ASSERT_EQ(order(), "ABCD");
    const struct {
        const char* start;
        std::vector<std::string> rows;
        const char* item;
        const char* result;
        const char* selectedAfter;  // "" when the item is disabled
    } cases[] = {
        // The first row cannot go further up, the last not further down.
        {"ABCD", {"A"}, "PAR2_moveup", "ABCD", "A"},
        {"ABCD", {"A"}, "PAR2_movetotop", "ABCD", "A"},
        {"ABCD", {"D"}, "PAR2_movedown", "ABCD", "D"},
        {"ABCD", {"D"}, "PAR2_movetobottom", "ABCD", "D"},
        {"ABCD", {"A"}, "PAR2_movedown", "BACD", "A"},
        {"BACD", {"D"}, "PAR2_moveup", "BADC", "D"},
        {"BADC", {"B"}, "PAR2_movetobottom", "ADCB", "B"},
        {"ADCB", {"B"}, "PAR2_movetotop", "BADC", "B"},
        // First and last together: the edge one stays, the other moves.
        {"BADC", {"B", "C"}, "PAR2_moveup", "BACD", "BC"},
        {"BACD", {"B", "D"}, "PAR2_movedown", "ABCD", "BD"},
        {"ABCD", {"D", "A"}, "PAR2_movetotop", "ADBC", "AD"},
        {"ADBC", {"A", "C"}, "PAR2_movetobottom", "DBAC", "AC"},
        // A block at an edge stays; every row selected stays.
        {"DBAC", {"D", "B"}, "PAR2_moveup", "DBAC", "DB"},
        {"DBAC", {"A", "C"}, "PAR2_movedown", "DBAC", "AC"},
        {"DBAC", {"D", "B", "A", "C"}, "PAR2_movetotop", "DBAC", "DBAC"},
        {"DBAC", {"D", "B", "A", "C"}, "PAR2_movetobottom", "DBAC", "DBAC"},
        {"DBAC", {"D", "B"}, "PAR2_movedown", "ADBC", "DB"},
        // A file row first, or nothing: the moves are off and change nothing.
        {"ADBC", {"fB"}, "PAR2_moveup", "ADBC", ""},
        {"ADBC", {"fC"}, "PAR2_movetotop", "ADBC", ""},
        {"ADBC", {"fA", "C"}, "PAR2_movedown", "ADBC", ""},
        {"ADBC", {}, "PAR2_movetobottom", "ADBC", ""},
        {"ADBC", {}, "PAR2_moveup", "ADBC", ""},
    };
    for (const auto& k : cases) {
        std::string what = std::string(k.item) + " on";
        for (const auto& r : k.rows) what += " " + r;
        SCOPED_TRACE(what);
        ASSERT_EQ(order(), k.start);
        clickRows(k.rows);
        openMenu();
        const bool on = *k.selectedAfter != '\0';
        EXPECT_EQ(enabled(k.item), on);
        EXPECT_EQ(tab->menu()->findChild<QMenu*>(QStringLiteral("PAR2_move"))->isEnabled(), on);
        const std::string before = selected();
        choose(k.item);
        EXPECT_EQ(order(), k.result);
        // The moved rows stay selected (in tree order); a disabled item leaves the selection.
        if (!on) EXPECT_EQ(selected(), before);
        if (on) {
            std::string want = k.selectedAfter, got = selected();
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
            for (char s : std::string(k.result))
                EXPECT_EQ(tab->tree()->selectionModel()->isRowSelected(setIndex(std::string(1, s)).row(), {}),
                          std::string(k.selectedAfter).find(s) != std::string::npos)
                    << s;
        }
        EXPECT_EQ(busySets(), 0);
    }
}

TEST_F(Par2TabEdges, DeleteKeyOnTheFirstTheLastAndBothThenNothingIsSelected) {
    importSets("ABCDEF");
    ASSERT_EQ(order(), "ABCDEF");
    const struct {
        const char* start;
        std::vector<std::string> rows;
        const char* result;
    } cases[] = {
        {"ABCDEF", {"A"}, "BCDEF"},        // the first
        {"BCDEF", {"F"}, "BCDE"},          // the last
        {"BCDE", {"E", "B"}, "CD"},        // both
        {"CD", {}, "CD"},                  // nothing selected
        {"CD", {"fC"}, "CD"},              // a file row first: the key does nothing
        {"CD", {"fC", "D"}, "CD"},
        {"CD", {"C", "D"}, ""},            // all
    };
    for (const auto& k : cases) {
        std::string what = "Delete on";
        for (const auto& r : k.rows) what += " " + r;
        SCOPED_TRACE(what);
        ASSERT_EQ(order(), k.start);
        clickRows(k.rows);
        const bool on = !k.rows.empty() && k.rows.front().size() == 1;
        EXPECT_EQ(enabled("PAR2_delete"), on);
        tab->tree()->setFocus();
        QTest::keyClick(tab->tree(), Qt::Key_Delete);
        const std::size_t gone = std::string(k.start).size() - std::string(k.result).size();
        EXPECT_EQ(busySets(), static_cast<int>(gone));
        ASSERT_TRUE(spinUntil([&] { return c->par2View()->sets().size() == std::string(k.result).size(); }));
        c->statusTick();
        EXPECT_EQ(order(), k.result);
        // Nothing deleted stays selected, and the commands follow: Delete and the moves are off
        // unless a set row is still selected.
        const std::string left = selected();
        for (char s : left)
            if (s != 'f') EXPECT_NE(std::string(k.result).find(s), std::string::npos) << left;
        if (on) {
            EXPECT_EQ(left, "");
            EXPECT_FALSE(enabled("PAR2_delete"));
            EXPECT_FALSE(enabled("PAR2_movetotop"));
            EXPECT_FALSE(enabled("PAR2_unrar"));
        }
        // The Delete key again deletes nothing more.
        QTest::keyClick(tab->tree(), Qt::Key_Delete);
        EXPECT_EQ(busySets(), 0);
        for (int i = 0; i < model()->rowCount(); ++i) EXPECT_EQ(model()->rowCount(model()->index(i, 0)), 4);
    }
    EXPECT_FALSE(enabled("PAR2_expandall"));
    EXPECT_FALSE(enabled("PAR2_collapseall"));
}

TEST_F(Par2TabEdges, ASetThatFinishesWhileSelected) {
    importSets("AB", true);
    ASSERT_EQ(order(), "AB");
    Par2ViewRow* a = c->par2View()->sets()[0].get();
    ASSERT_EQ(a->status, SetRepairable);
    clickRows({"A"});
    openMenu();
    ASSERT_TRUE(enabled("PAR2_repair"));
    choose("PAR2_repair");
    // Under way: the menu offers the stop and no second repair.
    ASSERT_TRUE(spinUntil([&] { return a->status == SetRepairing || a->status == SetComplete; }, 60000));
    if (a->status == SetRepairing) {
        openMenu();
        EXPECT_TRUE(enabled("PAR2_stoprepair"));
        EXPECT_FALSE(enabled("PAR2_repair"));
    }
    ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle() && a->status == SetComplete; }, 60000));
    c->statusTick();
    // Still selected, and the menu now follows its new state.
    EXPECT_EQ(selected(), "A");
    openMenu();
    EXPECT_FALSE(enabled("PAR2_repair"));
    EXPECT_FALSE(enabled("PAR2_stoprepair"));
    EXPECT_TRUE(enabled("PAR2_delete"));
    EXPECT_EQ(model()->data(model()->index(0, ColProgress)).toString(), "Repair successful");

    // Cleanup takes the finished set out while it is selected: the selection and the
    // commands drop it, the other set stays as it was.
    c->options().CleanupPar2 = true;
    c->cleanup();
    ASSERT_TRUE(spinUntil([&] { return c->par2View()->sets().size() == 1; }));
    c->statusTick();
    EXPECT_EQ(order(), "B");
    EXPECT_EQ(selected(), "");
    EXPECT_FALSE(enabled("PAR2_delete"));
    EXPECT_FALSE(enabled("PAR2_repair"));
    QTest::keyClick(tab->tree(), Qt::Key_Delete);
    EXPECT_EQ(busySets(), 0);
    EXPECT_EQ(c->par2View()->sets()[0]->status, SetRepairable);
}
