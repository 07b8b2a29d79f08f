// The download queue tab offscreen: the model's texts, colours, bars and
// icons, repaints on the status tick, header-click sorting, the subject
// filter, the command availability and the Delete command.
#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>
#include <set>

#include "app/AppController.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"

namespace vexlo {
namespace {

// Unlike the window fixture, the tab is never shown and the delete dialog keeps its setting, so
// the Delete command goes through confirmDelete.
struct QueueTabTest : ::testing::Test {
    void SetUp() override {
        test::uiApp();
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        app->options().TempDir = (dir / "temp").string();
        tab = std::make_unique<QueueTab>(*app);
    }
    void TearDown() override {
        tab.reset();
        app.reset();
    }
    Queue& q() { return app->queue(); }
    // Each file has two waiting segments of 1000 bytes, 2000 in all, added by hand to the
    // collection and queue counts. No folders are set.
    QueueEntry* collection(const std::string& name, std::vector<std::string> files) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = name;
        QueueEntry* raw = q().insertCollection(std::move(c));
        for (const auto& n : files) {
            auto f = std::make_unique<QueueEntry>();
            f->Name = n;
            f->Status = FileQueued;
            f->initSegments(2);
            for (std::uint32_t g = 0; g < 2; ++g) {
                f->MessageIds.set(g, n + std::to_string(g) + "@x");
                f->SegmentStates[g] = SegWaiting;
                f->SegmentSizes[g] = 1000;
            }
            f->SegmentsPresent = 2;
            f->FileBytes = 2000;
            f->Key = fileKey(n, 2);
            f->Id = std::string(24, 'a') + std::to_string(10000000 + serial++);
            f->updatePartsText();
            QueueEntry* fr = q().insertFile(raw, std::move(f));
            fr->updateSizeText();
            q().Queuelist.addEntry(fr->Key, fr);
            raw->TotalBytes += 2000;
            raw->RemainingBytes += 2000;
            q().QueueRemainingBytes += 2000;
        }
        raw->updateSizeText();
        RefreshCollection(*raw);
        return raw;
    }
    QModelIndex index(const QueueEntry* e, int column = 0) { return tab->model()->indexOf(e, column); }
    // Selection made through the selection model rather than by clicks. Rows selects every column
    // of the row, as a click does.
    void select(std::initializer_list<const QueueEntry*> rows) {
        tab->view()->selectionModel()->clearSelection();
        for (const QueueEntry* e : rows)
            tab->view()->selectionModel()->select(index(e), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool enabled(const char* name) { return tab->action(QLatin1String(name))->isEnabled(); }
    // A file row is hidden relative to its own collection's index.
    bool hidden(const QueueEntry* f) { return tab->view()->isRowHidden(index(f).row(), index(f->Parent)); }

    int serial = 0;
    test::TempDir dir;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QueueTab> tab;
};

// Level 0 is a collection row, level 1 a file row. Decoding comes first: with a percent it reads
// "Decoding (40%)", and with -1 just "Decoding". A file with active segments shows its percent,
// even 0%. A collection shows nothing at 0 and its percent above it. Otherwise the history and
// incomplete flags give "Downloaded", "Incomplete" or "OK".
TEST_F(QueueTabTest, ProgressTexts) {
    struct Case {
        bool collection, decoding, inHistory, incomplete;
        int progress, active;
        const char* text;
    };
    const std::vector<Case> cases = {
        {false, true, false, false, 40, 0, "Decoding (40%)"},
        {false, false, false, false, 0, 2, "0%"},
        {false, false, false, false, 55, 1, "55%"},
        {true, false, false, false, 0, 0, ""},
        {true, false, false, false, 100, 0, "100%"},
        {false, true, false, false, -1, 0, "Decoding"},
        {false, false, true, true, 0, 0, "Downloaded"},
        {false, false, false, true, 0, 0, "Incomplete"},
        {false, false, false, false, 0, 0, "OK"},
    };
    // A fresh entry per case, so fields left unset keep their default values.
    for (const auto& t : cases) {
        QueueEntry e;
        e.Level = t.collection ? 0 : 1;
        e.Decoding = t.decoding;
        e.InHistory = t.inHistory;
        e.Incomplete = t.incomplete;
        e.Progress = t.progress;
        e.ActiveSegments = t.active;
        EXPECT_EQ(QueueModel::progressText(e).toStdString(), t.text);
    }
}

TEST_F(QueueTabTest, BarsColoursAndIcons) {
    struct Case {
        bool collection, decoding;
        int progress, active;
        int percent;
        QColor border, fill;
    };
    const QColor black(Qt::black), grey(170, 170, 170);
    // A percent of -1 means no bar is drawn. Active or decoding rows get a black border and idle
    // rows a grey one, and files and collections use different fills.
    const std::vector<Case> cases = {
        {false, false, 30, 1, 30, black, QColor(168, 200, 244)},
        {false, false, 0, 1, 0, black, QColor(168, 200, 244)},
        {false, true, 50, 0, 50, black, QColor(255, 204, 255)},
        {false, false, 50, 0, 50, grey, QColor(201, 201, 201)},
        {false, true, -1, 0, -1, {}, {}},  // handed to the decoder: no bar
        {false, false, 0, 0, -1, {}, {}},
        {true, false, 10, 3, 10, black, QColor(156, 188, 226)},
        {true, false, 100, 0, 100, grey, QColor(188, 188, 188)},
        {true, false, 0, 0, -1, {}, {}},
    };
    for (const auto& t : cases) {
        QueueEntry e;
        e.Level = t.collection ? 0 : 1;
        e.Decoding = t.decoding;
        e.Progress = t.progress;
        e.ActiveSegments = t.active;
        const QueueModel::Bar bar = QueueModel::barOf(e);
        EXPECT_EQ(bar.percent, t.percent);
        // Colours are compared only when a bar exists.
        if (t.percent >= 0) {
            EXPECT_EQ(bar.border, t.border);
            EXPECT_EQ(bar.fill, t.fill);
        }
    }
    // Flags pile up on the same entry, so the last check shows that InHistory takes precedence
    // over Incomplete, which takes precedence over the green default.
    QueueEntry f;
    f.Level = 1;
    EXPECT_EQ(QueueModel::fileBackground(f), QColor(199, 255, 199));
    f.Incomplete = true;
    EXPECT_EQ(QueueModel::fileBackground(f), QColor(255, 224, 224));
    f.InHistory = true;
    EXPECT_EQ(QueueModel::fileBackground(f), QColor(224, 240, 255));
    for (auto [status, icon] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 31}}) {
        // Status is given as a raw number for each pair checked.
        f.Status = static_cast<std::uint8_t>(status);
        EXPECT_EQ(QueueModel::iconIndex(f), icon);
    }
    // A default collection uses icon 0; CollectionPaused switches it to 1.
    QueueEntry c;
    EXPECT_EQ(QueueModel::iconIndex(c), 0);
    c.Status = CollectionPaused;
    EXPECT_EQ(QueueModel::iconIndex(c), 1);
}

// Column 0 holds the name and 1 the size. Column 2 holds the parts ("2/2" for a file, "1f" for a
// collection of one file). Columns 4 and 5 hold the file's group and poster, column 7 holds the
// collection's download folder, and column 8 its unrar folder.
TEST_F(QueueTabTest, ColumnsOfCollectionAndFileRows) {
    QueueEntry* c = collection("Movie", {"movie.part1.rar"});
    QueueEntry* f = c->Children[0].get();
    f->Group = "alt.binaries.x";
    f->Poster = "me";
    c->DownloadFolder = "/dl/Movie/";
    c->UnrarFolder = "/un/Movie/";
    auto text = [this](const QueueEntry* e, int col) { return index(e, col).data().toString().toStdString(); };
    EXPECT_EQ(text(c, 0), "Movie");
    EXPECT_EQ(text(c, 1), FormatSize(2000, 0));
    // Size mode 1 with two decimals switches the collection's size to FormatSizeMB; file rows keep
    // their SizeText.
    app->options().DownloadQueueNZBSizeMode = 1;
    app->options().DownloadQueueNZBSizeDecimal = 2;
    EXPECT_EQ(text(c, 1), FormatSizeMB(2000, 2));
    EXPECT_EQ(text(f, 1), f->SizeText);
    EXPECT_EQ(text(f, 2), "2/2");
    EXPECT_EQ(text(c, 2), "1f");
    EXPECT_EQ(text(c, 4), "");
    EXPECT_EQ(text(f, 4), "alt.binaries.x");
    EXPECT_EQ(text(f, 5), "me");
    EXPECT_EQ(text(c, 7), "/dl/Movie/");
    EXPECT_EQ(text(f, 7), "");
    // The unrar column stays empty until Unrar is on; a password then adds the "(*) " prefix.
    EXPECT_EQ(text(c, 8), "");  // Unrar off
    c->Unrar = true;
    EXPECT_EQ(text(c, 8), "/un/Movie/");
    EXPECT_FALSE(index(c, 8).data(Qt::DecorationRole).value<QIcon>().isNull());
    c->UnrarPassword = "pw";
    EXPECT_EQ(text(c, 8), "(*) /un/Movie/");
    // Collections are bold. PlayWhileDownloading turns the collection's text blue, and only file
    // rows get a background colour.
    EXPECT_TRUE(index(c).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(index(f).data(Qt::FontRole).isValid());
    EXPECT_FALSE(index(c).data(Qt::ForegroundRole).isValid());
    c->PlayWhileDownloading = true;
    EXPECT_EQ(index(c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_FALSE(index(c).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(index(f).data(Qt::BackgroundRole).value<QColor>(), QColor(199, 255, 199));
    EXPECT_EQ(tab->model()->headerData(7, Qt::Horizontal).toString(), "Download folder");
}

TEST_F(QueueTabTest, TickRepaintsOnlyChangedRows) {
    QueueEntry* c = collection("A", {"a1", "a2"});
    collection("B", {"b1"});
    // The spy records the entry of the first index of each dataChanged signal.
    std::vector<const QueueEntry*> spy;  // the row of each dataChanged
    QObject::connect(tab->model(), &QAbstractItemModel::dataChanged, tab.get(),
                     [&spy](const QModelIndex& first) { spy.push_back(QueueModel::entryOf(first)); });
    // A refresh with nothing pending emits no signal.
    tab->model()->refresh();
    EXPECT_TRUE(spy.empty());
    q().segmentHandedOut(c->Children[1].get(), 0);
    EXPECT_TRUE(spy.empty());  // collected until the tick
    // A handed-out segment marks the file and its collection; refresh returns how many rows it
    // repainted.
    EXPECT_EQ(tab->model()->refresh(), 2);  // the file and its collection
    EXPECT_EQ(std::set<const QueueEntry*>(spy.begin(), spy.end()), (std::set<const QueueEntry*>{c, c->Children[1].get()}));
    EXPECT_EQ(spy.size(), 2u);
    // The pending set is emptied by the previous refresh, so a second one repaints nothing.
    EXPECT_EQ(tab->model()->refresh(), 0);
    // A changed row deleted before the tick is forgotten; its collection is repainted.
    q().segmentHandedOut(c->Children[0].get(), 0);
    // The pending file is deleted before the tick, so only its collection is left to repaint.
    q().deleteFile(c->Children[0].get());
    spy.clear();
    EXPECT_EQ(tab->model()->refresh(), 1);
    EXPECT_EQ(spy, (std::vector<const QueueEntry*>{c}));
}

TEST_F(QueueTabTest, HeaderClickSortingAndSelectionFollows) {
    QueueEntry* b = collection("b", {"z", "X", "y"});
    QueueEntry* a = collection("a", {"k"});
    // Collection order is insertion order (b first). Sorting collections needs AllowRootnodesSort,
    // and after that a click on column 0 puts "a" first.
    tab->headerClicked(0);  // no selection, AllowRootnodesSort off
    EXPECT_EQ(q().collectionAt(0), b);
    app->options().AllowRootnodesSort = true;
    tab->headerClicked(0);
    EXPECT_EQ(q().collectionAt(0), a);
    EXPECT_EQ(index(a).row(), 0);
    QueueEntry* y = b->Children[2].get();
    // With a file selected, column 0 again sorts b's files in descending order: z, y, X.
    select({y});
    tab->headerClicked(0);  // the same column again: descending
    EXPECT_EQ(b->Children[0]->Name, "z");
    EXPECT_EQ(b->Children[2]->Name, "X");
    // The selection moved with the row.
    const auto sel = tab->view()->selectedEntries();
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0], y);
    // The selected entry stays y, now at row 1 of its collection.
    EXPECT_EQ(tab->view()->selectionModel()->selectedRows().front().row(), 1);
    tab->headerClicked(0);
    EXPECT_EQ(b->Children[0]->Name, "X");
    // A new column starts ascending. With every file at 2000 bytes, X stays first.
    tab->headerClicked(1);  // another column starts ascending: all are 2000 bytes, the order stays
    EXPECT_EQ(b->Children[0]->Name, "X");
}

TEST_F(QueueTabTest, FilterIncludeExcludeAndNewFiles) {
    QueueEntry* c = collection("C", {"Linux ISO one", "linux two", "other iso"});
    QLineEdit* edit = tab->filterEdit();
    // Setting the text only starts a 500 ms timer; applyFilter runs the filter at once, without
    // waiting.
    edit->setText(QStringLiteral("linux iso"));
    EXPECT_TRUE(tab->filterTimer().isActive());
    EXPECT_EQ(tab->filterTimer().interval(), 500);
    EXPECT_FALSE(hidden(c->Children[1].get()));  // not before the timer fires
    tab->applyFilter();
    // With "linux iso", only the file holding both words stays visible, ignoring case. Collection
    // rows are never hidden.
    EXPECT_FALSE(hidden(c->Children[0].get()));
    EXPECT_TRUE(hidden(c->Children[1].get()));
    EXPECT_TRUE(hidden(c->Children[2].get()));
    EXPECT_FALSE(tab->view()->isRowHidden(index(c).row(), QModelIndex()));  // collections stay
    // The include button toggles to exclude, restarts the timer and inverts which files are
    // hidden.
    tab->includeButton()->click();  // exclude
    EXPECT_TRUE(tab->filterTimer().isActive());
    tab->applyFilter();
    EXPECT_TRUE(hidden(c->Children[0].get()));
    EXPECT_FALSE(hidden(c->Children[1].get()));
    EXPECT_FALSE(hidden(c->Children[2].get()));
    // Files added by the import meet the current filter.
    QueueEntry* d = collection("D", {"LINUX iso new", "plain new"});
    EXPECT_TRUE(hidden(d->Children[0].get()));
    EXPECT_FALSE(hidden(d->Children[1].get()));
    // With case-sensitive matching and include mode, "LINUX" no longer matches "linux", so the
    // file is hidden.
    app->options().CaseInsensitiveSubjectfilters = false;
    tab->includeButton()->click();  // include again
    tab->applyFilter();
    EXPECT_TRUE(hidden(d->Children[0].get()));  // "LINUX" is not "linux" now
    // An empty filter shows every file again.
    edit->clear();
    tab->applyFilter();
    EXPECT_FALSE(hidden(d->Children[0].get()));
    EXPECT_FALSE(hidden(c->Children[2].get()));
}

TEST_F(QueueTabTest, AvailabilityTable) {
    struct Case {
        const char* what;
        // Codes 10 and 11 index the files of A with s - 10.
        std::vector<int> selected;  // 0, 1: collections; 10, 11: files of the first
        std::vector<const char*> on, off;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {"DQ_expandallbutton", "DQ_collapseallbutton"},
         {"DQ_pausebutton", "DQ_deletebutton", "DQ_joinbutton", "DQ_splitbutton", "DQ_renamegroupnamebutton",
          "DQ_unrarbutton", "DQ_exporttoNZBbutton"}},
        {"one collection", {0},
         {"DQ_pausebutton", "DQ_movetotopbutton", "DQ_renamegroupnamebutton", "DQ_passbutton", "DQ_playbutton",
          "DQ_delarch1", "DQ_unrarbutton", "DQ_notunrarbutton", "DQ_changefolderbutton", "dq_unrarfolderbutton"},
         {"DQ_joinbutton", "DQ_splitbutton"}},
        {"two collections", {0, 1}, {"DQ_joinbutton", "DQ_unrarbutton", "DQ_deletebutton"},
         {"DQ_splitbutton", "DQ_renamegroupnamebutton", "DQ_passbutton", "DQ_delarch1"}},
        {"files", {10, 11}, {"DQ_splitbutton", "DQ_unpausebutton", "DQ_exporttoNZBbutton"},
         {"DQ_joinbutton", "DQ_unrarbutton", "DQ_changefolderbutton", "DQ_renamegroupnamebutton"}},
    };
    QueueEntry* a = collection("A", {"a1", "a2"});
    QueueEntry* b = collection("B", {"b1"});
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        tab->view()->selectionModel()->clearSelection();
        for (int s : t.selected) {
            const QueueEntry* e = s == 0 ? a : s == 1 ? b : a->Children[static_cast<std::size_t>(s - 10)].get();
            tab->view()->selectionModel()->select(index(e), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        for (const char* n : t.on) EXPECT_TRUE(enabled(n)) << n;
        for (const char* n : t.off) EXPECT_FALSE(enabled(n)) << n;
    }
    // The check mark of "Delete archives after unraring".
    select({a});
    // The check mark follows DeleteUnraredFiles after updateAvailability. Triggering it sets the
    // collection's DeleteArchives to 2 and clears the mark.
    EXPECT_FALSE(tab->action(QStringLiteral("DQ_delarch1"))->isChecked());
    app->options().DeleteUnraredFiles = true;
    tab->updateAvailability();
    EXPECT_TRUE(tab->action(QStringLiteral("DQ_delarch1"))->isChecked());
    tab->action(QStringLiteral("DQ_delarch1"))->trigger();
    EXPECT_EQ(a->DeleteArchives, 2);
    EXPECT_FALSE(tab->action(QStringLiteral("DQ_delarch1"))->isChecked());
    // With an empty queue even expand all is disabled.
    q().clear();
    tab->updateAvailability();
    EXPECT_FALSE(enabled("DQ_expandallbutton"));
}

TEST_F(QueueTabTest, DeleteAsksAndSelectsTheNeighbour) {
    QueueEntry* a = collection("A", {"a1"});
    QueueEntry* b = collection("B", {"b1"});
    int asked = 0;
    bool answer = false;
    // Counts the questions and returns the current answer, so the same action can first be
    // cancelled and then confirmed.
    tab->confirmDelete = [&] {
        ++asked;
        return answer;
    };
    tab->view()->setCurrentIndex(index(a->Children[0].get()));
    select({a->Children[0].get()});
    tab->action(QStringLiteral("DQ_deletebutton"))->trigger();
    EXPECT_EQ(asked, 1);
    // A "no" answer leaves both collections in place.
    EXPECT_EQ(q().collectionCount(), 2u);  // cancelled
    answer = true;
    tab->action(QStringLiteral("DQ_deletebutton"))->trigger();
    // A's only file is deleted, and the collection goes with it. The selection moves to B, and the
    // remaining bytes drop to B's 2000.
    EXPECT_EQ(q().collectionCount(), 1u);
    const auto sel = tab->view()->selectedEntries();
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0], b);
    EXPECT_EQ(q().QueueRemainingBytes, 2000);
    // With the delete dialog off, the view's deletePressed signal deletes B without asking again.
    app->options().Dialogs.Delete = false;
    emit tab->view()->deletePressed();
    EXPECT_EQ(asked, 2);  // not asked a third time
    EXPECT_EQ(q().collectionCount(), 0u);
}

TEST_F(QueueTabTest, FolderPasswordAndRenameCommands) {
    QueueEntry* a = collection("Abc", {"a1"});
    a->DownloadFolder = "/dl/Abc/";
    a->UnrarFolder = "/dl/Abc/";
    // With BasedOnNZBName, a chosen folder gets the collection name appended: "/new" becomes
    // "/new/Abc/". The unrar folder, equal to the download folder before, follows it.
    app->options().BasedOnNZBName = true;
    select({a});
    QString title;
    tab->chooseFolder = [&](const QString& t, QString& folder) {
        title = t;
        EXPECT_EQ(folder, "/dl/Abc/");
        folder = QStringLiteral("/new");
        return true;
    };
    tab->action(QStringLiteral("DQ_changefolderbutton"))->trigger();
    EXPECT_EQ(title, "Download folder");
    EXPECT_EQ(a->DownloadFolder, "/new/Abc/");
    EXPECT_EQ(a->UnrarFolder, "/new/Abc/");
    // A chooser that returns false leaves the unrar folder as it was.
    tab->chooseFolder = [](const QString&, QString&) { return false; };
    tab->action(QStringLiteral("dq_unrarfolderbutton"))->trigger();
    EXPECT_EQ(a->UnrarFolder, "/new/Abc/");  // cancelled
    tab->askPassword = [](QString& p) {
        // The password prompt starts empty because the collection has no password yet.
        EXPECT_TRUE(p.isEmpty());
        p = QStringLiteral("secret");
        return true;
    };
    tab->action(QStringLiteral("DQ_passbutton"))->trigger();
    EXPECT_EQ(a->UnrarPassword, "secret");
    // In-place rename through the model.
    EXPECT_TRUE(tab->model()->setData(index(a), QStringLiteral("Xyz")));
    EXPECT_EQ(a->Name, "Xyz");
    EXPECT_EQ(a->DownloadFolder, "/new/Xyz/");
    EXPECT_FALSE(tab->model()->setData(index(a->Children[0].get()), QStringLiteral("file")));
}

TEST_F(QueueTabTest, ExportWritesTheSelection) {
    QueueEntry* a = collection("Holiday", {"pics.part1.rar", "pics.part2.rar"});
    collection("Other", {"x.bin"});
    select({a->Children[1].get()});
    QString proposed;
    const std::filesystem::path out = dir / "out.nzb";
    // The proposed name is the collection's name, even though only one of its files is selected.
    tab->chooseExportPath = [&](const QString& name, QString& path) {
        proposed = name;
        path = QString::fromStdString(out.string());
        return true;
    };
    tab->action(QStringLiteral("DQ_exporttoNZBbutton"))->trigger();
    EXPECT_EQ(proposed, "Holiday");
    const std::string nzb = test::readFile(out);
    // Only the selected file is written; its sibling and the other collection's file stay out of
    // the NZB.
    EXPECT_NE(nzb.find("subject=\"pics.part2.rar (1/2)\""), std::string::npos) << nzb;
    EXPECT_EQ(nzb.find("pics.part1.rar"), std::string::npos);
    EXPECT_EQ(nzb.find("x.bin"), std::string::npos);
    // Cancelled: nothing written.
    std::filesystem::remove(out);
    // A cancelled path choice must write no file.
    tab->chooseExportPath = [](const QString&, QString&) { return false; };
    tab->action(QStringLiteral("DQ_exporttoNZBbutton"))->trigger();
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace vexlo
