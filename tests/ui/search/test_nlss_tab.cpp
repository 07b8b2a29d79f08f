// The NL SS tab offscreen against vexlo-nlss-mock: its named controls, a search
// into the tree, collections, the filter, the row menu's fetches and Abort.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include "app/AppController.h"
#include "base/Log.h"
#include "config/LanguageFile.h"
#include "queue/Queue.h"
#include "search/nlss/NlssSearch.h"
#include "support/NlssMockProcess.h"
#include "support/TestSupport.h"
#include "ui/search/NlssModel.h"
#include "ui/search/NlssTab.h"
#include "support_ui.h"

namespace vexlo {
namespace {

using namespace std::chrono_literals;
using vexlo::test::spinUntil;

// Script for the mock service. The "msg=" line becomes the status tooltip. The three tab-separated
// "res=" results each have an "ids=" line keyed by the same leading number. Results 1 and 2 share
// the stem "Trip.partNN.rar", so Collections turns three results into two top rows. Result 3's
// only id, "e@x", is the one the NZB export test finds in the written file.
const char* kFixture =
    "msg=Service notice\n"
    "res=1\\tTrip.part01.rar\\t2000\\t2\\t2\\t1700000000\\talt.binaries.x\\tme\\tk1\n"
    "res=2\\tTrip.part02.rar\\t2000\\t2\\t2\\t1700000000\\talt.binaries.x\\tme\\tk2\n"
    "res=3\\tNotes about things\\t10\\t1\\t1\\t1700000000\\talt.binaries.x\\tme\\tk3\n"
    "ids=1\\ta@x\\tb@x\n"
    "ids=2\\tc@x\\td@x\n"
    "ids=3\\te@x\n";

// Every test gets a new temp dir, mock service and AppController. The tab is built on that
// controller only after the options it reads have been filled in.
struct NlssTabTest : ::testing::Test {
    // Runs once for the whole suite, so the shared QApplication exists before any widget below is
    // created.
    static void SetUpTestSuite() { test::uiApp(); }
    test::TempDir dir;
    test::NlssMock mock;
    std::unique_ptr<AppController> app;
    std::unique_ptr<NlssTab> tab;

