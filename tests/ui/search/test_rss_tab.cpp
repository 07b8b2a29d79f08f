// The RSS tab offscreen against a loopback feed: named controls, a manual
// refresh filling the model, the timer toggle (refused while Refresh is off,
// disabling the controls while on), row colours, the row menu's enable rules,
// favourites, the filter editor and its file, and the name prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <fstream>

#include "../../search/HttpFixture.h"
#include "app/AppController.h"
#include "base/DateTime.h"
#include "config/LanguageTexts.h"
#include "search/rss/RssClient.h"
#include "support/TestSupport.h"
#include "ui/search/RssModel.h"
#include "ui/search/RssTab.h"
#include "support_ui.h"

namespace vexlo {
namespace {

using namespace std::chrono_literals;
using vexlo::test::spinUntil;

// Every test gets an HTTP fixture whose handler answers by path. "/custom" returns the bytes in
// feed. "/feed" returns two items whose links point back at /nzb/1 and /nzb/2 on the same server.
// Any other path returns "<nzb/>".
struct RssTabTest : ::testing::Test {
    static void SetUpTestSuite() { test::uiApp(); }
    test::TempDir dir;
    // Read on each request, so a test can switch stalling on or off between requests.
    bool stall = false;
    // Declared before http, so it outlives the server that reads it.
    QByteArray feed;  // served at /custom when set
    // http.root() is read inside the handler only when a request arrives, by which time the
    // fixture is fully built.
    test::HttpFixture http{[this](const test::FixtureRequest& r) {
        test::FixtureReply reply;
        // A stalled reply is never completed, which keeps the client busy until Abort.
        reply.stall = stall;
        if (r.path() == "/custom")
            reply.body = feed;
        else if (r.path() == "/feed")
            reply.body = "<rss><channel><item><title>Monk.S01E01.DVDRip</title><link>" + http.root() +
                         "/nzb/1</link><description>first</description></item><item><title>Monk.S01E01.HDTV</title>"
                         "<link>" + http.root() + "/nzb/2</link></item></channel></rss>";
        else
            reply.body = "<nzb/>";
        return reply;
    }};
    std::unique_ptr<AppController> app;
    std::unique_ptr<RssClient> rss;
    std::unique_ptr<RssTab> tab;
    // Filled by the client's import sink instead of the real queue, so tests can read the name,
    // mode and folder of each add.
    std::vector<ImportRequest> imports;

