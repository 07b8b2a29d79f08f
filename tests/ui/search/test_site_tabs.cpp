// The six web search site tabs in the main window, offscreen, each against a
// loopback HTTP fixture of its own: search, paging, NFO, Add to queue into the
// import, the busy rules, the filter box, the group lists, sorting, the enter
// name prompt, the HTTP proxy after the setup dialog's OK and the global
// search box pressing the ticked tabs' Search buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "HttpFixture.h"
#include "SiteServer.h"
#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/Log.h"
#include "config/Options.h"
#include "search/sites/SiteSearch.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/GlobalSearchBox.h"
#include "ui/window/MainWindow.h"
#include "ui/search/SiteModel.h"
#include "ui/search/SiteTab.h"
#include "ui/search/SiteTabLayout.h"
#include "ui/shared/WordFilterProxy.h"

using namespace vexlo;
using namespace std::chrono_literals;
using vexlo::test::spinUntil;
namespace fs = std::filesystem;

namespace {

// How the first row's subject, "Film.Title.2008 \"film.nfo\" yEnc", ends up as a collection name
// and an NZB file name: the double quotes are dropped.
const std::string kFilmName = "Film.Title.2008 film.nfo yEnc";  // the first row's subject, cleaned

// Every test gets one loopback HTTP fixture per site kind, and each answers with its own site's
// pages. A QtMainThread serves as MainThread for the test, and the controller is started before
// the window is built.
struct SiteTabs : ::testing::Test {
    // The first member, so the QApplication exists before any widget member is created.
    QApplication& qapp = test::uiApp();
    test::TempDir dir;
    // Installed in SetUp before the controller starts, and removed in TearDown only after the
    // window and controller are gone.
    QtMainThread mainThread;
    std::map<SiteKind, std::unique_ptr<test::HttpFixture>> servers;
    // Read on every request. When set, every site server answers with a stalled reply, which keeps
    // searches in flight.
    bool stall = false;
    // Counts NZB replies across all servers, so each NZB gets a distinct post name.
    int nzbCount = 0;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override {
        MainThread::install(&mainThread);
        // Drained so tests only see log lines they produce.
        LogQueue::instance().takeAll();
        for (SiteKind k : kSiteKinds)
            servers[k] = std::make_unique<test::HttpFixture>([this, k](const test::FixtureRequest& r) {
                if (stall) return test::FixtureReply{200, {}, {}, true};
                const QByteArray path = r.path();
                // The "?server=2" query picks the second Binsearch group list.
                if (k == SiteKind::Binsearch && path.startsWith("/groups.php"))
                    return test::FixtureReply{200, QByteArray::fromStdString(test::binsearchGroupsPage(
                                                       {"a.b.x"}, path.endsWith("?server=2")))};
                if (k == SiteKind::Aeton && path == "/")
                    return test::FixtureReply{200, QByteArray::fromStdString(test::aetonFrontPage({"a.b.one", "a.b.two"}))};
                test::FixtureReply reply = test::serveSite(k, r, root(k));
                // Every NZB names other files, so the import takes each as a collection of its own.
                if (reply.body.contains("<nzb"))
                    reply.body = QByteArray::fromStdString(test::nzbDocument("Post " + std::to_string(++nzbCount)));
                return reply;
            });
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", po);
        // The controller is started before any options are changed or any window exists.
        ASSERT_TRUE(c->start());
        TOptions& o = c->options();
        TServiceSettings& s = o.Services;
        // Each service root points at its own fixture, so a request can be traced to a single
        // site.
        s.NewzleechRoot = root(SiteKind::Newzleech);
        s.BinsearchRoot = root(SiteKind::Binsearch);
        s.BNLRoot = root(SiteKind::Bnl);
        s.NZBidxRoot = root(SiteKind::NzbIndex);
        s.YabRoot = root(SiteKind::Yabse);
        s.AetonRoot = root(SiteKind::Aeton);
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        o.PromptForName = false;
        // Kept off so that the saved .nzb files can be checked after import.
        o.DeleteNZBAfterImport = false;
        o.MergeNZB = false;  // two adds of one name stay two collections
        // Viewed NFOs are then saved under data/NFO, which the NFO check looks for.
        o.SaveViewedNFOFile = true;
    }
    // teardown runs while the window still exists; the MainThread hook is removed last.
    void TearDown() override {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // at() is used here; every kind in kSiteKinds got a server in SetUp.
    std::string root(SiteKind k) const { return servers.at(k)->root().toStdString(); }
    // The window is built inside each test, so tests can first change options, group files or a
    // site root that it reads when created.
    void open() { w = std::make_unique<MainWindow>(*c); }
    // Finds the tab whose search reports the kind; returns nullptr if there is none.
    SiteTab* tab(SiteKind k) const {
        for (SiteTab* t : w->findChildren<SiteTab*>())
            if (t->search().kind() == k) return t;
        return nullptr;
    }
    template <class W>
    static W* child(SiteTab* t, const char* name) {
        W* found = t->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Matches by name suffix because each tab puts its own prefix on its action names.
    // "_addtoqueue" does not match "..._addtoqueuepaused", since that name ends in "paused".
    // Returns nullptr if no action matches.
    static QAction* action(SiteTab* t, const char* suffix) {
        for (QAction* a : t->menu().actions())
            if (a->objectName().endsWith(QLatin1String(suffix))) return a;
        return nullptr;
    }
    static bool wait(SiteTab* t) { return spinUntil([t] { return !t->search().busy(); }); }
    // Only starts the search; callers check the busy state or wait themselves.
    static void search(SiteTab* t, const char* text) {
        child<QComboBox>(t, t->siteLayout().searchBox)->setEditText(QString::fromLatin1(text));
        child<QPushButton>(t, t->siteLayout().searchButton)->click();
    }
    // Takes the index from the filter proxy the tree shows, so row numbers count visible rows.
    // ClearAndSelect replaces any earlier selection.
    static void selectRow(SiteTab* t, int row) {
        t->tree().selectionModel()->select(t->filter().index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Column 0 text of a visible row.
    static QString subjectAt(SiteTab* t, int row) { return t->filter().index(row, 0).data().toString(); }
};

TEST_F(SiteTabs, EverySiteSearchesPagesShowsNfosAndAddsToTheQueue) {
    open();
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        SiteTab* t = tab(k);
        ASSERT_NE(t, nullptr);
        const SiteTabLayout& l = t->siteLayout();
        EXPECT_EQ(w->tabPage(QLatin1String(l.tabPrefix)), t);
        // Layout fields that are null for a site are skipped; every other name must exist in the
        // tab.
        for (const char* name : {l.tree, l.popup, l.searchBox, l.searchButton, l.abortButton, l.clearButton, l.prevButton,
                                 l.nextButton, l.browseButton, l.fetchButton, l.filterEdit, l.filterToggle,
                                 l.statusLabel, l.groupSetBox, l.groupsBox, l.groupIdsBox, l.perPage.name, l.age.name,
                                 l.sort.name, l.sizeMode.name, l.minSize.name, l.maxSize.name, l.collections.name,
                                 l.nfoOnly.name, l.complete.name, l.crossposts.name})
            if (name) EXPECT_NE(t->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
        auto* searchButton = child<QPushButton>(t, l.searchButton);
        auto* prev = child<QPushButton>(t, l.prevButton);
        auto* next = child<QPushButton>(t, l.nextButton);
        auto* status = child<QLabel>(t, l.statusLabel);
        EXPECT_EQ(status->text(), "No results");
        EXPECT_EQ(t->model().columnCount(), static_cast<int>(l.columns.size()));
        EXPECT_LE(t->minimumSizeHint().width(), 800) << "the tab fits a small screen";

        // While the request runs, the Search button is disabled and reads "--".
        search(t, "film title");
        EXPECT_TRUE(t->search().busy());
        EXPECT_FALSE(searchButton->isEnabled());
        EXPECT_EQ(searchButton->text(), "--");
        ASSERT_TRUE(wait(t));
        // Page one has two rows; Prev is disabled and Next enabled.
        ASSERT_EQ(t->model().rowCount(), 2);
        EXPECT_EQ(subjectAt(t, 0), "Film.Title.2008 \"film.nfo\" yEnc");
        EXPECT_EQ(searchButton->text(), "Search");
        EXPECT_TRUE(searchButton->isEnabled());
        EXPECT_FALSE(prev->isEnabled());
        EXPECT_TRUE(next->isEnabled());
        const QString page1 = status->text();
        EXPECT_NE(page1, "No results");
        // The search text becomes the first entry of both the tab's history in the options and the
        // combo's list.
        EXPECT_EQ(c->options().SearchBoxes[static_cast<std::size_t>(l.history)].searchstrings.front(), "film title");
        EXPECT_EQ(child<QComboBox>(t, l.searchBox)->itemText(0), "film title");

        // Page two has one row. isSecondPage checks that the request sent for it is that site's
        // second-page request.
        next->click();
        ASSERT_TRUE(wait(t));
        ASSERT_EQ(t->model().rowCount(), 1);
        EXPECT_EQ(subjectAt(t, 0), "Page two post");
        EXPECT_TRUE(test::isSecondPage(servers[k]->requests.back(), k));
        EXPECT_TRUE(prev->isEnabled());
        // Going back gives the same two rows and the same status text as the first visit.
        prev->click();
        ASSERT_TRUE(wait(t));
        ASSERT_EQ(t->model().rowCount(), 2);
        EXPECT_EQ(status->text(), page1);

        // Only sites whose layout has NFO links offer the View NFO action.
        QAction* nfo = action(t, "_viewnfo");
        EXPECT_EQ(nfo != nullptr, l.nfoLinks);
        QString caption, text;
        // The showNfo hook captures the caption and body instead of showing a window.
        t->showNfo = [&](const QString& cap, const QString& body) { caption = cap, text = body; };
        selectRow(t, 0);
        // A double-click opens the NFO. On sites without NFO links, the caption stays empty.
        emit t->tree().doubleClicked(t->filter().index(0, 0));
        ASSERT_TRUE(wait(t));
        if (l.nfoLinks) {
            EXPECT_EQ(caption, "film.nfo");
            EXPECT_EQ(text, "NFO line one\nline two\n");
            EXPECT_TRUE(fs::exists(dir / "data" / "NFO" / "film.nfo")) << "SaveViewedNFOFile keeps it";
            // Removed so the next site's NFO check starts from an empty folder.
            fs::remove_all(dir / "data" / "NFO");
        } else {
            EXPECT_TRUE(caption.isEmpty());
        }

        const std::size_t before = c->queue().collectionCount();
        // The same row is added twice. With MergeNZB off, this gives two collections.
        for (int i = 0; i < 2; ++i) {
            action(t, "_addtoqueue")->trigger();
            ASSERT_TRUE(wait(t));
        }
        // The import finishes later than the fetch, so this waits until the collection count rises
        // by two.
        ASSERT_TRUE(spinUntil([&] { return c->queue().collectionCount() == before + 2; }));
        EXPECT_EQ(c->queue().collectionAt(before)->Name, kFilmName);
        EXPECT_EQ(c->queue().collectionAt(before + 1)->Name, kFilmName);
        EXPECT_TRUE(fs::exists(dir / "nzb" / (kFilmName + ".nzb")));
        // The second file of the same name is saved with an "x" added before ".nzb".
        EXPECT_TRUE(fs::exists(dir / "nzb" / (kFilmName + "x.nzb")));
        // Removed so the next site's file names are checked from an empty folder.
        fs::remove_all(dir / "nzb");

        // Clear empties the model, resets the status, and disables Next.
        child<QPushButton>(t, l.clearButton)->click();
        EXPECT_EQ(t->model().rowCount(), 0);
        EXPECT_EQ(status->text(), "No results");
        EXPECT_FALSE(next->isEnabled());
    }
}

TEST_F(SiteTabs, BusyTabsDisableTheFetchItemsAndAbortRestoresTheButtons) {
    open();
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        SiteTab* t = tab(k);
        const SiteTabLayout& l = t->siteLayout();
        stall = false;
        search(t, "film");
        ASSERT_TRUE(wait(t));
        selectRow(t, 0);
        // After a completed search, with a row selected, every menu action is enabled.
        for (QAction* a : t->menu().actions()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

        stall = true;
        search(t, "film again");
        // Stall is set, so this second search stays in flight.
        ASSERT_TRUE(t->search().busy());
        selectRow(t, 0);
        // While a request is in flight, the fetching items (add, add paused, NFO) are off; copying
        // the subject works without a request and stays on.
        EXPECT_FALSE(action(t, "_addtoqueue")->isEnabled());
        EXPECT_FALSE(action(t, "_addtoqueuepaused")->isEnabled());
        if (l.nfoLinks) EXPECT_FALSE(action(t, "_viewnfo")->isEnabled());
        EXPECT_TRUE(action(t, "_copysubject")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(t, l.abortButton)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(t, l.nextButton)->isEnabled());
        const std::size_t asked = servers[k]->requests.size();
        // Calling the fetches directly while busy sends nothing, as the unchanged request count
        // shows.
        t->addToQueue(false);
        t->viewNfo();
        EXPECT_EQ(servers[k]->requests.size(), asked) << "nothing is sent while a request is in flight";

        // Abort ends the search at once. It restores the caption and re-enables Search, disables
        // Abort and Next, and turns the add item back on for the row that is still selected.
        child<QPushButton>(t, l.abortButton)->click();
        EXPECT_FALSE(t->search().busy());
        EXPECT_EQ(child<QLabel>(t, l.statusLabel)->text(), "Aborted!");
        EXPECT_EQ(child<QPushButton>(t, l.searchButton)->text(), "Search");
        EXPECT_TRUE(child<QPushButton>(t, l.searchButton)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(t, l.abortButton)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(t, l.nextButton)->isEnabled());
        EXPECT_TRUE(action(t, "_addtoqueue")->isEnabled());
    }
    stall = false;
}

TEST_F(SiteTabs, FilterWordsIncludeOrExcludeRows) {
    open();
    SiteTab* t = tab(SiteKind::Binsearch);
    search(t, "film");
    ASSERT_TRUE(wait(t));
    // Names are used as they stand: the edit is "bs_" in lower case, the toggle "BS_".
    auto* edit = child<QLineEdit>(t, "bs_filteredit");
    auto* toggle = child<QToolButton>(t, "BS_filtertoggle");
    // Include mode keeps only rows that contain every word, ignoring case. Only the first row has
    // both "film" and "yenc".
    edit->setText(QStringLiteral("FILM yenc"));
    ASSERT_TRUE(spinUntil([&] { return t->filter().rowCount() == 1; }, 3s));
    EXPECT_EQ(subjectAt(t, 0), "Film.Title.2008 \"film.nfo\" yEnc");
    // The toggle switches to exclude at once, without the typing delay, and hides the row that
    // matched.
    toggle->click();
    EXPECT_EQ(toggle->text(), "Exclude");
    ASSERT_EQ(t->filter().rowCount(), 1);
    EXPECT_EQ(subjectAt(t, 0), "Other post");
    // Only one of the two words: not all occur, so exclude mode shows both.
    edit->setText(QStringLiteral("film other"));
    ASSERT_TRUE(spinUntil([&] { return t->filter().rowCount() == 2; }, 3s));
    toggle->click();
    ASSERT_TRUE(spinUntil([&] { return t->filter().rowCount() == 0; }, 3s));
    edit->clear();
    ASSERT_TRUE(spinUntil([&] { return t->filter().rowCount() == 2; }, 3s));
    // A new page is filtered at once.
    edit->setText(QStringLiteral("two"));
    ASSERT_TRUE(spinUntil([&] { return t->filter().rowCount() == 0; }, 3s));
    // The page-two row "Page two post" is filtered as soon as it arrives, without the typing
    // delay.
    child<QPushButton>(t, "BS_nextbutton")->click();
    ASSERT_TRUE(wait(t));
    EXPECT_EQ(t->filter().rowCount(), 1);
}

TEST_F(SiteTabs, LanguageFileReplacesStatusTextsAndSearchCaption) {
    open();
    const fs::path lang = dir / "de.vex";
    // The [Misc] keys apply to every site tab. [bstree] COLUMN_0 renames only the Binsearch tree's
    // first column.
    std::ofstream(lang) << "[Misc]\nSearch_string=Suchen\nNoResults=Keine Treffer\naborted_string=Abgebrochen\n"
                           "[bstree]\nCOLUMN_0=Betreff\n";
    ASSERT_TRUE(w->applyLanguageFile(QString::fromStdString(lang.string())));
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        EXPECT_EQ(child<QLabel>(tab(k), tab(k)->siteLayout().statusLabel)->text(), "Keine Treffer");
        EXPECT_EQ(child<QPushButton>(tab(k), tab(k)->siteLayout().searchButton)->text(), "Suchen");
    }
    SiteTab* t = tab(SiteKind::Binsearch);
    EXPECT_EQ(t->model().headerData(0, Qt::Horizontal).toString(), "Betreff");
    stall = true;
    search(t, "film");
    child<QPushButton>(t, "BS_abortbutton")->click();
    // The aborted status uses aborted_string, and the caption restored after Abort is the
    // translated one.
    EXPECT_EQ(child<QLabel>(t, "BS_statuslabel")->text(), "Abgebrochen");
    EXPECT_EQ(child<QPushButton>(t, "BS_searchbutton")->text(), "Suchen");
    stall = false;
}

TEST_F(SiteTabs, CopySubjectTakesTheFirstSelectedRow) {
    open();
    SiteTab* t = tab(SiteKind::Bnl);
    search(t, "film");
    ASSERT_TRUE(wait(t));
    EXPECT_FALSE(action(t, "_copysubject")->isEnabled()) << "nothing selected";
    // Row 1 is selected before row 0.
    t->tree().selectionModel()->select(t->filter().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    t->tree().selectionModel()->select(t->filter().index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Copy takes the row nearest the top (row 0), not the one selected first.
    action(t, "_copysubject")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Film.Title.2008 \"film.nfo\" yEnc");
}

TEST_F(SiteTabs, SearchBoxEnterSearchesAndDoubleClickEmptiesIt) {
    open();
    SiteTab* t = tab(SiteKind::Yabse);
    auto* box = child<QComboBox>(t, "yab_search_combo");
    box->setEditText(QStringLiteral("space opera"));
    // Enter in the search line starts a search. A second Enter while the first is running is
    // ignored, so the server sees exactly one request.
    emit box->lineEdit()->returnPressed();
    ASSERT_TRUE(t->search().busy());
    emit box->lineEdit()->returnPressed();  // ignored while busy
    ASSERT_TRUE(wait(t));
    EXPECT_EQ(servers[SiteKind::Yabse]->requests.size(), 1u);
    EXPECT_EQ(servers[SiteKind::Yabse]->requests.back().value("q"), "space+opera") << "blanks become \"+\" first";
    // A double-click on the search line empties it.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(box->lineEdit(), &dbl);
    EXPECT_TRUE(box->currentText().isEmpty());
    // An empty text with a group chosen browses the group.
    auto* groups = child<QComboBox>(t, "yab_groups_combo");
    ASSERT_GE(groups->count(), 2);
    // With the text empty and a group chosen, Enter browses that group instead of searching.
    groups->setCurrentIndex(1);
    emit box->lineEdit()->returnPressed();
    ASSERT_TRUE(wait(t));
    EXPECT_TRUE(servers[SiteKind::Yabse]->requests.back().path().startsWith("/browsegroups.php?group=alt.binaries.test"));
}

TEST_F(SiteTabs, GroupListsComeFromTheirFilesAndFetchShowsWhileOneIsMissing) {
    fs::create_directories(dir / "data" / "misc");
    // Written before the window opens: group set 0 (BSwhat 0) reads bsglist1.vex, and the second
    // list's file does not exist yet.
    std::ofstream(dir / "data" / "misc" / "bsglist1.vex") << "a.b.one\na.b.two\n";
    c->options().BSwhat = 0;
    open();
    SiteTab* bs = tab(SiteKind::Binsearch);
    auto* groups = child<QComboBox>(bs, "BS_groupscombo");
    auto* fetch = child<QPushButton>(bs, "bs_fetchbutton");
    auto* browse = child<QPushButton>(bs, "BS_browsebutton");
    // "all groups" plus the two groups from the file.
    ASSERT_EQ(groups->count(), 3);
    EXPECT_EQ(groups->itemText(0), "all groups");
    EXPECT_EQ(groups->itemText(2), "a.b.two");
    EXPECT_FALSE(fetch->isHidden()) << "bsglist2.vex is missing";
    // Browse needs a specific group; with "all groups" chosen it stays disabled.
    EXPECT_FALSE(browse->isEnabled());
    groups->setCurrentIndex(2);
    EXPECT_TRUE(browse->isEnabled());

    // Switching to set 1 stores BSwhat 1. The list then shrinks to "all groups", because
    // bsglist2.vex is missing.
    child<QComboBox>(bs, "BS_groupcombo")->setCurrentIndex(1);
    EXPECT_EQ(c->options().BSwhat, 1);
    EXPECT_EQ(groups->count(), 1);
    // Fetch asks for the second server's group list. The fixture answers with the single group
    // "a.b.x".
    fetch->click();
    ASSERT_TRUE(wait(bs));
    EXPECT_EQ(servers[SiteKind::Binsearch]->requests.back().path(), "/groups.php?server=2");
    ASSERT_EQ(groups->count(), 2);
    EXPECT_EQ(groups->itemText(1), "a.b.x");
    // Saving the fetched list to bsglist2.vex hides Fetch.
    EXPECT_EQ(child<QLabel>(bs, "BS_statuslabel")->text(), "1 groups");
    EXPECT_TRUE(fs::exists(dir / "data" / "misc" / "bsglist2.vex"));
    EXPECT_TRUE(fetch->isHidden());
    groups->setCurrentIndex(1);
    browse->click();
    ASSERT_TRUE(wait(bs));
    // Browsing now includes the chosen set as "server=2".
    EXPECT_TRUE(servers[SiteKind::Binsearch]->requests.back().path().startsWith("/browse.php?bg=a.b.x&server=2&"));
    child<QComboBox>(bs, "BS_groupcombo")->setCurrentIndex(0);
    // Set 0 brings back its three entries from bsglist1.vex.
    EXPECT_EQ(groups->count(), 3);

    SiteTab* aeton = tab(SiteKind::Aeton);
    auto* aetonFetch = child<QPushButton>(aeton, "aeton_fetchbutton");
    // Aeton has no list file, so Fetch shows and the combo holds only its first entry.
    EXPECT_FALSE(aetonFetch->isHidden());
    EXPECT_EQ(child<QComboBox>(aeton, "aeton_groupscombo")->count(), 1);
    aetonFetch->click();
    ASSERT_TRUE(wait(aeton));
    // The two groups read from the fixture's front page join the first entry, and the list is
    // saved to aetonglist.vex.
    EXPECT_EQ(child<QComboBox>(aeton, "aeton_groupscombo")->count(), 3);
    EXPECT_TRUE(fs::exists(dir / "data" / "misc" / "aetonglist.vex"));
    EXPECT_TRUE(aetonFetch->isHidden());
}

TEST_F(SiteTabs, HeaderClicksSortByTheKeysAndReverse) {
    open();
    SiteTab* t = tab(SiteKind::Binsearch);
    auto row = [](const char* subject, std::int64_t size, int ageKey, float completion, int files) {
        SiteRow r;
        r.subject = subject;
        r.size = size;
        r.sizeText = std::to_string(size);
        r.ageKey = ageKey;
        r.completion = completion;
        r.files = files;
        return r;
    };
    // The rows are placed directly in the search and the model is reloaded, so sorting is tested
    // without a request.
    t->search().rows() = {row("beta", 900, 60, 50.0f, 1), row("Alpha", 10000, 1440, 100.0f, 3),
                          row("gamma", 20, 5, 75.0f, 2)};
    t->model().reload();
    struct Case {
        SiteColumn column;
        const char* first;
        const char* reversedFirst;
    };
    // Expected first rows for one click and for a second click. Size (gamma 20), age key (gamma 5)
    // and files (beta 1) start from the smallest. Completion starts from the largest (Alpha 100).
    const Case cases[] = {
        {SiteColumn::Subject, "Alpha", "gamma"}, {SiteColumn::Size, "gamma", "Alpha"},
        {SiteColumn::Age, "gamma", "Alpha"},     {SiteColumn::Completion, "Alpha", "beta"},
        {SiteColumn::Files, "beta", "Alpha"},
    };
    const auto& columns = t->siteLayout().columns;
    for (const Case& c : cases) {
        // The header section is the column's position in this site's layout.
        const int section = static_cast<int>(std::find(columns.begin(), columns.end(), c.column) - columns.begin());
        SCOPED_TRACE(section);
        // Sorting reorders search().rows() itself, which is why the check reads rows().front().
        t->model().sort(section);
        EXPECT_EQ(t->search().rows().front().subject, c.first);
        // A second sort on the same section reverses the order.
        t->model().sort(section);
        EXPECT_EQ(t->search().rows().front().subject, c.reversedFirst);
    }
    // Colours: a complete collection in the darker green, an incomplete single file in the light red.
    t->search().rows()[0] = row("x", 1, 1, 100.0f, 3);
    t->search().rows()[1] = row("y", 1, 1, 40.0f, 1);
    t->search().rows()[1].incomplete = true;
    t->model().reload();
    // The fully complete three-file row is (183, 255, 183). The incomplete single file at 40 % is
    // (255, 224, 224).
    EXPECT_EQ(t->model().data(t->model().index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(183, 255, 183));
    EXPECT_EQ(t->model().data(t->model().index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 224, 224));
}

TEST_F(SiteTabs, EnterNamePromptCancelsOrRenames) {
    // Set before the window is built.
    c->options().PromptForName = true;
    open();
    SiteTab* t = tab(SiteKind::NzbIndex);
    search(t, "film");
    ASSERT_TRUE(wait(t));
    selectRow(t, 0);
    const std::size_t asked = servers[SiteKind::NzbIndex]->requests.size();
    std::string offered;
    t->promptForName = [&](std::string& name, std::string&, std::string&) {
        offered = name;
        return false;
    };
    // A cancelled prompt sends nothing and leaves the tab idle.
    t->addToQueue(true);
    EXPECT_FALSE(t->search().busy());
    EXPECT_EQ(servers[SiteKind::NzbIndex]->requests.size(), asked);
    // The prompt is offered the subject with its quotes; they are removed only from the saved
    // name.
    EXPECT_EQ(offered, "Film.Title.2008 \"film.nfo\" yEnc");

    const std::string folder = (dir / "elsewhere").string();
    t->promptForName = [&](std::string& name, std::string& download, std::string&) {
        name = "Renamed: film";
        download = folder;
        return true;
    };
    const std::size_t before = c->queue().collectionCount();
    t->addToQueue(true);
    ASSERT_TRUE(wait(t));
    ASSERT_TRUE(spinUntil([&] { return c->queue().collectionCount() == before + 1; }));
    // As with the quotes, the colon is removed from the name: "Renamed: film" becomes "Renamed
    // film" for both the collection and the NZB file.
    EXPECT_EQ(c->queue().collectionAt(before)->Name, "Renamed film");
    EXPECT_TRUE(fs::exists(dir / "nzb" / "Renamed film.nzb"));
}

TEST_F(SiteTabs, TheSetupDialogsProxyReachesEveryTab) {
    // The proxy receives absolute targets. It matches each one to a site by that site's root and
    // answers as that site; any other target gets 404.
    test::HttpFixture proxy([this](const test::FixtureRequest& r) {
        for (SiteKind k : kSiteKinds)
            if (r.target.startsWith(QByteArray::fromStdString(root(k)))) return test::serveSite(k, r, root(k));
        return test::FixtureReply{404, "no"};
    });
    open();
    TOptions edited = c->options();
    edited.HTTPProxy_enabled = true;
    edited.HTTPProxy_address = "127.0.0.1";
    edited.HTTPProxy_port = std::to_string(proxy.port());
    // The edited options are applied the way the setup dialog's OK applies them, with the current
    // server list.
    ASSERT_TRUE(c->applySettings(edited, c->servers()));
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        const std::size_t before = proxy.requests.size();
        search(tab(k), "film");
        ASSERT_TRUE(wait(tab(k)));
        // Every tab's search now goes through the proxy and still yields the two result rows.
        EXPECT_GT(proxy.requests.size(), before);
        EXPECT_EQ(tab(k)->model().rowCount(), 2);
    }
}

TEST_F(SiteTabs, TheSetupDialogsDeadlineReachesEveryTab) {
    // A proxy that takes every request and never answers.
    test::HttpFixture silent([](const test::FixtureRequest&) {
        test::FixtureReply r;
        r.stall = true;
        return r;
    });
    open();
    TOptions edited = c->options();
    edited.HTTPProxy_enabled = true;
    edited.HTTPProxy_address = "127.0.0.1";
    edited.HTTPProxy_port = std::to_string(silent.port());
    edited.HTTPRequestDeadline = 1;
    // A 1 s deadline for each request, sent through a proxy that never answers.
    ASSERT_TRUE(c->applySettings(edited, c->servers()));
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        LogQueue::instance().takeAll();
        QElapsedTimer t;
        t.start();
        search(tab(k), "film");
        ASSERT_TRUE(wait(tab(k)));
        // Each search ends once the deadline runs out, not earlier than about a second and well
        // within ten.
        EXPECT_GE(t.elapsed(), 900);
        EXPECT_LT(t.elapsed(), 10000);
        std::string lines;
        for (const auto& n : LogQueue::instance().takeAll()) lines += n.text + "\n";
        // The log gives the reason with the deadline in seconds.
        EXPECT_NE(lines.find("no complete reply within 1 s"), std::string::npos) << lines;
    }
}

TEST_F(SiteTabs, GlobalSearchBoxPressesTheTickedTabsSearchButtons) {
    open();
    auto searchBox = [&](SiteKind k) { return child<QComboBox>(tab(k), tab(k)->siteLayout().searchBox); };
    {
        // A scoped box, so it is destroyed before the tabs are checked.
        GlobalSearchBox box(c->options(), w.get(), w.get());
        // Ticks in search order: Newzleech, Binsearch, Yabse, NZBIndex, aEton, BNL beta site.
        for (int i = 0; i < GlobalSearchBox::kSites; ++i) box.site(i)->setChecked(i == 1 || i == 2);
        box.searchBox()->setEditText(QStringLiteral("space opera"));
        // run(true) fills the ticked tabs' boxes and presses their Search buttons.
        box.run(true);
    }
    for (SiteKind k : kSiteKinds) {
        SCOPED_TRACE(siteName(k));
        ASSERT_TRUE(wait(tab(k)));
        const bool ticked = k == SiteKind::Binsearch || k == SiteKind::Yabse;
        EXPECT_EQ(servers[k]->requests.size(), ticked ? 1u : 0u);
        EXPECT_EQ(searchBox(k)->currentText(), ticked ? "space opera" : "");
        if (ticked) {
            // Yabse's query turns the blank into "+", while Binsearch sends the text as typed.
            EXPECT_EQ(servers[k]->requests.back().value("q"), k == SiteKind::Yabse ? "space+opera" : "space opera");
            EXPECT_EQ(tab(k)->model().rowCount(), 2);
        }
    }
    // The ticks are stored in the options.
    EXPECT_TRUE(c->options().GlobalSearch.GSBinsearch);
    EXPECT_FALSE(c->options().GlobalSearch.GSNewzleech);
    {
        // A blank text presses Search without touching the boxes; Fill only copies.
        GlobalSearchBox box(c->options(), w.get(), w.get());
        box.searchBox()->setEditText(QStringLiteral("  "));
        box.run(true);
    }
    ASSERT_TRUE(wait(tab(SiteKind::Binsearch)));
    ASSERT_TRUE(wait(tab(SiteKind::Yabse)));
    EXPECT_EQ(servers[SiteKind::Binsearch]->requests.size(), 2u);
    EXPECT_EQ(servers[SiteKind::Yabse]->requests.size(), 2u);
    EXPECT_EQ(searchBox(SiteKind::Binsearch)->currentText(), "space opera");
    {
        GlobalSearchBox box(c->options(), w.get(), w.get());
        box.searchBox()->setEditText(QStringLiteral("filled only"));
        // run(false) only copies the text: Yabse's box changes, but no request is sent.
        box.run(false);
    }
    EXPECT_FALSE(tab(SiteKind::Yabse)->search().busy());
    EXPECT_EQ(searchBox(SiteKind::Yabse)->currentText(), "filled only");
    EXPECT_EQ(servers[SiteKind::Yabse]->requests.size(), 2u);
}

}  // namespace

namespace {

// A Binsearch results page with varied sizes, parts, file counts and ages (for the picture).
std::string varietyPage() {
    // One results row: subject (with HTML-escaped quotes), size text, parts found and total, par2
    // and rar counts, age text, and whether an NFO link is present.
    struct Post {
        const char* subject;
        const char* size;
        int found, total, pars, rars;
        const char* age;
        bool nfo;
    };
    const Post posts[] = {
        {"Holiday.Pictures.2007 - [01/12] - &quot;holiday.2007.nfo&quot; yEnc", "1.52 GB", 1640, 1640, 3, 8, "2d", true},
        {"Mountain.Trails.Documentary.720p [1/45] &quot;trails.part01.rar&quot;", "4.37 GB", 4620, 4700, 5, 40, "3d", true},
        {"Ubuntu 7.10 desktop i386 &quot;ubuntu-7.10-desktop-i386.iso&quot; yEnc", "699.6 MB", 934, 934, 0, 1, "5d", false},
        {"City.Lights.Live.Concert.DVDR [03/98] - &quot;citylights.r01&quot;", "4.21 GB", 5200, 6010, 9, 88, "7d", true},
        {"Audiobook - The Long Walk (unabridged) &quot;longwalk.mp3&quot;", "312.4 MB", 420, 420, 2, 0, "8d", false},
        {"Garden.Birds.Field.Recordings.FLAC &quot;birds.flac&quot; yEnc", "845.0 MB", 1100, 1100, 2, 12, "12d", true},
        {"Old.Radio.Shows.Collection.1950s &quot;radio.zip&quot;", "2.05 GB", 2410, 2800, 0, 0, "15d", false},
        {"Linux.Kernel.Sources.2.6.23 &quot;linux-2.6.23.tar.bz2&quot; yEnc", "44.6 MB", 61, 61, 0, 1, "21d", false},
        {"Sailing.Around.The.Cape.XviD [12/30] &quot;sailing.avi.012&quot;", "1.10 GB", 1480, 1480, 4, 26, "30d", true},
        {"Space.Probe.Images.Archive &quot;probe-images.part1.rar&quot;", "3.80 GB", 3900, 4100, 6, 30, "45d", false},
    };
    std::string p = "<html><body><h3>Results</h3><table><tr><th>#</th></tr>";
    int n = 0;
    // Rows are numbered from 1, and each checkbox is named 1000 plus the row number. The poster
    // link cycles through four names via n % 4. The par2, rar and NFO parts appear only when their
    // field is set.
    for (const Post& post : posts) {
        ++n;
        p += "<tr bgcolor=\"#FFFFFF\"><td>" + std::to_string(n) + ".</td><td><input type=\"checkbox\" name=\"" +
             std::to_string(1000 + n) + "\"></td><td><span class=\"s\">" + post.subject + "</span> <span class=\"d\">";
        if (post.nfo) p += "<a href=\"/viewnfo.php?id=" + std::to_string(n) + "\">view NFO</a> ";
        p += "size: " + std::string(post.size) + ", parts available: " + std::to_string(post.found) + " / " +
             std::to_string(post.total);
        if (post.pars) p += "<br>- " + std::to_string(post.pars) + " par2 files";
        if (post.rars) p += "<br>- " + std::to_string(post.rars) + " rar files";
        p += "</span></td><td><a href=\"/browse.php?bg=x&amp;a=poster" + std::to_string(n % 4) + "%40example.org\">x</a></td>";
        p += "<td>alt.binaries.pictures</td><td>" + std::string(post.age) + "</td></tr>\n";
    }
    // A pager reading "1-10 of 80 records" with a next link, so the tab shows a further page.
    p += "</table><table><tr><td>1-10 of 80 records <a href=\"?min=25\">&gt;&gt;</a></td></tr></table>"
         "<script type=\"text/javascript\"></script></body></html>";
    return p;
}

}  // namespace

// Not a check: with VEXLO_SHOT_DIR set (scripts/screenshots.sh) it saves a picture of
// the Binsearch tab filled with rows as screenshot-binsearch.png.
TEST_F(SiteTabs, BinsearchTabPicture) {
    // Takes a screenshot rather than checking anything, and is skipped unless VEXLO_SHOT_DIR is
    // set and non-empty.
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    if (!out || !*out) GTEST_SKIP() << "VEXLO_SHOT_DIR is not set";
    // Its own server answers every request with the same ten-row page, and the Binsearch root is
    // moved to it.
    test::HttpFixture site([](const test::FixtureRequest&) {
        return test::FixtureReply{200, QByteArray::fromStdString(varietyPage())};
    });
    c->options().Services.BinsearchRoot = site.root().toStdString();
    fs::create_directories(dir / "data" / "misc");
    std::ofstream(dir / "data" / "misc" / "bsglist1.vex") << "alt.binaries.pictures\nalt.binaries.sounds.flac\n";
    // Both group list files exist, so the groups combo is filled from files.
    std::ofstream(dir / "data" / "misc" / "bsglist2.vex") << "alt.binaries.misc\n";
    // The search history is filled before the window opens.
    c->options().SearchBoxes[static_cast<std::size_t>(SearchTab::BS)].searchstrings = {"holiday", "trails"};
    open();
    w->resize(1180, 720);
    w->show();
    SiteTab* t = tab(SiteKind::Binsearch);
    w->tabs()->setCurrentWidget(t);
    search(t, "holiday");
    ASSERT_TRUE(wait(t));
    ASSERT_EQ(t->model().rowCount(), 10);
    const int widths[] = {500, 80, 45, 45, 150, 150, 50, 40};
    // Widths are set for the first eight columns.
    for (int i = 0; i < 8; ++i) t->tree().setColumnWidth(i, widths[i]);
    selectRow(t, 1);
    // Lets the resized window lay out and paint before it is grabbed.
    QApplication::processEvents();
    const QString file = QString::fromUtf8(out) + QStringLiteral("/screenshot-binsearch.png");
    EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
}
