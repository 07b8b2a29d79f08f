/*
 * Drives the explorer tab, the word filter, the notes window, the global search box, the NFO
 * viewer and the about box offscreen, each against a fresh temp folder and default TOptions from
 * the AuxTest fixture. The options are the shared state: tests set fields before building a window
 * and read them back after it stores or closes, to check what it persisted. FakeTabs supplies
 * named combo boxes and Search buttons under one root widget, which is passed to the global search
 * box as its parent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeView>

#include "config/Options.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/auxiliary/AboutBox.h"
#include "ui/explorer/ExplorerTab.h"
#include "ui/window/GlobalSearchBox.h"
#include "ui/shared/NfoViewer.h"
#include "ui/auxiliary/NotesWindow.h"
#include "ui/shared/WordFilterProxy.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {

// The QApplication reference is set up first because no widget can exist without one; each test
// then gets its own temp folder and default options.
struct AuxTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    TOptions o;
};

// Stand-ins for two search tabs: a search box and a Search button each.
struct FakeTabs {
    // root owns the four children through Qt parenting, so destroying it frees them. It must be
    // declared before the pointer members, which are initialised in declaration order with &root
    // as their parent.
    QWidget root;
    QComboBox* nzl = new QComboBox(&root);
    QPushButton* nzlSearch = new QPushButton(&root);
    QComboBox* bs = new QComboBox(&root);
    QPushButton* bsSearch = new QPushButton(&root);
    // Click counters that show which Search buttons the box actually pressed.
    int nzlPressed = 0, bsPressed = 0;
    FakeTabs() {
        nzl->setObjectName("NZL_searchcombo");
        nzl->setEditable(true);
        nzlSearch->setObjectName("NZL_searchbutton");
        bs->setObjectName("BS_searchcombo");
        bs->setEditable(true);
        bsSearch->setObjectName("BS_searchbutton");
        bsSearch->setEnabled(false);  // a search already running
        QObject::connect(nzlSearch, &QPushButton::clicked, [this] { ++nzlPressed; });
        QObject::connect(bsSearch, &QPushButton::clicked, [this] { ++bsPressed; });
    }
};

}  // namespace

TEST_F(AuxTest, ExplorerFavouritesRemoveTheSecondOfThree) {
    for (const char* d : {"one", "two", "three"}) fs::create_directories(dir / d);
    // The misc folder is not created here, so the expected file contents at the end rely on the
    // tab creating it when it stores.
    const fs::path favFile = dir / "misc" / "favorites.vex";
    {
        ExplorerTab tab(o, favFile);
        tab.addFavorite("one", QString::fromStdString((dir / "one").string()));
        tab.addFavorite("two", QString::fromStdString((dir / "two").string()));
        tab.addFavorite("three", QString::fromStdString((dir / "three").string()));
        // Removing index 1 of three leaves one and three, so button 1 now opens three.
        tab.removeFavorite(1);
        ASSERT_EQ(tab.favorites().size(), 2u);
        tab.favoriteButton(1)->click();
        EXPECT_EQ(tab.folder().toStdString(), (dir / "three").string());
        tab.favoriteButton(0)->click();
        EXPECT_EQ(tab.folder().toStdString(), (dir / "one").string());
        // store() writes each favourite as a name line followed by a path line, as the expected
        // file text below spells out.
        tab.store();
    }
    EXPECT_EQ(test::readFile(favFile),
              "one\n" + (dir / "one").string() + "\nthree\n" + (dir / "three").string() + "\n");
    // Read back at the next start; a favourite whose folder vanished shows nothing.
    fs::remove_all(dir / "three");
    // Both entries still load although the folder of three is gone; clicking it leaves the shown
    // folder unchanged.
    ExplorerTab again(o, favFile);
    ASSERT_EQ(again.favorites().size(), 2u);
    const QString before = again.folder();
    again.favoriteButton(1)->click();
    EXPECT_EQ(again.folder(), before);
    // The option still holds the one folder from the first tab, because the click on the vanished
    // folder did not replace it.
    EXPECT_EQ(o.ExplorerFolder, (dir / "one").string());
}

// After a and then a/b there is one step back and none forward. After back, forward is enabled; up
// from a/b gives a, and at / up is disabled.
TEST_F(AuxTest, ExplorerHistoryAndUp) {
    fs::create_directories(dir / "a" / "b");
    ExplorerTab tab(o, dir / "fav.vex");
    tab.showFolder(QString::fromStdString((dir / "a").string()));
    tab.showFolder(QString::fromStdString((dir / "a" / "b").string()));
    EXPECT_TRUE(tab.toolButton("exp_backbutton")->isEnabled());
    EXPECT_FALSE(tab.toolButton("exp_nextbutton")->isEnabled());
    tab.back();
    EXPECT_EQ(tab.folder().toStdString(), (dir / "a").string());
    EXPECT_TRUE(tab.toolButton("exp_nextbutton")->isEnabled());
    tab.forward();
    EXPECT_EQ(tab.folder().toStdString(), (dir / "a" / "b").string());
    tab.up();
    EXPECT_EQ(tab.folder().toStdString(), (dir / "a").string());
    tab.showFolder("/");
    EXPECT_FALSE(tab.toolButton("exp_upbutton")->isEnabled());
}

// Each word must occur somewhere in the name under the given case rule; an empty word list matches
// any name.
TEST(WordFilter, EveryWordMustOccur) {
    EXPECT_TRUE(nameMatchesWords("Holiday.2007.part01.rar", {"holiday", "RAR"}, Qt::CaseInsensitive));
    EXPECT_FALSE(nameMatchesWords("Holiday.2007.part01.rar", {"holiday", "RAR"}, Qt::CaseSensitive));
    EXPECT_FALSE(nameMatchesWords("Holiday.2007.part01.rar", {"holiday", "zip"}, Qt::CaseInsensitive));
    EXPECT_TRUE(nameMatchesWords("anything", {}, Qt::CaseInsensitive));
}

TEST_F(AuxTest, ExplorerFilterShowsMatchingRowsOnly) {
    fs::create_directories(dir / "f");
    for (const char* n : {"Movie.part1.rar", "movie.nfo", "other.txt"}) test::writeFile(dir / "f" / n, "x");
    ExplorerTab tab(o, dir / "fav.vex");
    tab.showFolder(QString::fromStdString((dir / "f").string()));
    // The folder listing fills in asynchronously, so events are pumped until all three names show.
    test::waitUntil([&] {
        QApplication::processEvents();
        return tab.shownNames().size() == 3;
    }, std::chrono::seconds(10));
    ASSERT_EQ(tab.shownNames().size(), 3);
    // The spaces around and between the words are expected to fall away, leaving MOVIE and rar
    // matched without regard to case. Only Movie.part1.rar has both words, since movie.nfo lacks
    // rar.
    tab.findChild<QLineEdit*>("exp_filteredit")->setText(" MOVIE  rar ");
    tab.applyFilterNow();
    EXPECT_EQ(tab.shownNames(), QStringList{"Movie.part1.rar"});
    tab.findChild<QLineEdit*>("exp_filteredit")->setText("");
    tab.applyFilterNow();
    EXPECT_EQ(tab.shownNames().size(), 3);
}

// The options shape the window when it opens. reject() discards the edit and leaves the file as it
// was, while saveAndClose() writes the text and records the resized width in o.NotesForm.
TEST_F(AuxTest, NotesLoadSaveAndCancel) {
    const fs::path file = dir / "notes.vex";
    test::writeFile(file, "line one\nline two");
    o.NotesForm.Width = 333;
    o.NotesForm.WordWrap = true;
    {
        NotesWindow w(o.NotesForm, file, "Notes");
        EXPECT_EQ(w.editor()->toPlainText(), "line one\nline two");
        // 17 is the length of the text: 8 characters, the newline, then 8 more.
        EXPECT_EQ(w.editor()->textCursor().position(), 17);  // after the last character
        EXPECT_EQ(w.editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(w.width(), 333);
        w.editor()->setPlainText("changed");
        w.reject();
    }
    EXPECT_EQ(test::readFile(file), "line one\nline two");
    {
        NotesWindow w(o.NotesForm, file, "Notes");
        w.resize(410, 300);
        w.editor()->setPlainText("new text\nsecond");
        w.saveAndClose();
    }
    EXPECT_EQ(test::readFile(file), "new text\nsecond");
    EXPECT_EQ(o.NotesForm.Width, 410);
    // A missing notes file opens an empty window.
    NotesWindow empty(o.NotesForm, dir / "none.vex", "Notes");
    EXPECT_TRUE(empty.editor()->toPlainText().isEmpty());
}

// The two stored strings fill the box with two entries, and GSYabse false leaves site 2 unticked.
// run(true) copies the text into both tab boxes but presses only the enabled button. The new text
// goes in front of the stored history, joined with '|'.
TEST_F(AuxTest, GlobalSearchCopiesAndPressesTickedSites) {
    FakeTabs tabs;
    o.GlobalSearch.GSsearchstrings = "older|oldest";
    o.GlobalSearch.GSYabse = false;
    GlobalSearchBox box(o, &tabs.root);
    EXPECT_EQ(box.searchBox()->count(), 2);
    EXPECT_FALSE(box.site(2)->isChecked());  // Yabse
    box.searchBox()->setEditText("holiday 2007");
    box.run(true);
    EXPECT_EQ(tabs.nzl->currentText(), "holiday 2007");
    EXPECT_EQ(tabs.bs->currentText(), "holiday 2007");
    EXPECT_EQ(tabs.nzlPressed, 1);
    EXPECT_EQ(tabs.bsPressed, 0);  // disabled button: not pressed
    EXPECT_EQ(o.GlobalSearch.GSsearchstrings, "holiday 2007|older|oldest");
    EXPECT_FALSE(o.GlobalSearch.GSYabse);
}

// Text made only of spaces changes no tab box and is not recorded, yet the enabled Search button
// is still pressed.
TEST_F(AuxTest, GlobalSearchBlankTextPressesWithoutChangingBoxes) {
    FakeTabs tabs;
    tabs.nzl->setEditText("kept");
    GlobalSearchBox box(o, &tabs.root);
    box.searchBox()->setEditText("   ");
    box.run(true);
    EXPECT_EQ(tabs.nzl->currentText(), "kept");
    EXPECT_EQ(tabs.nzlPressed, 1);
    EXPECT_EQ(o.GlobalSearch.GSsearchstrings, "");
}

// run(false) fills the boxes without pressing. With every site unticked, run(true) changes no tab
// box but still records the text ahead of the earlier entry and stores GSNewzleech as unticked.
TEST_F(AuxTest, GlobalSearchFillAndNoSites) {
    FakeTabs tabs;
    {
        GlobalSearchBox box(o, &tabs.root);
        box.searchBox()->setEditText("fill me");
        box.run(false);
        EXPECT_EQ(tabs.nzl->currentText(), "fill me");
        EXPECT_EQ(tabs.nzlPressed, 0);
    }
    GlobalSearchBox box(o, &tabs.root);
    for (int i = 0; i < GlobalSearchBox::kSites; ++i) box.site(i)->setChecked(false);
    box.searchBox()->setEditText("only recorded");
    box.run(true);
    EXPECT_EQ(tabs.nzl->currentText(), "fill me");
    EXPECT_EQ(o.GlobalSearch.GSsearchstrings, "only recorded|fill me");
    EXPECT_FALSE(o.GlobalSearch.GSNewzleech);
}

TEST_F(AuxTest, NfoViewerLinksCentringAndStoredGeometry) {
    const QString html = NfoViewer::linkedHtml("See http://example.org/x?a=1 or www.example.com <b>");
    EXPECT_TRUE(html.contains("<a href=\"http://example.org/x?a=1\">"));
    EXPECT_TRUE(html.contains("<a href=\"http://www.example.com\">www.example.com</a>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;"));

    o.NFOForm.Centered = true;
    o.NFOForm.Left = 5;
    o.NFOForm.Top = 7;
    o.NFOForm.Width = 400;
    o.NFOForm.Height = 300;
    // Made with new because closing the viewer deletes it, so v must not be used or deleted after
    // close().
    auto* v = new NfoViewer(o.NFOForm, dir.path(), "release.nfo", "text");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The centres are compared in 10-pixel buckets by integer division, which tolerates small
    // frame differences.
    EXPECT_EQ(v->geometry().center().x() / 10, screen.center().x() / 10);
    EXPECT_EQ(v->windowTitle(), "release.nfo");
    v->show();
    v->move(20, 30);
    v->close();  // deletes itself
    // Closing records the moved position even though Centered was set.
    EXPECT_EQ(o.NFOForm.Left, 20);
    EXPECT_EQ(o.NFOForm.Top, 30);
    o.NFOForm.Centered = false;
    // With Centered off, the next viewer opens at the stored Left and Top.
    auto* placed = new NfoViewer(o.NFOForm, dir.path(), "b.nfo", "text");
    EXPECT_EQ(placed->pos(), QPoint(20, 30));
    delete placed;
}

// A null site string leaves out the sitelink label altogether, so findChild returns null for it.
TEST_F(AuxTest, AboutBoxShowsVersionDateAndText) {
    AboutBox box("About", "Ask on the forum.", "https://vexlo.example/");
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_TRUE(box.findChild<QLabel*>("versionlabel")->text().contains("27.09.2007"));
    EXPECT_EQ(box.findChild<QLabel*>("abouttext")->text(), "Ask on the forum.");
    EXPECT_EQ(box.findChild<QLabel*>("sitelink")->text(), "https://vexlo.example/");
    AboutBox noSite("About", "Ask on the forum.", QString());
    EXPECT_EQ(noSite.findChild<QLabel*>("sitelink"), nullptr);
}
