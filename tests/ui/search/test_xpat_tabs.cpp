// The XPAT and Newsgroups tabs offscreen: named controls, favourites from the
// group list, the search request a click queues, merged rows in the tree with
// the filter and sorting, and the row menu's commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QToolButton>
#include <QHeaderView>
#include <QTreeView>

#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "app/AppController.h"
#include "engine/EngineControls.h"
#include "queue/Queue.h"
#include "search/server/ServerSearch.h"
#include "support/TestSupport.h"
#include "ui/search/GroupsModel.h"
#include "ui/search/GroupsTab.h"
#include "ui/search/XpatModel.h"
#include "ui/search/XpatTab.h"
#include "support_ui.h"

namespace vexlo {
namespace {

// Builds one NNTP overview line: number, subject, author, date, message-id, empty references, byte
// count and a line count of 1. The message-id comes from n, so each line is distinct. For example,
// overview(3, "alpha.nfo", 100) ends in "<id3@x>\t\t100\t1".
std::string overview(int n, const std::string& subject, std::int64_t bytes) {
    return std::to_string(n) + "\t" + subject + "\tme <me@x>\tTue, 25 Sep 2007 10:00:00 GMT\t<id" + std::to_string(n) +
           "@x>\t\t" + std::to_string(bytes) + "\t1";
}

// Runs the event loop for ms milliseconds (the 500 ms filter delay).
void wait(int ms) {
    // processEvents returns after at most 20 ms each call, so the loop checks the clock often and
    // timers such as the filter delay fire while it runs. Tests wait 700 ms to get past the 500 ms
    // delay.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each test gets a fresh temp directory, controller, search and both tabs. The two tabs are built
// on the same ServerSearch, so groups checked in the Newsgroups tab show up in the XPAT tab's
// favourite tree. SetUpTestSuite creates the offscreen application once for the suite.
struct XpatTabs : ::testing::Test {
    static void SetUpTestSuite() { test::uiApp(); }
    test::TempDir dir;
    std::unique_ptr<AppController> app;
    std::unique_ptr<ServerSearch> search;
    std::unique_ptr<XpatTab> xpat;
    std::unique_ptr<GroupsTab> groups;

    void SetUp() override {
        ProgramOptions po;
        // The data directory sits inside the temp dir, which is where
        // GroupListFileLoadsOnFirstShow puts misc/allgroups.vex for the tab to find.
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        app->options().DownloadDir = (dir / "dl").string();
        app->options().PromptForName = false;
        search = std::make_unique<ServerSearch>(app->queue(), app->options(), app->controls());
        xpat = std::make_unique<XpatTab>(*app, *search);
        groups = std::make_unique<GroupsTab>(*app, *search);
    }
    // Tears down the tabs first, then the search, then the controller, the reverse of the order
    // they were built in.
    void TearDown() override {
        xpat.reset();
        groups.reset();
        search.reset();
        app.reset();
    }
    template <class W>
    W* child(QWidget* tab, const char* name) {
        // Finds a descendant by object name. EXPECT rather than ASSERT reports the missing name
        // and lets the test continue.
        W* w = tab->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void fillGroups() {
        // groupLines is filled under groupLock, the lists' lock for the group data.
        std::lock_guard lock(search->lists().groupLock);
        for (int i = 0; i < 10; ++i)
            search->lists().groupLines.push_back("alt.g" + std::to_string(i) + (i == 2 ? ".linux" : "") + " 50 1 y");
    }
};

TEST_F(XpatTabs, ControlsCarryTheirNamesAndHints) {
    for (const char* name : {"XPAT_groupbutton", "XPAT_whatcombo", "XPAT_typecombo", "XPAT_searchcombo",
                             "XPAT_searchbutton", "XPAT_abortbutton", "XPAT_lastcheckbox", "XPAT_lastedit", "XPAT_fromcheckbox",
                             "XPAT_fromedit", "XPAT_casecheckbox", "XPAT_clearbutton", "XPAT_filteredit",
                             "XPAT_filtertoggle", "favtree", "xptree", "XPAT_popup"})
        EXPECT_NE(xpat->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // Checks one control's tooltip and that Abort starts disabled because no search is running.
    EXPECT_EQ(child<QPushButton>(xpat.get(), "XPAT_searchbutton")->toolTip(), "Go go go!");
    EXPECT_FALSE(child<QPushButton>(xpat.get(), "XPAT_abortbutton")->isEnabled());
    for (const char* name : {"NG_getgroupsbutton", "NG_allbutton", "NG_favbutton", "NG_filteredit", "NG_statuslabel", "groupstree"})
        EXPECT_NE(groups->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // The status reads shown/total, so it is 0/0 before any groups are loaded.
    EXPECT_EQ(groups->statusText(), "0/0");
    EXPECT_EQ(xpat->model().headerData(6, Qt::Horizontal).toString(), "Status");
    EXPECT_EQ(groups->model().headerData(1, Qt::Horizontal).toString(), "Number of messages");

    // wildmat disables "Case sensitive"; Last and From exclude each other.
    auto* cs = child<QCheckBox>(xpat.get(), "XPAT_casecheckbox");
    cs->setChecked(true);
    // Type index 1 is the wildmat choice, which unchecks and disables the case box even after it
    // was checked.
    child<QComboBox>(xpat.get(), "XPAT_typecombo")->setCurrentIndex(1);
    EXPECT_FALSE(cs->isChecked());
    EXPECT_FALSE(cs->isEnabled());
    child<QCheckBox>(xpat.get(), "XPAT_lastcheckbox")->setChecked(true);
    EXPECT_FALSE(child<QCheckBox>(xpat.get(), "XPAT_fromcheckbox")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(xpat.get(), "XPAT_fromedit")->isEnabled());
}

TEST_F(XpatTabs, GetGroupsFavouritesAndSearchRequest) {
    // Get groups queues exactly one request, tagged "GetGroups", and stays disabled until the
    // fetch is reported done.
    child<QPushButton>(groups.get(), "NG_getgroupsbutton")->click();
    EXPECT_FALSE(child<QPushButton>(groups.get(), "NG_getgroupsbutton")->isEnabled());
    ASSERT_EQ(search->lists().requests().size(), 1u);
    EXPECT_EQ(search->lists().requests()[0][0], "GetGroups");
    // Dropping the request means the later requestCount checks start from zero.
    search->lists().dropFirstRequest();
    fillGroups();
    // groupsFetched loads the ten lines from fillGroups, re-enables the button and sets the status
    // to 10/10.
    search->groupsFetched();
    EXPECT_TRUE(child<QPushButton>(groups.get(), "NG_getgroupsbutton")->isEnabled());
    EXPECT_EQ(groups->statusText(), "10/10");
    EXPECT_EQ(groups->model().rowCount(), 10);

    // Checking rows makes favourites; Fav shows the checked rows, the filter narrows them.
    for (int r : {1, 2, 4}) groups->model().setData(groups->model().index(r, 0), Qt::Checked, Qt::CheckStateRole);
    // Checking row 4 a second time adds no duplicate, so the favourite tree holds three items:
    // alt.g1, alt.g2.linux and alt.g4.
    groups->model().setData(groups->model().index(4, 0), Qt::Checked, Qt::CheckStateRole);
    auto* fav = child<QTreeWidget>(xpat.get(), "favtree");
    ASSERT_EQ(fav->topLevelItemCount(), 3);
    // Fav mode shows only the checked rows: 3 shown of 10.
    groups->showFavourites(true);
    EXPECT_EQ(groups->statusText(), "3/10");
    child<QLineEdit>(groups.get(), "NG_filteredit")->setText("linux");
    // After the filter delay, "linux" leaves only alt.g2.linux of the three favourites: 1/10.
    wait(700);
    EXPECT_EQ(groups->statusText(), "1/10");
    // Leaving Fav mode shows all rows again and empties the filter text.
    groups->showFavourites(false);
    EXPECT_EQ(groups->statusText(), "10/10");
    EXPECT_TRUE(child<QLineEdit>(groups.get(), "NG_filteredit")->text().isEmpty());

    // Without a checked favourite nothing is searched; with one, the request carries it.
    child<QComboBox>(xpat.get(), "XPAT_searchcombo")->setEditText("foo bar");
    // With no favourite checked in the XPAT tab, the click queues nothing.
    child<QPushButton>(xpat.get(), "XPAT_searchbutton")->click();
    EXPECT_EQ(search->lists().requestCount(), 0u);
    // Item 1 of the favourite tree is alt.g2.linux, the group the request must name.
    fav->topLevelItem(1)->setCheckState(0, Qt::Checked);
    child<QCheckBox>(xpat.get(), "XPAT_lastcheckbox")->setChecked(true);
    child<QLineEdit>(xpat.get(), "XPAT_lastedit")->setText("1000");
    child<QPushButton>(xpat.get(), "XPAT_searchbutton")->click();
    ASSERT_EQ(search->lists().requests().size(), 1u);
    // "foo bar" becomes a case-insensitive wildmat: each letter turns into a bracket pair such as
    // [Ff], the space into *, and the whole is wrapped in *. The Last value 1000 fills the fourth
    // field and From stays empty.
    EXPECT_EQ(search->lists().requests()[0],
              (SearchRequest{"XPAT", "alt.g2.linux", "*[Ff][Oo][Oo]*[Bb][Aa][Rr]*", "subject", "1000", ""}));
    // While the search runs, Search is disabled and Abort enabled, and the searched text is put
    // first in the combo's history.
    EXPECT_FALSE(child<QPushButton>(xpat.get(), "XPAT_searchbutton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(xpat.get(), "XPAT_abortbutton")->isEnabled());
    EXPECT_EQ(child<QComboBox>(xpat.get(), "XPAT_searchcombo")->itemText(0), "foo bar");
    // Abort drops pending requests, re-enables Search and raises the shared AbortSearch flag.
    child<QPushButton>(xpat.get(), "XPAT_abortbutton")->click();
    EXPECT_TRUE(child<QPushButton>(xpat.get(), "XPAT_searchbutton")->isEnabled());
    EXPECT_EQ(search->lists().requestCount(), 0u);
    EXPECT_TRUE(app->controls().AbortSearch.load());
    // A reported article number is written into the From edit.
    search->lists().onFromNumber(1201);
    EXPECT_EQ(child<QLineEdit>(xpat.get(), "XPAT_fromedit")->text(), "1201");
}

TEST_F(XpatTabs, RowsFilterSortAndMenuCommands) {
    // Parts (1/2) and (2/2) of beta.rar merge into one row, so four lines make three rows.
    search->lists().addResults({overview(1, "beta.rar (1/2)", 3000), overview(2, "beta.rar (2/2)", 3000),
                                overview(3, "alpha.nfo", 100), overview(4, "gamma.avi (1/3)", 5000)},
                               "alt.test");
    search->updatexpatlist();
    XpatModel& m = xpat->model();
    ASSERT_EQ(m.rowCount(), 3);
    // The first header click sorts the subjects ascending: alpha.nfo, beta.rar, gamma.avi.
    xpat->tree().header()->sectionClicked(XpatModel::Subject);
    EXPECT_EQ(m.data(m.index(0, XpatModel::Subject)).toString(), "alpha.nfo");
    // gamma.avi has only 1 of 3 parts, so it is Incomplete with a light red background. alpha.nfo
    // has no part count and gets the green one.
    EXPECT_EQ(m.data(m.index(2, XpatModel::Status)).toString(), "Incomplete");
    EXPECT_EQ(m.data(m.index(2, XpatModel::Parts)).toString(), "1/3");
    EXPECT_EQ(m.data(m.index(2, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 224, 224));
    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(199, 255, 199));
    // A second click on the same header reverses the order, so the rows are gamma, beta, alpha.
    xpat->tree().header()->sectionClicked(XpatModel::Subject);
    EXPECT_EQ(m.data(m.index(0, XpatModel::Subject)).toString(), "gamma.avi");

    child<QLineEdit>(xpat.get(), "XPAT_filteredit")->setText("beta");
    wait(700);
    // The "beta" filter hides gamma's row 0 and keeps beta's row 1. The toggle then inverts the
    // match, showing gamma and hiding beta.
    EXPECT_FALSE(xpat->tree().isRowHidden(1, {}));
    EXPECT_TRUE(xpat->tree().isRowHidden(0, {}));
    child<QToolButton>(xpat.get(), "XPAT_filtertoggle")->click();
    EXPECT_TRUE(xpat->tree().isRowHidden(1, {}));
    EXPECT_FALSE(xpat->tree().isRowHidden(0, {}));

    // Rows 0 (gamma) and 1 (beta), top to bottom.
    auto* sel = xpat->tree().selectionModel();
    // Beta is selected before gamma. Only gamma.avi's subject reaches the clipboard, and the NZB
    // follows the tree's top-to-bottom order rather than the order of selection.
    sel->select(m.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(m.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    xpat->copySubject();
    EXPECT_EQ(QApplication::clipboard()->text(), "gamma.avi");
    const QString nzb = QString::fromStdString((dir / "pick").string());
    // Replacing the file chooser avoids a dialog. The path has no extension, and the export writes
    // pick.nzb.
    xpat->chooseNzbFile = [&] { return nzb; };
    xpat->exportToNzb();
    const std::string doc = test::readFile(dir / "pick.nzb");
    // The string comparison proves gamma's article is written before beta's.
    EXPECT_LT(doc.find("gamma.avi (1/3)"), doc.find("beta.rar (1/2)")) << doc;

    const std::int64_t before = app->queue().QueueRemainingBytes;
    // The new collection is named after gamma.avi, starts paused, leaves QueueRemainingBytes
    // unchanged and holds one file per selected row.
    xpat->addToQueue(1);
    ASSERT_EQ(app->queue().collections().size(), 1u);
    const QueueEntry& c = *app->queue().collections()[0];
    EXPECT_EQ(c.Name, "gamma.avi");
    EXPECT_EQ(c.Status, CollectionPaused);
    EXPECT_EQ(app->queue().QueueRemainingBytes, before);
    ASSERT_EQ(c.Children.size(), 2u);
    // SortNZBWhileImporting sorts the collection's files by name.
    EXPECT_EQ(c.Children[0]->Name, "beta.rar");
    EXPECT_EQ(c.Children[1]->Name, "gamma.avi");
    // Queuing marks the gamma row as Queued in the model.
    EXPECT_EQ(m.data(m.index(0, XpatModel::Status)).toString(), "Queued");

    // Clear empties the model and resets each queued file's XpatResult to null.
    child<QPushButton>(xpat.get(), "XPAT_clearbutton")->click();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(c.Children[0]->XpatResult, nullptr);
    EXPECT_EQ(c.Children[1]->XpatResult, nullptr);
}

TEST_F(XpatTabs, AFullResultListStopsTheSearchWithItsStatusUntilCleared) {
    // The limit is 1 MB. The 4000 subjects below carry 400 padding bytes each, 1,600,000 bytes in
    // all, so the list fills before every line is added.
    app->options().XPATMemoryLimit = 1;  // MB
    fillGroups();
    search->groupsFetched();
    groups->model().setData(groups->model().index(0, 0), Qt::Checked, Qt::CheckStateRole);
    child<QTreeWidget>(xpat.get(), "favtree")->topLevelItem(0)->setCheckState(0, Qt::Checked);
    child<QComboBox>(xpat.get(), "XPAT_searchcombo")->setEditText("post");
    child<QPushButton>(xpat.get(), "XPAT_searchbutton")->click();
    ASSERT_TRUE(search->lists().searchRunning);
    const std::string padding(400, 'p');
    std::vector<std::string> lines;
    // Each subject carries its own number, so no two lines merge and each line would be its own
    // row.
    for (int i = 0; i < 4000; ++i) lines.push_back(overview(i + 1, "post" + std::to_string(i) + padding + " (1/2)", 100));
    search->lists().addResults(lines, "alt.g0");
    search->updatexpatlist();
    auto* label = child<QLabel>(xpat.get(), "XPAT_statuslabel");
    // On reaching the limit, the tab shows the stop reason, resets both buttons and raises
    // AbortSearch. Only part of the 4000 lines become rows.
    EXPECT_EQ(label->text(), "XPAT search stopped: its results would take more than 1 MB");
    EXPECT_TRUE(child<QPushButton>(xpat.get(), "XPAT_searchbutton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(xpat.get(), "XPAT_abortbutton")->isEnabled());
    EXPECT_TRUE(app->controls().AbortSearch.load());
    const int shown = xpat->model().rowCount();
    EXPECT_GT(shown, 100);
    EXPECT_LT(shown, 4000);
    // Searching again while the list is full stops at the first lines, with the same status.
    app->controls().AbortSearch.store(false);
    child<QPushButton>(xpat.get(), "XPAT_searchbutton")->click();
    // Starting a search clears the status. The next batch is refused because the list is still
    // full: the status returns, searchRunning drops and the row count stays the same.
    EXPECT_TRUE(label->text().isEmpty());
    search->lists().addResults({overview(5000, "late (1/1)", 100)}, "alt.g0");
    search->updatexpatlist();
    EXPECT_EQ(label->text(), "XPAT search stopped: its results would take more than 1 MB");
    EXPECT_FALSE(search->lists().searchRunning);
    EXPECT_EQ(xpat->model().rowCount(), shown);
    // Clear empties the list: the status goes and a search takes lines again.
    child<QPushButton>(xpat.get(), "XPAT_clearbutton")->click();
    EXPECT_TRUE(label->text().isEmpty());
    child<QPushButton>(xpat.get(), "XPAT_searchbutton")->click();
    search->lists().addResults({overview(5001, "fresh (1/1)", 100)}, "alt.g0");
    search->updatexpatlist();
    EXPECT_EQ(xpat->model().rowCount(), 1);
    EXPECT_TRUE(search->lists().searchRunning);
}

TEST_F(XpatTabs, GroupListFileLoadsOnFirstShow) {
    GroupList list;
    std::vector<std::string> lines{"alt.one 10 1 y", "alt.two 10 1 n"};
    // Two groups are stored, with only alt.two checked, in misc/allgroups.vex under the fixture's
    // data directory.
    list.fill(lines);
    list.setChecked(1, true);
    std::filesystem::create_directories(dir / "data" / "misc");
    ASSERT_TRUE(list.save(dir / "data" / "misc" / "allgroups.vex"));
    // Showing the tab loads that file: both groups listed, one favourite, and changed() false
    // because nothing differs from the file.
    groups->show();
    EXPECT_EQ(groups->statusText(), "2/2");
    EXPECT_EQ(child<QTreeWidget>(xpat.get(), "favtree")->topLevelItemCount(), 1);
    EXPECT_FALSE(search->groups().changed());
}

TEST_F(XpatTabs, StatusCellShowsTheQueueBarInItsStateColours) {
    search->lists().addResults({overview(1, "bar.rar (1/2)", 3000)}, "alt.test");
    search->updatexpatlist();
    XpatModel& m = xpat->model();
    ASSERT_EQ(m.rowCount(), 1);
    // The loop sets the row's queue flags directly, then paints only the Status cell with the
    // delegate for that column.
    XpatRow& row = *m.rowAt(0);
    QAbstractItemDelegate* delegate = xpat->tree().itemDelegateForColumn(XpatModel::Status);
    ASSERT_NE(delegate, nullptr);
    struct Case {
        const char* name;
        bool decoding, downloading;
        int percent;
        QColor frame, fill;
    } cases[] = {
        {"decoding", true, false, 60, Qt::black, QColor(255, 204, 255)},
        {"downloading", false, true, 60, Qt::black, QColor(168, 200, 244)},
        {"waiting", false, false, 60, QColor(170, 170, 170), QColor(201, 201, 201)},
        {"no bar", false, false, -1, QColor(), QColor()},
    };
    for (const Case& c : cases) {
        row.Queued = true;
        row.Decoding = c.decoding;
        row.Downloading = c.downloading;
        row.QueuePercent = c.percent;
        // A white 200x20 image makes unpainted pixels easy to tell apart.
        QImage img(200, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 200, 20);
            delegate->paint(&p, option, m.index(0, XpatModel::Status));
        }
        // A percent of -1 draws no bar, so the left edge shows only the queued row's background
        // colour.
        if (c.percent < 0) {
            EXPECT_EQ(QColor(img.pixel(1, 10)), QColor(253, 253, 253)) << c.name;  // the queued row's background
            continue;
        }
        // x = 1 hits the frame. At 60 % the fill reaches about x = 120 of 200, so x = 100 lies
        // inside it and x = 180 stays white.
        EXPECT_EQ(QColor(img.pixel(1, 10)), c.frame) << c.name;
        EXPECT_EQ(QColor(img.pixel(100, 2)), c.fill) << c.name;   // inside the 60 % filled
        EXPECT_EQ(QColor(img.pixel(180, 2)), QColor(Qt::white)) << c.name;  // past it
    }
}

}  // namespace
}  // namespace vexlo
