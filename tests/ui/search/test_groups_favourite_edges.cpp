// The Newsgroups tab's favourites view at its edges: the first, a middle and
// the last favourite unticked in every order with a click and the space key;
// each leaves the view, the XPAT tab's favourites and the count at once.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

#include "app/AppController.h"
#include "search/server/ServerSearch.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/search/GroupsModel.h"
#include "ui/search/GroupsTab.h"
#include "ui/search/XpatTab.h"

namespace vexlo {
namespace {

// No main window here. The controller, the search and both tabs are built directly, and TearDown
// destroys the tabs first, then the search, then the controller they were built from.
struct GroupsFavouriteEdges : ::testing::Test {
    // Once per suite, before any widget is made.
    static void SetUpTestSuite() { test::uiApp(); }
    test::TempDir dir;
    std::unique_ptr<AppController> app;
    std::unique_ptr<ServerSearch> search;
    std::unique_ptr<XpatTab> xpat;
    std::unique_ptr<GroupsTab> groups;

    void SetUp() override {
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        search = std::make_unique<ServerSearch>(app->queue(), app->options(), app->controls());
        xpat = std::make_unique<XpatTab>(*app, *search);
        groups = std::make_unique<GroupsTab>(*app, *search);
        groups->resize(700, 500);
        groups->show();
        {
            // The lines are pushed under the list's lock. Ten groups, alt.g0 to alt.g9.
            std::lock_guard lock(search->lists().groupLock);
            for (int i = 0; i < 10; ++i) search->lists().groupLines.push_back("alt.g" + std::to_string(i) + " 50 1 y");
        }
        // Signals the fetch only after all ten lines are in place.
        search->groupsFetched();
    }
    void TearDown() override {
        xpat.reset();
        groups.reset();
        search.reset();
        app.reset();
    }
    QTreeView& tree() { return groups->tree(); }
    // The row of a group in the view's model (the view may sort or hide rows).
    QModelIndex rowOf(const std::string& name) {
        QAbstractItemModel* m = tree().model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().toStdString() == name) return m->index(r, 0);
        return {};
    }
    // The click makes the row current, and Space toggles the current row. The current row is
    // asserted first so Space cannot hit another row.
    void toggle(const std::string& name) {
        const QModelIndex i = rowOf(name);
        ASSERT_TRUE(i.isValid()) << name;
        ASSERT_FALSE(tree().isRowHidden(i.row(), QModelIndex())) << name << " is not shown";
        tree().scrollTo(i);
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, Qt::NoModifier, tree().visualRect(i).center());
        ASSERT_EQ(tree().currentIndex().row(), i.row());
        QTest::keyClick(tree().viewport(), Qt::Key_Space);
    }
    // Names of rows not hidden, sorted so expectations are order-free.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        QAbstractItemModel* m = tree().model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (!tree().isRowHidden(r, QModelIndex())) out.push_back(m->index(r, 0).data().toString().toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Texts of the XPAT tab's favourites tree, sorted. A missing tree is reported with ADD_FAILURE
    // and yields an empty list.
    std::vector<std::string> xpatFavourites() {
        auto* fav = xpat->findChild<QTreeWidget*>(QStringLiteral("favtree"));
        std::vector<std::string> out;
        if (fav == nullptr) {
            ADD_FAILURE() << "the Xpat tab has no favourites tree";
            return out;
        }
        for (int r = 0; r < fav->topLevelItemCount(); ++r) out.push_back(fav->topLevelItem(r)->text(0).toStdString());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(GroupsFavouriteEdges, UntickingFirstMiddleAndLastInEveryOrder) {
    // Starts sorted so next_permutation runs all 3! = 6 orders.
    std::vector<std::string> order = {"alt.g0", "alt.g4", "alt.g9"};
    int orders = 0;
    do {
        SCOPED_TRACE(order[0] + " " + order[1] + " " + order[2]);
        QToolButton* all = groups->findChild<QToolButton*>(QStringLiteral("NG_allbutton"));
        QToolButton* fav = groups->findChild<QToolButton*>(QStringLiteral("NG_favbutton"));
        ASSERT_NE(all, nullptr);
        ASSERT_NE(fav, nullptr);
        // Shows all groups so the three can be found. Each round re-ticks all three, since the
        // previous round unticked them.
        QTest::mouseClick(all, Qt::LeftButton);
        for (const auto& name : {"alt.g0", "alt.g4", "alt.g9"}) toggle(name);
        ASSERT_EQ(xpatFavourites(), (std::vector<std::string>{"alt.g0", "alt.g4", "alt.g9"}));
        // Switches the view to favourites only.
        QTest::mouseClick(fav, Qt::LeftButton);
        std::vector<std::string> left = {"alt.g0", "alt.g4", "alt.g9"};
        ASSERT_EQ(shown(), left);
        for (const auto& name : order) {
            toggle(name);
            // The expected list shrinks as each favourite is unticked.
            left.erase(std::find(left.begin(), left.end(), name));
            EXPECT_EQ(shown(), left);
            EXPECT_EQ(xpatFavourites(), left);
            // Favourites over all groups: after the first untick, "2/10".
            EXPECT_EQ(groups->statusText().toStdString(), std::to_string(left.size()) + "/10");
        }
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 6);
}

}  // namespace
}  // namespace vexlo