    // The temp dir holds everything the test writes: data folder, NZB folder and download folder.
    void SetUp() override {
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        TOptions& o = app->options();
        o.Services.NLSSKey = test::kNlssTestKey;
        o.Services.NLSSIV = test::kNlssTestIv;
        o.NZBDir = dir.path().string();
        o.DownloadDir = (dir / "dl").string();
        // Built last so the tab starts from the options set just above.
        tab = std::make_unique<NlssTab>(*app);
    }
    void TearDown() override {
        // The tab was constructed from *app, so it is dropped before the controller.
        tab.reset();
        app.reset();
    }
    // Starts the mock on the fixture with a behaviour name. "normal" answers; the busy-state test
    // passes "silent" to keep a search in flight until Abort. The general host option then points
    // at the mock, so later searches reach it.
    void serve(const std::string& behave = "normal") {
        ASSERT_TRUE(mock.start(dir.path(), kFixture, behave));
        app->options().Services.NLSSGeneralHost = mock.hostSetting();
    }
    // Finds a widget by object name anywhere below the tab. A missing name is recorded as a
    // failure that quotes the name, but the lookup does not stop the test.
    template <class W>
    W* child(const char* name) {
        W* w = tab->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Enters the text, clicks Search, then pumps events for up to 20 s until the search is no
    // longer busy. Results, status and captions are only read after that.
    void searchFor(const char* text) {
        child<QComboBox>("NLSS_searchcombo")->setEditText(QString::fromLatin1(text));
        child<QPushButton>("NLSS_searchbutton")->click();
        ASSERT_TRUE(spinUntil([&] { return !tab->search().busy(); }, 20s));
    }
    // Uses Select rather than ClearAndSelect, so each call adds a whole row and consecutive calls
    // build a multi-row selection.
    void select(const QModelIndex& i) {
        tab->tree().selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Each name is looked up as it stands, including the lower-case "nlss_abortbutton" and "nlsstree".
TEST_F(NlssTabTest, ControlsCarryTheirNames) {
    for (const char* name : {"NLSS_searchcombo", "NLSS_searchbutton", "nlss_abortbutton", "NLSS_clearbutton",
                             "NLSS_typecombo", "NLSS_agecombo", "NLSS_collections", "NLSS_mode1", "NLSS_mode1sam",
                             "NLSS_mode2", "NLSS_filteredit", "NLSS_filtertoggle", "NLSS_filteragefrom",
                             "NLSS_filterageto", "NLSS_status", "nlsstree", "NLSS_popup"})
        EXPECT_NE(tab->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    QComboBox* age = child<QComboBox>("NLSS_agecombo");
    // 48 age choices. Index 9 reads "10" and index 10 reads "15", so the step widens there; the
    // last entry is "200".
    ASSERT_EQ(age->count(), 48);
    EXPECT_EQ(age->itemText(9), "10");
    EXPECT_EQ(age->itemText(10), "15");
    EXPECT_EQ(age->itemText(47), "200");
    // Column 6 is the column that Add to queue later sets to "Queued".
    EXPECT_EQ(tab->model().headerData(6, Qt::Horizontal).toString(), "Status");
    // With no request in flight, Abort starts disabled.
    EXPECT_FALSE(child<QPushButton>("nlss_abortbutton")->isEnabled());
}

TEST_F(NlssTabTest, StatusTextsAndSearchCaptionFollowTheLanguage) {
    // Only three [Misc] keys are replaced. The file is applied into the controller's texts and
    // options, and applyTexts then pushes them into the widgets.
    test::writeFile(dir / "de.vex", "[Misc]\nssresults_string=Treffer\nSearch_string=Suchen\nNoResults=Nichts\n");
    ASSERT_TRUE(applyLanguageFile(dir / "de.vex", app->languageTexts(), app->options()));
    tab->applyTexts();
    // The empty-result status uses the NoResults text before any search has run.
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "Nichts");
    EXPECT_EQ(child<QPushButton>("NLSS_searchbutton")->text(), "Suchen");
    serve();
    searchFor("trip");
    // The result count is put in front of ssresults_string: three results give "3 Treffer".
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "3 Treffer");
    EXPECT_EQ(child<QPushButton>("NLSS_searchbutton")->text(), "Suchen");  // given back after the request
}

TEST_F(NlssTabTest, SearchFillsTheTreeAndCollectionsGroupIt) {
    serve();
    // Index 6 of the age combo goes out as "ssDays=07" in the request the mock logs: a two-digit,
    // zero-padded day count.
    child<QComboBox>("NLSS_agecombo")->setCurrentIndex(6);
    searchFor("trip");
    EXPECT_NE(mock.log().find("ssDays=07"), std::string::npos);
    // Without collections, each result is its own top-level row.
    EXPECT_EQ(tab->model().rowCount(), 3);
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "3 results");
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->toolTip(), "Service notice");
    EXPECT_EQ(child<QPushButton>("NLSS_searchbutton")->text(), "Search");

    // Collections regroups the results already shown, with no new request, and stores its state in
    // the NLScoll option.
    child<QToolButton>("NLSS_collections")->click();
    // The two Trip parts become one parent at row 1, and "Notes about things" stays a top-level
    // row.
    ASSERT_EQ(tab->model().rowCount(), 2);
    const QModelIndex parent = tab->model().index(1, 0);
    EXPECT_EQ(tab->model().rowCount(parent), 2);
    // The parent's Parts column counts its children rather than showing a result's own value.
    EXPECT_EQ(tab->model().index(1, NlssModel::Parts).data().toString(), "2 files");
    // Each child reports the group as its parent, which the tree needs in order to nest it.
    EXPECT_EQ(tab->model().parent(tab->model().index(0, 0, parent)), parent);
    EXPECT_TRUE(app->options().NLSScoll);

    // A second click ungroups. The rows come back flat in reply order, with the notes row third.
    child<QToolButton>("NLSS_collections")->click();
    EXPECT_EQ(tab->model().rowCount(), 3);
    EXPECT_EQ(tab->model().index(2, 0).data().toString(), "Notes about things");

