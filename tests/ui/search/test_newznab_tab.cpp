// The Newznab tab in the main window, offscreen, against two loopback fixture
// indexers: merged and sortable rows, More, the filter box, Add to queue and
// Add paused through t=get into the import, an indexer's error in the status,
// the indexer list after the setup dialog's OK, and the global search box.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "HttpFixture.h"
#include "NewznabServer.h"
#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Log.h"
#include "config/Options.h"
#include "queue/Queue.h"
#include "search/newznab/NewznabSearch.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/search/NewznabModel.h"
#include "ui/search/NewznabTab.h"
#include "ui/window/GlobalSearchBox.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
using namespace std::chrono_literals;
using vexlo::test::spinUntil;

namespace {

// Two fixture indexers on loopback, a started controller whose options point at both, and the main
// window holding the tab under test.
struct NewznabTabTest : ::testing::Test {
    QApplication& qapp = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    // Each fixture records the requests it receives. The tests read their query values back.
    test::HttpFixture one{test::serveNewznab};
    test::HttpFixture two{test::serveNewznab};
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", po);
        ASSERT_TRUE(c->start());
        TOptions& o = c->options();
        // Import settings used when results are added to the queue, set before the window is
        // built.
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        o.PromptForName = false;
        o.DeleteNZBAfterImport = false;
        o.MergeNZB = false;
        // Pushed in the order One, Two, so the indexer combo shows them at indexes 1 and 2 after
        // one other entry.
        for (auto [name, server] : {std::pair{"One", &one}, std::pair{"Two", &two}}) {
            NewznabIndexer x;
            x.Name = name;
            x.Url = server->root().toStdString() + "/api";
            x.ApiKey = test::kNewznabKey;
            o.NewznabIndexers.push_back(x);
        }
        w = std::make_unique<MainWindow>(*c);
        tab = w->findChild<NewznabTab*>();
        ASSERT_NE(tab, nullptr);
    }
    void TearDown() override {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Uses EXPECT rather than ASSERT, so a missing child reports and returns null instead of
    // stopping the test.
    template <class W>
    W* child(const char* name) {
        W* found = tab->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Looks the action up in the tab's menu by objectName. Null if absent.
    QAction* action(const char* name) {
        for (QAction* a : tab->menu().actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // Spins until the search is idle, for at most 15 s. Returns false on timeout.
    bool wait() { return spinUntil([this] { return !tab->search().busy(); }, 15s); }
    void search(const char* text) {
        auto* box = child<QComboBox>("NZNAB_searchcombo");
        box->setEditText(QString::fromLatin1(text));
        QTest::mouseClick(child<QPushButton>("NZNAB_searchbutton"), Qt::LeftButton);
    }
    // Reads through the view's model, so rows follow the current sort and filter.
    QString cell(int row, int column) { return tab->tree().model()->index(row, column).data().toString(); }
    // Clears first, then selects whole rows.
    void selectRows(std::initializer_list<int> rows) {
        tab->tree().selectionModel()->clearSelection();
        for (int r : rows)
            tab->tree().selectionModel()->select(tab->tree().model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    NewznabTab* tab = nullptr;
};

TEST_F(NewznabTabTest, SearchesMergesSortsFiltersAndAddsToTheQueue) {
    for (const char* name : {"NZNAB_searchcombo", "NZNAB_indexercombo", "NZNAB_kindcombo", "NZNAB_catedit", "NZNAB_searchbutton",
                             "NZNAB_morebutton", "NZNAB_abortbutton", "NZNAB_clearbutton", "NZNAB_filteredit",
                             "NZNAB_statuslabel", "NZNAB_tree", "NZNAB_popup"})
        EXPECT_NE(tab->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    auto* indexers = child<QComboBox>("NZNAB_indexercombo");
    ASSERT_EQ(indexers->count(), 3);
    EXPECT_EQ(indexers->itemText(2), "Two");
    auto* status = child<QLabel>("NZNAB_statuslabel");
    auto* more = child<QPushButton>("NZNAB_morebutton");
    // More stays off until a search has returned.
    EXPECT_FALSE(more->isEnabled());

    search("show");
    // The search runs in the background: busy right after the click, with Search off and Abort on.
    EXPECT_TRUE(tab->search().busy());
    EXPECT_FALSE(child<QPushButton>("NZNAB_searchbutton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("NZNAB_abortbutton")->isEnabled());
    ASSERT_TRUE(wait());
    // Results from both indexers merged into one list.
    ASSERT_EQ(tab->tree().model()->rowCount(), 20);
    EXPECT_EQ(status->text(), "20 results");
    EXPECT_EQ(cell(0, NewznabModel::Subject), "Show.S01E1.720p & more");
    EXPECT_EQ(cell(0, NewznabModel::Size), "700.0 MB");
    EXPECT_EQ(cell(0, NewznabModel::Age), "1d");
    EXPECT_EQ(cell(0, NewznabModel::Group), "alt.binaries.test");
    EXPECT_EQ(cell(0, NewznabModel::Category), "TV > HD");
    EXPECT_TRUE(more->isEnabled());

    // A header click sorts by the column, the same one again reverses.
    QHeaderView* header = tab->tree().header();
    // Emitting the signal sorts as a header click would: ascending first, the same column again
    // descending.
    emit header->sectionClicked(NewznabModel::Grabs);
    EXPECT_EQ(cell(0, NewznabModel::Grabs), "0");
    emit header->sectionClicked(NewznabModel::Grabs);
    EXPECT_EQ(cell(0, NewznabModel::Grabs), "90");
    // Sorting by indexer puts One's rows first and Two's last.
    emit header->sectionClicked(NewznabModel::Indexer);
    EXPECT_EQ(cell(0, NewznabModel::Indexer), "One");
    EXPECT_EQ(cell(19, NewznabModel::Indexer), "Two");

    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(wait());
    // More appends the next results to the existing 40 − 20 rows.
    EXPECT_EQ(tab->tree().model()->rowCount(), 40);

    auto* filter = child<QLineEdit>("NZNAB_filteredit");
    // The filter applies later, hence the spin. "s01e1" matches E1 and E10 to E19: 11 per indexer,
    // 22 in all.
    QTest::keyClicks(filter, "s01e1");
    ASSERT_TRUE(spinUntil([this] { return tab->tree().model()->rowCount() == 2 * 11; }, 3s))
        << tab->tree().model()->rowCount() << " rows: E1 and E10..E19 of each indexer";
    filter->clear();
    ASSERT_TRUE(spinUntil([this] { return tab->tree().model()->rowCount() == 40; }, 3s));

    // Sorted by subject so rows 0 and 1 are fixed before being read and selected.
    emit header->sectionClicked(NewznabModel::Subject);
    const std::size_t before = c->queue().collectionCount();
    selectRows({0, 1});
    const QString first = cell(0, NewznabModel::Subject), second = cell(1, NewznabModel::Subject);
    ASSERT_NE(action("NZNAB_addtoqueuepaused"), nullptr);
    EXPECT_TRUE(action("NZNAB_addtoqueuepaused")->isEnabled());
    action("NZNAB_addtoqueuepaused")->trigger();
    ASSERT_TRUE(wait());
    EXPECT_EQ(status->text(), "2 NZB file(s) added");
    // Collections arrive through the import later than the status, hence the second spin.
    ASSERT_TRUE(spinUntil([&] { return c->queue().collectionCount() == before + 2; }, 15s));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c->queue().collectionCount(); ++i) names.push_back(c->queue().collectionAt(i)->Name);
    EXPECT_NE(std::find(names.begin(), names.end(), first.toStdString()), names.end()) << "the release name";
    EXPECT_NE(std::find(names.begin(), names.end(), second.toStdString()), names.end());
    // At least one fixture received a t=get request for the selected results.
    EXPECT_EQ(one.requests.back().value("t") == "get" || two.requests.back().value("t") == "get", true);

    // Drains the log so its text can be searched for the API key.
    const std::string log = [] {
        std::string all;
        for (const auto& n : LogQueue::instance().takeAll()) all += n.text + "\n";
        return all;
    }();
    EXPECT_EQ(log.find(test::kNewznabKey), std::string::npos) << "no key in the log";
}

TEST_F(NewznabTabTest, OneIndexerErrorShowsInTheStatusAndTheSetupChangesTheList) {
    // Index 1 is One alone, so Two must get no request.
    child<QComboBox>("NZNAB_indexercombo")->setCurrentIndex(1);
    search("error101");
    ASSERT_TRUE(wait());
    EXPECT_EQ(two.requests.size(), 0u) << "only the chosen indexer";
    EXPECT_NE(child<QLabel>("NZNAB_statuslabel")->text().indexOf("One: Account suspended (101)"), -1)
        << child<QLabel>("NZNAB_statuslabel")->text().toStdString();

    // Disabling an indexer and emitting settingsApplied rebuilds the combo. With both disabled,
    // Search is turned off.
    c->options().NewznabIndexers[0].Enabled = false;
    emit c->settingsApplied();
    auto* indexers = child<QComboBox>("NZNAB_indexercombo");
    ASSERT_EQ(indexers->count(), 2);
    EXPECT_EQ(indexers->itemText(1), "Two");
    c->options().NewznabIndexers[1].Enabled = false;
    emit c->settingsApplied();
    EXPECT_FALSE(child<QPushButton>("NZNAB_searchbutton")->isEnabled()) << "no indexer left";
}

TEST_F(NewznabTabTest, GlobalSearchBoxSearchesTheIndexers) {
    {
        // The box lives only in this block and is destroyed before waiting. Its site boxes are
        // unticked so only the indexers are searched.
        GlobalSearchBox box(c->options(), w.get(), w.get());
        EXPECT_TRUE(box.newznab()->isChecked()) << "on while an indexer is enabled";
        for (int i = 0; i < GlobalSearchBox::kSites; ++i) box.site(i)->setChecked(false);
        box.searchBox()->setEditText(QStringLiteral("space opera"));
        box.run(true);
    }
    ASSERT_TRUE(wait());
    // The global box's text is carried into the tab's search combo and sent to indexer One as q.
    EXPECT_EQ(child<QComboBox>("NZNAB_searchcombo")->currentText(), "space opera");
    ASSERT_FALSE(one.requests.empty());
    EXPECT_EQ(one.requests.back().value("q"), "space opera");
    EXPECT_EQ(tab->tree().model()->rowCount(), 20);
}

}  // namespace