    void SetUp() override {
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        TOptions& o = app->options();
        o.NZBDir = (dir / "nzb").string();
        o.DownloadDir = (dir / "dl").string();
        o.RSS.URL = (http.root() + "/feed").toStdString();
        // Off by default, so adds go straight to the import; the prompt test turns it on itself.
        o.PromptForName = false;
        // The client writes rssfilters.vex into the misc folder; the filter editor test reads it
        // back from there.
        rss = std::make_unique<RssClient>(o, dir / "misc", dir / "nzb");
        rss->setImportSink([this](const ImportRequest& r) { imports.push_back(r); });
        tab = std::make_unique<RssTab>(*app, *rss);
        // Default texts. With no filter file present, these put the help text into the filter
        // editor.
        tab->applyTexts(LanguageTexts());
    }
    // Reverse of construction: the tab was built on both rss and app, and rss on app's options.
    void TearDown() override {
        tab.reset();
        rss.reset();
        app.reset();
    }
    template <class W>
    W* child(const char* name) {
        W* w = tab->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Waits up to 10 s for the client to finish its request.
    void settle() { ASSERT_TRUE(spinUntil([&] { return !rss->busy(); }, 10s)); }
    void refresh() {
        child<QPushButton>("RSSrefresh_button")->click();
        settle();
    }
    // Select adds to the current selection. Selecting another row keeps the earlier one, which is
    // how the copy test gets two rows.
    void selectRow(int row) {
        tab->tree().selectionModel()->select(tab->model().index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // updateMenu recomputes the enable states from the selection, the timer and the busy state
    // before they are read. The order is add, add paused, copy name.
    std::vector<bool> menuEnabled() {
        tab->updateMenu();
        std::vector<bool> out;
        for (QAction* a : tab->menu().actions()) out.push_back(a->isEnabled());
        return out;
    }
};

TEST_F(RssTabTest, ControlsCarryTheirNames) {
    for (const char* name : {"RSSclear_button", "RSSfav_button", "RSSfavminus_button", "RSSrefresh_button",
                             "RSSabort_button", "RSSfilters_button", "RSStimer_button", "RSSurl_combo", "RSSmin_combo",
                             "RSSfirst_checkbox", "RSSpaused_checkbox", "RSSrlsname_checkbox", "rsstree", "RSS_popup",
                             "RSS_addtoqueue", "RSS_addtoqueuepaused", "RSS_copyname"})
        EXPECT_NE(tab->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    QComboBox* interval = child<QComboBox>("RSSmin_combo");
    // Seven interval choices; the last is "120".
    ASSERT_EQ(interval->count(), 7);
    EXPECT_EQ(interval->itemText(6), "120");
    EXPECT_EQ(tab->model().headerData(2, Qt::Horizontal).toString(), "Date");
    EXPECT_FALSE(child<QPushButton>("RSSabort_button")->isEnabled());
    // A new options set already holds five favourites.
    EXPECT_EQ(child<QComboBox>("RSSurl_combo")->count(), 5);  // the default favourites
}

TEST_F(RssTabTest, ManualRefreshFillsTheModel) {
    // Fetches /feed through the button and waits for the client to finish.
    refresh();
    ASSERT_EQ(tab->model().rowCount(), 2);
    // Rows keep feed order: the DVDRip item first, the HDTV item second.
    EXPECT_EQ(tab->model().index(0, RssModel::Name).data().toString(), "Monk.S01E01.DVDRip");
    EXPECT_EQ(tab->model().index(0, RssModel::Description).data().toString(), "first");
    // The Date column uses the same formatDateTimeLocale text as the client's stored date.
    EXPECT_EQ(tab->model().index(0, RssModel::Date).data().toString(),
              QString::fromStdString(formatDateTimeLocale(rss->items()[0].date)));
    EXPECT_FALSE(tab->model().index(0, 0).data(Qt::BackgroundRole).isValid());  // manual rows: normal colour
    EXPECT_EQ(child<QPushButton>("RSSrefresh_button")->text(), "Refresh");
    EXPECT_TRUE(child<QPushButton>("RSSrefresh_button")->isEnabled());
    child<QPushButton>("RSSclear_button")->click();
    EXPECT_EQ(tab->model().rowCount(), 0);
}

TEST_F(RssTabTest, TimerToggleDisablesControlsAndIsRefusedWhileRefreshIsOff) {
    // Part one: stall is set, so the refresh stays in flight. The timer is clicked while the
    // Refresh button is disabled.
    QToolButton* timer = child<QToolButton>("RSStimer_button");
    QPushButton* refreshButton = child<QPushButton>("RSSrefresh_button");
    stall = true;
    refreshButton->click();
    EXPECT_FALSE(refreshButton->isEnabled());
    EXPECT_TRUE(child<QPushButton>("RSSabort_button")->isEnabled());
    timer->click();
    // The timer refuses to start while Refresh is off: the button springs back and the client's
    // timer stays off.
    EXPECT_FALSE(timer->isChecked());  // popped up again
    EXPECT_FALSE(rss->timerOn());
    child<QPushButton>("RSSabort_button")->click();
    settle();
    EXPECT_TRUE(refreshButton->isEnabled());
    EXPECT_FALSE(child<QPushButton>("RSSabort_button")->isEnabled());

    stall = false;
    // "monk* | A" accepts and "*hdtv* | D" denies. Text typed into the editor reaches the client's
    // rules at once.
    tab->filterEditor().setPlainText("monk* | A\n*hdtv* | D\n");
    // Choosing index 2 stores 2 in Timermin.
    child<QComboBox>("RSSmin_combo")->setCurrentIndex(2);
    // Turning the timer on starts a refresh straight away; settle waits for it.
    timer->click();
    EXPECT_TRUE(timer->isChecked());
    EXPECT_TRUE(rss->timerOn());
    settle();
    // While the timer runs, the interval, URL, option boxes, Clear and Refresh are all disabled.
    for (const char* name : {"RSSmin_combo", "RSSurl_combo", "RSSfirst_checkbox", "RSSpaused_checkbox",
                             "RSSrlsname_checkbox", "RSSclear_button", "RSSrefresh_button"})
        EXPECT_FALSE(tab->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_EQ(app->options().RSS.Timermin, 2);
    // The timer refresh marked the rows: accepted green, denied red.
    ASSERT_EQ(tab->model().rowCount(), 2);
    // "Monk.S01E01.DVDRip" matches only monk*, so it is accepted and green. "Monk.S01E01.HDTV"
    // matches both rules and comes out denied and red. A matching D rule therefore outranks an A
    // rule, and *hdtv* matches the upper-case HDTV.
    EXPECT_EQ(tab->model().index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(199, 255, 199));
    EXPECT_EQ(tab->model().index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 224, 224));
    // Only the accepted row is downloaded automatically.
    EXPECT_EQ(rss->autoDownloads().size(), 1u);

    // Turning the timer off empties the auto-download list and re-enables the controls.
    timer->click();
    EXPECT_FALSE(rss->timerOn());
    EXPECT_TRUE(rss->autoDownloads().empty());
    for (const char* name : {"RSSmin_combo", "RSSurl_combo", "RSSfirst_checkbox", "RSSclear_button", "RSSrefresh_button"})
        EXPECT_TRUE(tab->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(RssTabTest, RowMenuEnableRules) {
    refresh();
    // Nothing is selected, so all three items are off.
    EXPECT_EQ(menuEnabled(), (std::vector<bool>{false, false, false}));  // nothing selected
    selectRow(0);
    EXPECT_EQ(menuEnabled(), (std::vector<bool>{true, true, true}));
    // Timer on: only copying stays.
    child<QToolButton>("RSStimer_button")->click();
    settle();
    selectRow(0);
    EXPECT_EQ(menuEnabled(), (std::vector<bool>{false, false, true}));
    child<QToolButton>("RSStimer_button")->click();
    // A request in flight: the add items are off.
    stall = true;
    selectRow(0);
    // A stalled add is enough to make the client busy; the add items then stay off while copying
    // remains possible.
    tab->addToQueue(false);
    EXPECT_TRUE(rss->busy());
    EXPECT_EQ(menuEnabled(), (std::vector<bool>{false, false, true}));
    child<QPushButton>("RSSabort_button")->click();
    settle();
    // The aborted fetch never completed, so nothing reached the import sink.
    EXPECT_TRUE(imports.empty());
}

TEST_F(RssTabTest, AddToQueueWithThePromptAndCopyName) {
    refresh();
    selectRow(1);
    app->options().PromptForName = true;
    int prompts = 0;
    // The first call cancels and the second renames and sets a download folder; the prompt counter
    // tells them apart.
    tab->promptForName = [&](std::string& name, std::string& download, std::string&) {
        ++prompts;
        if (prompts == 1) return false;  // cancelled: nothing is requested
        name = "Chosen: name";
        download = "/dl/chosen";
        return true;
    };
    const std::size_t before = http.requests.size();
    tab->menu().findChild<QAction*>(QStringLiteral("RSS_addtoqueuepaused"))->trigger();
    // Cancelling the prompt sends no HTTP request.
    EXPECT_EQ(http.requests.size(), before);
    tab->menu().findChild<QAction*>(QStringLiteral("RSS_addtoqueuepaused"))->trigger();
    settle();
    ASSERT_EQ(imports.size(), 1u);
    // "Chosen: name" comes through as "Chosen name": the colon is removed from the name.
    EXPECT_EQ(imports[0].name, "Chosen name");
    // The paused menu item gives import mode "p".
    EXPECT_EQ(imports[0].mode, "p");
    EXPECT_EQ(imports[0].downloadFolder, "/dl/chosen");
    // The NZB is fetched from the selected row's own link (row 1 links to /nzb/2).
    EXPECT_EQ(http.requests.back().path(), "/nzb/2");

    // With exactly one row selected, copyName puts that row's name on the clipboard.
    tab->copyName();
    EXPECT_EQ(QApplication::clipboard()->text(), "Monk.S01E01.HDTV");
    QApplication::clipboard()->setText("unchanged");
    // Row 1 stays selected and row 0 is added. With two rows selected, copyName leaves the
    // clipboard as it was.
    selectRow(0);  // two rows: copy does nothing
    tab->copyName();
    EXPECT_EQ(QApplication::clipboard()->text(), "unchanged");
}

TEST_F(RssTabTest, FavouritesAddAndRemove) {
    QComboBox* url = child<QComboBox>("RSSurl_combo");
    // The blanks around the URL are trimmed before it is stored.
    url->setEditText("  http://feeds.example/new  ");
    child<QToolButton>("RSSfav_button")->click();
    // The new favourite goes into the combo and to the end of the options' favourites list, making
    // six.
    EXPECT_EQ(url->count(), 6);
    EXPECT_EQ(app->options().RSS.Favorites.back(), "http://feeds.example/new");
    // An entry already in the list, or an empty text, adds nothing.
    child<QToolButton>("RSSfav_button")->click();  // already listed
    EXPECT_EQ(url->count(), 6);
    url->setEditText("");
    child<QToolButton>("RSSfav_button")->click();  // empty
    EXPECT_EQ(url->count(), 6);
    url->setEditText("http://feeds.example/new");
    // Minus removes the entry that matches the edit text, clears the text, and shrinks the options
    // list back to five.
    child<QToolButton>("RSSfavminus_button")->click();
    EXPECT_EQ(url->count(), 5);
    EXPECT_EQ(url->currentText(), "");
    EXPECT_EQ(app->options().RSS.Favorites.size(), 5u);
}

TEST_F(RssTabTest, FilterEditorShowsHelpAndWritesItsFileWhenClosed) {
    QPlainTextEdit& editor = tab->filterEditor();
    // No rssfilters.vex exists yet, so the editor shows the help text, whose lines start with ";
    // ".
    EXPECT_TRUE(editor.toPlainText().startsWith("; "));  // the help text without a filter file
    QToolButton* filters = child<QToolButton>("RSSfilters_button");
    // The Filters button shows the editor, and a second click hides it.
    filters->click();
    EXPECT_FALSE(editor.isHidden());
    editor.setPlainText("monk* | A\n*hdtv* | D");
    // Editing updates the client's rules immediately, before the editor is closed.
    EXPECT_EQ(rss->rules(), "monk* | A\n*hdtv* | D");
    filters->click();
    EXPECT_TRUE(editor.isHidden());
    std::ifstream in(dir / "misc" / "rssfilters.vex", std::ios::binary);
    // Closing the editor writes the file with CRLF line ends and adds no trailing line end.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "monk* | A\r\n*hdtv* | D");
    // With the file present a language's help text no longer replaces the rules.
    tab->applyTexts(LanguageTexts());
    EXPECT_EQ(editor.toPlainText(), "monk* | A\n*hdtv* | D");
}

// The picture in the README: a watched feed with accepted, denied and older rows.
TEST_F(RssTabTest, TabPicture) {
    // Takes a screenshot rather than checking anything, and is skipped unless VEXLO_SHOT_DIR is
    // set and non-empty.
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    if (!out || !*out) GTEST_SKIP() << "VEXLO_SHOT_DIR is not set";
    // Builds an RSS body from name and description pairs; every item has the same link.
    auto items = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        QByteArray x = "<rss><channel>";
        for (const auto& [name, desc] : list)
            x += QByteArray("<item><title>") + name + "</title><link>http://127.0.0.1/nzb</link><description>" + desc +
                 "</description></item>";
        return x + "</channel></rss>";
    };
    // The first feed is loaded by hand from /custom, so its three rows keep the normal colour.
    feed = items({{"Nature.Documentary.S02E03.720p.HDTV.x264-GRP", "Size: 1.1 GB, 24 files, alt.binaries.hdtv"},
                  {"Holiday.Pictures.2007.Part2", "Size: 312 MB, 14 files, alt.binaries.pictures"},
                  {"Old.Radio.Plays.1950.MP3", "Size: 88 MB, 11 files, alt.binaries.sounds.mp3"}});
    child<QComboBox>("RSSurl_combo")->setEditText(QString::fromLatin1(http.root() + "/custom"));
    refresh();
    tab->filterEditor().setPlainText("; Documentaries and holiday pictures\nnature.documentary.* | A\n*.hdtv.* | D\n"
                                     "nature.documentary.*720p* | A | /data/tv | /data/tv/unpacked\nholiday.* | A\n");
    // The second feed repeats one title from the first. The timer refresh that follows colours the
    // rows by the rules set just above.
    feed = items({{"Nature.Documentary.S02E04.720p.HDTV.x264-GRP", "Size: 1.1 GB, 24 files, alt.binaries.hdtv"},
                  {"Nature.Documentary.S02E04.HDTV.XviD-GRP", "Size: 350 MB, 16 files, alt.binaries.hdtv"},
                  {"Holiday.Pictures.2007.Part3", "Size: 290 MB, 13 files, alt.binaries.pictures"},
                  {"City.Lights.Timelapse.1080p", "Size: 2.3 GB, 48 files, alt.binaries.movies"},
                  {"Nature.Documentary.S02E03.720p.HDTV.x264-GRP", "Size: 1.1 GB, 24 files, alt.binaries.hdtv"}});
    child<QToolButton>("RSStimer_button")->click();
    settle();
    // The width is set before the filter editor is opened.
    app->options().RSSFiltersMemoWidth = 330;
    child<QToolButton>("RSSfilters_button")->click();
    tab->resize(1180, 420);
    tab->show();
    // Lets the shown tab lay out and paint before it is grabbed.
    QApplication::processEvents();
    const QString file = QString::fromUtf8(out) + QStringLiteral("/screenshot-rss.png");
    EXPECT_TRUE(tab->grab().save(file)) << file.toStdString();
}

}  // namespace
}  // namespace vexlo