    // Ageing recomputes the texts and logs its time.
    LogQueue::instance().takeAll();
    // The log queue was drained just before, so only lines from this ageing pass are searched.
    tab->ageRows();
    std::string lines;
    for (const auto& n : LogQueue::instance().takeAll()) lines += n.text;
    EXPECT_NE(lines.find("NLSS search results ageing done in "), std::string::npos) << lines;
    EXPECT_FALSE(tab->model().index(0, NlssModel::Age).data().toString().isEmpty());
}

// Collections is clicked after Search but before the reply arrives. The loop presses it down on
// the first pass and back up on the second.
TEST_F(NlssTabTest, CollectionsPressedWhileSearchingGroupTheReply) {
    serve();
    for (bool down : {true, false}) {
        child<QComboBox>("NLSS_searchcombo")->setEditText(QStringLiteral("trip"));
        child<QPushButton>("NLSS_searchbutton")->click();
        ASSERT_TRUE(tab->search().busy());
        child<QToolButton>("NLSS_collections")->click();
        // The button flips at once even with a request pending.
        EXPECT_EQ(child<QToolButton>("NLSS_collections")->isChecked(), down);
        ASSERT_TRUE(spinUntil([&] { return !tab->search().busy(); }, 20s));
        // The reply is laid out with the state the button has when it arrives: grouped gives 2
        // rows, flat gives 3.
        EXPECT_EQ(tab->model().rowCount(), down ? 2 : 3) << "Collections " << (down ? "down" : "up");
    }
}

// The empty root index in isRowHidden refers to top-level rows.
TEST_F(NlssTabTest, FilterHidesRowsAfterItsDelay) {
    serve();
    searchFor("trip");
    child<QLineEdit>("NLSS_filteredit")->setText("part02");
    EXPECT_FALSE(tab->tree().isRowHidden(0, {}));  // not before the 500 ms delay
    // Include mode hides every row whose text lacks "part02": row 0 (part01) and row 2 (the notes)
    // disappear, and row 1 stays.
    ASSERT_TRUE(spinUntil([&] { return tab->tree().isRowHidden(0, {}); }, 3s));
    EXPECT_FALSE(tab->tree().isRowHidden(1, {}));
    EXPECT_TRUE(tab->tree().isRowHidden(2, {}));
    // Exclude turns the result round: row 0 is visible again and row 1, the only match, is hidden.
    child<QToolButton>("NLSS_filtertoggle")->click();  // exclude, at once
    EXPECT_FALSE(tab->tree().isRowHidden(0, {}));
    EXPECT_TRUE(tab->tree().isRowHidden(1, {}));
}

TEST_F(NlssTabTest, AddToQueueAndExportFromTheRowMenu) {
    serve();
    searchFor("trip");
    // Rows 0 and 2 are selected together; row 0 comes first.
    select(tab->model().index(0, 0));
    select(tab->model().index(2, 0));
    // The enter-name prompt: cancel ends the operation, OK may rename.
    tab->promptForName = [](std::string&, std::string&, std::string&) { return false; };
    tab->addToQueue(false);
    EXPECT_FALSE(tab->search().busy());
    // The prompt is offered the first selected row's name, and the new name it writes back is used
    // for the collection.
    tab->promptForName = [](std::string& name, std::string&, std::string&) {
        EXPECT_EQ(name, "Trip.part01.rar");
        name = "Trip";
        return true;
    };
    tab->addToQueue(false);
    ASSERT_TRUE(spinUntil([&] { return !tab->search().busy(); }, 20s));
    // Both selected rows land in a single collection named "Trip", one child per row.
    ASSERT_EQ(app->queue().collectionCount(), 1u);
    EXPECT_EQ(app->queue().collectionAt(0)->Name, "Trip");
    EXPECT_EQ(app->queue().collectionAt(0)->Children.size(), 2u);
    EXPECT_EQ(tab->model().index(0, NlssModel::Status).data().toString(), "Queued");
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "Export to queue done");

