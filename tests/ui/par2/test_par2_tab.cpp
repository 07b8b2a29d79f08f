// The PAR2 tab offscreen: rows of a damaged set imported through the tab, their
// texts, colours and icons, the menu's enable rules, a repair up to "Repair
// successful", moves and drops of set rows, Delete, and Cleanup.
#include <gtest/gtest.h>

#include <QAction>
#include <QBrush>
#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QMenu>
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

struct Par2TabTest : test::Par2TabFixture {
    // Imports and waits until the PAR2 thread has read the set and checked its files.
    void import(const fs::path& par2) {
        tab->importFiles({QString::fromStdString(par2.string())});
        ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle() && !c->par2View()->sets().empty(); }));
        tab->model()->refresh();
    }
    QModelIndex setIndex(int i, int column = 0) { return tab->model()->index(i, column); }
    QString text(const QModelIndex& i) { return tab->model()->data(i).toString(); }
    void select(const std::vector<QModelIndex>& rows) {
        tab->tree()->selectionModel()->clear();
        for (const auto& i : rows)
            tab->tree()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        tab->prepareMenu();
    }
    bool enabled(const char* name) { return tab->action(name)->isEnabled(); }
    // The child row of the set at `set` with this name.
    QModelIndex child(int set, const QString& name) {
        const QModelIndex p = setIndex(set);
        for (int r = 0; r < tab->model()->rowCount(p); ++r)
            if (text(tab->model()->index(r, 0, p)) == name) return tab->model()->index(r, 0, p);
        return {};
    }
};

}  // namespace

