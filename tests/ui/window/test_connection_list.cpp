/*
 * Drives a ConnectionList against a real Tct table through hooks that only record their calls. The
 * tests check the model's rows, status text, bar role and colours, a refresh that signals only
 * changed rows, the menu's enabled states and actions, and the pixels of the progress bar painter.
 * SetUp builds the list with lambdas over the fixture's own fields, so a test can change connected
 * or groups and the next prepareMenu sees the new value. Rows added to the table reach the model
 * only after refresh(), which addRows calls.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include "engine/Tct.h"
#include "support_ui.h"
#include "ui/window/ConnectionList.h"
#include "ui/shared/ProgressBarDelegate.h"

using namespace vexlo;

namespace {

struct ConnectionListTest : ::testing::Test {
    QApplication& app = test::uiApp();
    Tct tct;
    bool connected = false;
    // Pairs of server label and group number, in menu order; the second entry's 3 is what
    // addWorker must receive when its submenu item is triggered.
    std::vector<std::pair<std::string, int>> groups{{"news.one", 1}, {"news.three", 3}};
    // Server numbers passed to the disable and enable hooks, and group numbers passed to
    // addWorker, kept in call order.
    std::vector<int> disabled, enabled, added;
    std::unique_ptr<ConnectionList> list;

    void SetUp() override {
        ConnectionList::Hooks h;
        h.connected = [this] { return connected; };
        h.groups = [this] { return groups; };
        h.disableWorker = [this](int s) { disabled.push_back(s); };
        h.enableWorker = [this](int s) { enabled.push_back(s); };
        h.addWorker = [this](int g) { added.push_back(g); };
        list = std::make_unique<ConnectionList>(&tct, h);
    }
    // Creates table rows numbered 1 to n, sets ThreadCount to match and then refreshes, so the
    // model's row count follows; n must fit the uint8_t ThreadCount.
    void addRows(int n) {
        for (int s = 1; s <= n; ++s) {
            ThreadRow& r = tct.addRow(s);
            r.Action = "Idle";
            r.ServerLabel = "news.one";
            r.Percent = "0";
        }
        tct.ThreadCount = static_cast<std::uint8_t>(n);
        list->connectionModel().refresh();
    }
    // Replaces the selection with whole rows, chosen by 0-based model row, so row 0 is table
    // number 1.
    void select(std::initializer_list<int> rows) {
        list->selectionModel()->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

}  // namespace

TEST_F(ConnectionListTest, RowsFollowTheTable) {
    EXPECT_EQ(list->model()->rowCount(), 0);
    addRows(3);
    ASSERT_EQ(list->model()->rowCount(), 3);
    // Column 0 shows the table number, so model row 1 reads "2".
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "2");
    EXPECT_EQ(list->model()->index(1, 1).data().toString(), "Idle");
    EXPECT_EQ(list->model()->index(1, 4).data().toString(), "news.one");
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "Status");
    tct.removeRows();
    // Until the refresh the rows read empty, never freed memory.
    EXPECT_FALSE(list->model()->index(1, 1).data().isValid());
    list->connectionModel().refresh();
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST_F(ConnectionListTest, StatusTextAndBarRole) {
    addRows(2);
    ThreadRow* r = tct.Nodes(2);
    r->Speed = "123.4";
    r->Percent = "40";
    tct.Nodes(1)->Percent = "-1";
    EXPECT_EQ(list->model()->index(1, 3).data().toString(), "123.4 kB/s");
    EXPECT_EQ(list->model()->index(1, 3).data(ConnectionModel::kBarRole).toInt(), 40);
    EXPECT_EQ(list->model()->index(0, 3).data(ConnectionModel::kBarRole).toInt(), -1);
    EXPECT_EQ(list->model()->index(0, 3).data().toString(), "");
}

// A refresh with nothing marked emits nothing. Marking table numbers 7 and 9 yields a single
// dataChanged that covers model rows 6 to 8, including the unmarked row between them, and no
// reset.
TEST_F(ConnectionListTest, RefreshSignalsOnlyChangedRows) {
    addRows(99);
    std::vector<std::pair<int, int>> changed;
    int resets = 0;
    QObject::connect(list->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed.emplace_back(a.row(), b.row()); });
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    list->connectionModel().refresh();
    EXPECT_TRUE(changed.empty());
    list->connectionModel().markChanged(7);
    list->connectionModel().markChanged(9);
    list->connectionModel().refresh();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], std::make_pair(6, 8));
    EXPECT_EQ(resets, 0);
}

// add needs both a connection and a non-empty group list; enable and disable follow only the
// selection, whatever connected is.
TEST_F(ConnectionListTest, MenuEnablings) {
    addRows(2);
    struct Case {
        bool connected;
        bool haveGroups;
        bool selection;
        bool add, enable;
    } cases[] = {
        {false, true, false, false, false},
        {true, true, false, true, false},
        {true, false, true, false, true},
        {false, true, true, false, true},
    };
    for (const Case& c : cases) {
        connected = c.connected;
        groups = c.haveGroups ? std::vector<std::pair<std::string, int>>{{"news.one", 1}} : std::vector<std::pair<std::string, int>>{};
        if (c.selection) select({0});
        else list->selectionModel()->clearSelection();
        list->prepareMenu();
        EXPECT_EQ(list->addThreadItem()->isEnabled(), c.add) << c.connected << c.haveGroups << c.selection;
        EXPECT_EQ(list->enableItem()->isEnabled(), c.enable);
        EXPECT_EQ(list->disableItem()->isEnabled(), c.enable);
    }
}

// Without any rows, a connection alone fills the add submenu with one action per group in hook
// order, and triggering the second passes its number 3.
TEST_F(ConnectionListTest, AddThreadItemsCarryTheGroup) {
    connected = true;
    list->prepareMenu();
    QMenu* sub = list->addThreadItem()->menu();
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions()[1]->text(), "news.three");
    sub->actions()[1]->trigger();
    EXPECT_EQ(added, std::vector<int>{3});
}

// Row 2 is table number 3, whose Number does not parse, so only server 1 is disabled; the second
// trigger finds it already Disabled and calls no hook.
TEST_F(ConnectionListTest, DisableTwiceAsksOnceAndEnableMirrors) {
    addRows(3);
    tct.Nodes(3)->Number = "x";  // not a number: skipped
    select({0, 2});
    list->disableItem()->trigger();
    list->disableItem()->trigger();
    EXPECT_EQ(disabled, std::vector<int>{1});
    EXPECT_TRUE(tct.Nodes(1)->Disabled);
    // A disabled row is drawn in light grey.
    EXPECT_EQ(list->model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(192, 192, 192));
    select({0, 1});
    list->enableItem()->trigger();
    EXPECT_EQ(enabled, std::vector<int>{1});  // row 2 was never disabled
    EXPECT_FALSE(tct.Nodes(1)->Disabled);
}

// On a 42x10 image the bar leaves a one-pixel white margin, draws a black frame at x 1 and x 40,
// and fills the inside in blue in proportion to the percentage.
TEST(ProgressBar, FrameAndFill) {
    test::uiApp();
    for (int percent : {0, 50, 100}) {
        QImage img(42, 10, QImage::Format_RGB32);
        // The red background exposes any pixel that paintBar leaves untouched.
        img.fill(Qt::red);
        QPainter p(&img);
        ProgressBarDelegate::paintBar(&p, img.rect(), percent);
        p.end();
        EXPECT_EQ(img.pixel(0, 5), qRgb(255, 255, 255));  // outer white
        EXPECT_EQ(img.pixel(1, 5), qRgb(0, 0, 0));        // black frame
        EXPECT_EQ(img.pixel(2, 5), percent > 0 ? qRgb(168, 200, 244) : qRgb(255, 255, 255));
        // Inner rectangle 38 px wide from x = 2: the fill ends at 2 + 38 x percent / 100.
        const int end = 2 + (38 * percent + 50) / 100;
        // For 50 percent, end = 2 + (1900 + 50) / 100 = 21, so pixel 20 is blue and pixel 21 is
        // white.
        if (percent > 0) EXPECT_EQ(img.pixel(end - 1, 5), qRgb(168, 200, 244)) << percent;
        if (percent < 100) EXPECT_EQ(img.pixel(end, 5), qRgb(255, 255, 255)) << percent;
        EXPECT_EQ(img.pixel(40, 5), qRgb(0, 0, 0));
    }
}