    // The dialog hook gets the first selected row's name as its proposal and returns a path
    // without an extension. The file is then written as "chosen.nzb", so the extension is added
    // afterwards.
    tab->chooseNzbFile = [&](const QString& proposed) {
        EXPECT_EQ(proposed, "Trip.part01.rar");  // the first selected row
        return QString::fromStdString((dir / "chosen").string());
    };
    tab->exportToNzb();
    ASSERT_TRUE(spinUntil([&] { return !tab->search().busy(); }, 20s));
    const std::string nzb = test::readFile(dir / "chosen.nzb");
    // "e@x" is the only id of result 3, the second selected row, so the NZB holds segments from
    // every selected row and not just the first.
    EXPECT_NE(nzb.find(">e@x</segment>"), std::string::npos) << nzb;
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "Export to NZB done");
}

TEST_F(NlssTabTest, MenuItemsFollowSelectionAndBusyState) {
    // "silent" keeps the request open, so the busy-state rules can be checked before Abort.
    serve("silent");
    QMenu* menu = child<QMenu>("NLSS_popup");
    // The row menu holds five actions.
    ASSERT_EQ(menu->actions().size(), 5);
    child<QComboBox>("NLSS_searchcombo")->setEditText("x");
    child<QPushButton>("NLSS_searchbutton")->click();
    EXPECT_TRUE(tab->search().busy());
    EXPECT_FALSE(child<QPushButton>("NLSS_searchbutton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("NLSS_clearbutton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("nlss_abortbutton")->isEnabled());
    child<QPushButton>("nlss_abortbutton")->click();
    // Abort ends the busy state at once; no event pumping is needed before the status reads
    // "Aborted!".
    EXPECT_FALSE(tab->search().busy());
    EXPECT_EQ(child<QLabel>("NLSS_statuslabel")->text(), "Aborted!");
    EXPECT_TRUE(child<QPushButton>("NLSS_searchbutton")->isEnabled());
    // With no row selected, every menu action is disabled, whether a search is running or not.
    for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();  // nothing selected
}

// With PromptForName on, "Add to queue" asks for the name with the program's
// own prompt (cancelled here: nothing is fetched).
TEST_F(NlssTabTest, AddToQueueAsksForTheNameWhenPromptForNameIsOn) {
    serve();
    searchFor("trip");
    select(tab->model().index(0, 0));
    // The promptForName hook is left as built, so the tab opens its own dialog.
    app->options().PromptForName = true;
    std::string asked;
    // addToQueue blocks inside the modal dialog's event loop. This 20 ms timer fires inside that
    // loop, records the dialog's class and rejects it, which lets addToQueue return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = d->metaObject()->className();
            d->reject();
        }
    });
    poll.start(20);
    tab->addToQueue(false);
    EXPECT_EQ(asked, "vexlo::PromptDialog");
    EXPECT_FALSE(tab->search().busy());
    EXPECT_EQ(app->queue().collectionCount(), 0u);
}

// A service that cannot be reached: the status keeps its text, the tooltip and
// a level-2 log line say why and where.
TEST_F(NlssTabTest, AFailedSearchShowsTheReasonAndAddress) {
    // No mock is started. The host option points at a loopback port with nothing listening, so the
    // connection is refused.
    const int port = test::freeLoopbackPort();
    app->options().Services.NLSSGeneralHost = "127.0.0.1:" + std::to_string(port);
    // Drained so that only the failed search's log lines are examined below.
    LogQueue::instance().takeAll();
    searchFor("trip");
    auto* status = child<QLabel>("NLSS_statuslabel");
    // The status text stays "SS down!" while the tooltip carries the reason.
    EXPECT_EQ(status->text(), "SS down!");
    EXPECT_TRUE(status->toolTip().contains("refused", Qt::CaseInsensitive)) << status->toolTip().toStdString();
    bool logged = false;
    for (const TLognode& n : LogQueue::instance().takeAll())
        if (n.level == LogError && !n.detail && n.text.ends_with(" [127.0.0.1:" + std::to_string(port) + "]"))
            logged = true;
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace vexlo