TEST_F(Par2TabTest, DamagedSetRowsRepairAndCleanup) {
    EXPECT_EQ(tab->tree()->objectName(), "par2tree");
    EXPECT_EQ(tab->menu()->objectName(), "PAR2_popup");
    const fs::path par2 = makeSet("post", true);
    import(par2);
    Par2Model* m = tab->model();
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_EQ(m->rowCount(setIndex(0)), 4);  // two files, two volumes
    const Par2ViewRow* set = m->rowOf(setIndex(0));
    ASSERT_EQ(set->status, SetRepairable);
    EXPECT_EQ(text(setIndex(0)), "set.par2");
    EXPECT_EQ(text(setIndex(0, ColSize)), "100000");
    EXPECT_EQ(text(setIndex(0, ColBlocks)), QString("%1/%2").arg(set->blocksA).arg(set->blocksB));
    EXPECT_TRUE(text(setIndex(0, ColInfo)).startsWith("2 files, 4096 bytes block size, "));
    EXPECT_TRUE(m->data(setIndex(0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(m->data(setIndex(0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(m->data(setIndex(0, ColSize), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // File rows: red while blocks are missing, green when whole; volume rows grey.
    const struct {
        const char* name;
        QColor colour;
    } rows[] = {{"a.bin", QColor(255, 224, 224)}, {"b.bin", QColor(199, 255, 199)}};
    for (const auto& r : rows) {
        const QModelIndex i = child(0, r.name);
        ASSERT_TRUE(i.isValid()) << r.name;
        EXPECT_EQ(m->data(i, Qt::BackgroundRole).value<QBrush>().color(), r.colour) << r.name;
        EXPECT_FALSE(m->data(i, Qt::FontRole).value<QFont>().bold()) << r.name;
    }
    int volumes = 0;
    for (int r = 0; r < m->rowCount(setIndex(0)); ++r) {
        const QModelIndex i = m->index(r, 0, setIndex(0));
        if (m->rowOf(i)->kind != Par2ViewRow::VolumeRow) continue;
        ++volumes;
        EXPECT_EQ(m->data(i, Qt::BackgroundRole).value<QBrush>().color(), QColor(232, 232, 232));
    }
    EXPECT_EQ(volumes, 2);

    // Enable rules on this set.
    select({setIndex(0)});
    EXPECT_TRUE(enabled("PAR2_import"));
    EXPECT_TRUE(enabled("PAR2_repair"));
    EXPECT_TRUE(enabled("PAR2_unrar"));
    EXPECT_TRUE(enabled("PAR2_delete"));
    EXPECT_TRUE(enabled("PAR2_movetotop"));
    EXPECT_TRUE(enabled("PAR2_expandall"));
    EXPECT_FALSE(enabled("PAR2_stoprepair"));
    select({setIndex(0), child(0, "a.bin")});  // both status 1
    EXPECT_TRUE(enabled("PAR2_repair"));
    select({setIndex(0), child(0, "b.bin")});  // a complete file
    EXPECT_FALSE(enabled("PAR2_repair"));
    select({child(0, "a.bin")});  // the first selected row is no set row
    EXPECT_TRUE(enabled("PAR2_repair"));
    EXPECT_FALSE(enabled("PAR2_unrar"));
    EXPECT_FALSE(enabled("PAR2_delete"));
    EXPECT_FALSE(enabled("PAR2_movetotop"));
    select({});
    EXPECT_FALSE(enabled("PAR2_repair"));
    EXPECT_FALSE(enabled("PAR2_delete"));
    EXPECT_TRUE(enabled("PAR2_collapseall"));

    // Cleanup leaves a set that is not complete.
    c->options().CleanupPar2 = true;
    c->cleanup();
    EXPECT_FALSE(set->busy());

    // Repair: the set goes through repairing to "Repair successful" and is complete.
    select({setIndex(0)});
    // Every phase the set row is told about, in order (polling could miss a short one).
    std::vector<int> phases;
    const auto modelHook = c->par2View()->onChanged;
    struct Restore {
        Par2View& view;
        std::function<void(const Par2ViewRow*)> hook;
        ~Restore() { view.onChanged = hook; }
    } restore{*c->par2View(), modelHook};
    c->par2View()->onChanged = [&](const Par2ViewRow* row) {
        if (row == set && (phases.empty() || phases.back() != set->phase)) phases.push_back(set->phase);
        modelHook(row);
    };
    tab->repairSelected();
    ASSERT_TRUE(spinUntil([&] { return set->phase == PhaseRepairOk || set->phase == PhaseRepairFailed; }, 60000));
    ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle() && set->status == SetComplete; }));
    EXPECT_NE(std::find(phases.begin(), phases.end(), PhaseRepairing), phases.end());
    tab->model()->refresh();
    EXPECT_EQ(text(setIndex(0, ColProgress)), "Repair successful");
    EXPECT_EQ(test::readFile(par2.parent_path() / "a.bin"), test::randomBytes(70000, 1));
    EXPECT_EQ(m->data(child(0, "a.bin"), Qt::BackgroundRole).value<QBrush>().color(), QColor(199, 255, 199));

    // Cleanup with CleanupPar2 off keeps the set; on, the complete set becomes busy and goes.
    c->options().CleanupPar2 = false;
    c->cleanup();
    EXPECT_FALSE(set->busy());
    c->options().CleanupPar2 = true;
    c->cleanup();
    ASSERT_TRUE(spinUntil([&] { return c->par2View()->sets().empty(); }));
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(fs::exists(par2.parent_path() / "a.bin"));  // the set leaves the view, not the disk
}

TEST_F(Par2TabTest, MovesDropsAndDelete) {
    for (const char* n : {"A", "B", "C", "D"}) {
        import(makeSet(n, false, static_cast<unsigned>(n[0])));
        ASSERT_TRUE(spinUntil([&] { return c->par2View()->sets().size() == static_cast<std::size_t>(n[0] - 'A' + 1); }));
    }
    Par2Model* m = tab->model();
    ASSERT_EQ(m->rowCount(), 4);
    // A set row by the name of its folder.
    auto letter = [](const Par2ViewRow* r) {
        std::string f = r->set->folder;
        while (!f.empty() && f.back() == '/') f.pop_back();
        return f.substr(f.size() - 1);
    };
    auto order = [&] {
        std::string s;
        for (const auto& r : c->par2View()->sets()) s += letter(r.get());
        return s;
    };
    ASSERT_EQ(order(), "ABCD");
    auto selectSets = [&](const std::string& names) {
        std::vector<QModelIndex> rows;
        for (int i = 0; i < m->rowCount(); ++i)
            if (names.find(order()[static_cast<std::size_t>(i)]) != std::string::npos) rows.push_back(setIndex(i));
        select(rows);
    };
    const struct {
        const char* start;
        const char* selected;
        Par2Tab::Move how;
        const char* result;
    } cases[] = {
        {"ABCD", "BC", Par2Tab::Move::Up, "BCAD"},      {"BCAD", "BC", Par2Tab::Move::Up, "BCAD"},
        {"BCAD", "BC", Par2Tab::Move::Down, "ABCD"},    {"ABCD", "AC", Par2Tab::Move::Down, "BADC"},
        {"BADC", "DC", Par2Tab::Move::ToTop, "DCBA"},   {"DCBA", "DB", Par2Tab::Move::ToBottom, "CADB"},
    };
    for (const auto& k : cases) {
        ASSERT_EQ(order(), k.start);
        selectSets(k.selected);
        tab->moveSelected(k.how);
        EXPECT_EQ(order(), k.result) << k.start << " " << k.selected;
        // The moved rows stay selected, in their new places.
        std::string still;
        for (auto* r : tab->selectedRows()) still += letter(r);
        EXPECT_EQ(still.size(), std::string(k.selected).size());
        for (int i = 0; i < m->rowCount(); ++i)
            EXPECT_EQ(m->rowOf(setIndex(i)), c->par2View()->sets()[static_cast<std::size_t>(i)].get());
    }
    // A drop puts the selected sets before the target row.
    selectSets("DB");
    tab->dropBefore(m->rowOf(setIndex(0)));  // before C
    EXPECT_EQ(order(), "DBCA");

    // Delete: the selected set rows become busy once; a busy one is not deleted again.
    tab->tree()->expandAll();
    selectSets("B");
    const Par2ViewRow* b = m->rowOf(setIndex(1));
    const int status = b->status;
    // Delete key and menu item are one action.
    EXPECT_EQ(tab->action("PAR2_delete")->shortcut(), QKeySequence(Qt::Key_Delete));
    tab->deleteSelected();
    EXPECT_TRUE(b->busy());
    EXPECT_EQ(b->plainStatus(), status);
    EXPECT_TRUE(m->data(setIndex(1), Qt::DecorationRole).isValid());
    tab->deleteSelected();
    EXPECT_TRUE(b->busy());
    ASSERT_TRUE(spinUntil([&] { return c->par2View()->sets().size() == 3; }));
    EXPECT_EQ(order(), "DCA");
    EXPECT_EQ(m->rowCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->rowCount(setIndex(i)), 4);
}

TEST_F(Par2TabTest, RowsRepaintOnlyOnTheTick) {
    import(makeSet("post", true));
    Par2Model* m = tab->model();
    int repaints = 0;
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&] { ++repaints; });
    m->refresh();
    EXPECT_EQ(repaints, 0);  // nothing changed since the last tick
    Par2ViewRow* set = c->par2View()->sets()[0].get();
    set->phase = PhaseRepairing;
    set->progress = 40;
    c->par2View()->changed(set);
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(m->pendingRepaints(), 1u);
    c->statusTick();
    EXPECT_GE(repaints, 1);
    EXPECT_EQ(text(setIndex(0, ColProgress)), "Repairing (40%)");
    EXPECT_EQ(m->data(setIndex(0, ColProgress), Par2Model::BarRole).toInt(), 40);
    EXPECT_FALSE(m->data(setIndex(0, ColSize), Par2Model::BarRole).isValid());
    set->phase = PhaseNone;
    c->par2View()->changed(set);
}
