// Every queue command of the download queue tab, run through the tab itself
// (rows picked with mouse clicks, toolbar buttons clicked, the Delete key
// pressed), on a queue holding a file waiting for a retry, a file paused with
// a segment in flight and a half-fetched file; after each command every byte
// total and count of the queue equals a fresh recount.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <algorithm>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/AppController.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "support/QueueConsistency.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"

namespace vexlo {
namespace {

// Fixture that builds a queue tab over a fresh AppController rooted in a temporary directory. The
// tab's dialog hooks are replaced with fixed answers, so commands that ask for a password, a
// folder or an export path run to the end without waiting on a window.
struct QueueCommandsWindow : ::testing::Test {
    void SetUp() override {
        test::uiApp();
        ProgramOptions po;
        po.dataDir = (dir / "data").string();
        app = std::make_unique<AppController>(dir / "vexlo", po);
        app->options().TempDir = (dir / "temp").string();
        // With the delete dialog off, the Delete command and the Delete key act without calling
        // confirmDelete, as the neighbour test of the tab shows, so no loop below stops on a
        // question.
        app->options().Dialogs.Delete = false;
        tab = std::make_unique<QueueTab>(*app);
        // Rows need a real on-screen geometry: clickRows asserts that each visualRect is valid and
        // clicks at its centre.
        tab->resize(1000, 700);
        tab->show();
        // Every password prompt is accepted with the same text, so DQ_passbutton always changes
        // the selection.
        tab->askPassword = [](QString& p) {
            p = QStringLiteral("pw");
            return true;
        };
        // Every folder choice lands on dir/elsewhere, for both the download folder and the unrar
        // folder commands.
        tab->chooseFolder = [this](const QString&, QString& folder) {
            folder = QString::fromStdString((dir / "elsewhere").string());
            return true;
        };
        tab->chooseExportPath = [this](const QString&, QString& path) {
            path = QString::fromStdString((dir / "export.nzb").string());
            return true;
        };
    }
    // The tab was built from *app, so it is destroyed before the controller.
    void TearDown() override {
        tab.reset();
        app.reset();
    }
    Queue& q() { return app->queue(); }

    // Adds a collection whose download and unrar folders are dir/dl/<name>/. Each file gets three
    // waiting segments of 1000, 1001 and 1002 bytes, 3003 in all. The helper adds those bytes by
    // hand to the collection's total and remaining counts and to QueueRemainingBytes, so a queue
    // fresh from buildQueue passes the recount.
    QueueEntry* collection(const std::string& name, std::vector<std::string> files) {
        auto c = std::make_unique<QueueEntry>();
        c->Name = name;
        c->DownloadFolder = (dir / "dl" / name).string() + "/";
        c->UnrarFolder = c->DownloadFolder;
        QueueEntry* raw = q().insertCollection(std::move(c));
        for (const auto& n : files) {
            auto f = std::make_unique<QueueEntry>();
            f->Name = n;
            f->Status = FileQueued;
            f->initSegments(3);
            for (std::uint32_t g = 0; g < 3; ++g) {
                f->MessageIds.set(g, n + std::to_string(g) + "@x");
                f->SegmentStates[g] = SegWaiting;
                f->SegmentSizes[g] = 1000 + g;
            }
            f->SegmentsPresent = 3;
            f->FileBytes = 3003;
            f->Key = fileKey(n, 3);
            // 24 'a's then an eight-digit number from the running serial give every file of one
            // fixture its own 32-character id.
            f->Id = std::string(24, 'a') + std::to_string(10000000 + serial++);
            f->updatePartsText();
            QueueEntry* fr = q().insertFile(raw, std::move(f));
            fr->updateSizeText();
            q().Queuelist.addEntry(fr->Key, fr);
            raw->TotalBytes += 3003;
            raw->RemainingBytes += 3003;
            q().QueueRemainingBytes += 3003;
        }
        raw->updateSizeText();
        RefreshCollection(*raw);
        return raw;
    }

    // A: a half-fetched file, a file waiting for a retry, a plain file.
    // B: a file paused while a segment is in flight, a file downloading.
    // C: one plain file.
    void buildQueue() {
        a = collection("A", {"a1.rar", "a2.rar", "a3.rar"});
        b = collection("B", {"b1.rar", "b2.rar"});
        c = collection("C", {"c1.rar"});
        // a1 has segment 0 handed out and fetched, leaving segments 1 and 2 still to come.
        QueueEntry* a1 = a->Children[0].get();
        q().segmentHandedOut(a1, 0);
        q().segmentFetched(a1, 0);
        QueueEntry* a2 = a->Children[1].get();
        q().segmentHandedOut(a2, 1);
        // The asserts stop the run if the error does not leave a2 waiting for a retry, since every
        // later pick relies on that state.
        ASSERT_EQ(q().segmentError(a2, 1, 5, nowLocal()), Queue::ErrorResult::WaitsForRetry);
        ASSERT_EQ(a2->Status, FileRetryWait);
        QueueEntry* b1 = b->Children[0].get();
        // b1 is paused while its segment 2 is still handed out, so it keeps one active segment.
        q().segmentHandedOut(b1, 2);
        ASSERT_TRUE(q().pauseFile(b1));
        ASSERT_EQ(b1->ActiveSegments, 1);
        q().segmentHandedOut(b->Children[1].get(), 0);
        // File rows must be visible to be clicked, so every collection is expanded.
        tab->view()->expandAll();
        // The queue must already agree with a recount here, so any later mismatch comes from the
        // command under test.
        ASSERT_TRUE(test::queueConsistent(q()));
    }

    // Picks rows as a user does: a click on the first, Ctrl+clicks on the others.
    void clickRows(const std::vector<const QueueEntry*>& rows) {
        QWidget* vp = tab->view()->viewport();
        bool first = true;
        for (const QueueEntry* e : rows) {
            const QModelIndex i = tab->model()->indexOf(e, 0);
            // Scrolling first keeps the row's rectangle inside the viewport, which is what
            // receives the clicks.
            tab->view()->scrollTo(i);
            const QRect r = tab->view()->visualRect(i);
            ASSERT_TRUE(r.isValid()) << e->Name;
            // The plain first click replaces whatever was selected; each Ctrl+click after it adds
            // one row.
            QTest::mouseClick(vp, Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier, r.center());
            first = false;
        }
        // Equal counts show that no click missed its row or toggled an earlier one off.
        ASSERT_EQ(tab->view()->selectedEntries().size(), rows.size());
    }

    // The toolbar button of a command when it has one, else the command as the context menu runs it.
    void run(const QString& name) {
        QAction* act = tab->action(name);
        ASSERT_NE(act, nullptr) << name.toStdString();
        // Availability is recomputed for the new selection. A command that is disabled for it is
        // skipped, so that pair only checks consistency.
        tab->updateAvailability();
        if (!act->isEnabled()) return;
        QToolBar* bar = tab->findChild<QToolBar*>(QStringLiteral("DQ_toolbar"));
        // widgetForAction gives a button only for actions placed on the toolbar; other actions are
        // triggered directly.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(act))) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            act->trigger();
        }
    }

    int serial = 0;
    QueueEntry* a = nullptr;
    QueueEntry* b = nullptr;
    QueueEntry* c = nullptr;
    test::TempDir dir;
    std::unique_ptr<AppController> app;
    std::unique_ptr<QueueTab> tab;
};

// Object names as passed to tab->action; a name that matches no action fails run with that name.
const char* const kCommands[] = {
    "DQ_movetotopbutton", "DQ_moveupbutton",      "DQ_movedownbutton",     "DQ_movetobottombutton",
    "DQ_pausebutton",     "DQ_unpausebutton",     "DQ_joinbutton",         "DQ_splitbutton",
    "DQ_deletebutton",    "DQ_changefolderbutton", "dq_unrarfolderbutton", "DQ_unrarbutton",
    "DQ_notunrarbutton",  "DQ_passbutton",        "DQ_delarch1",           "DQ_exporttoNZBbutton",
    "DQ_expandallbutton", "DQ_collapseallbutton",
};

// The selections each command is run on: first and last rows, the files in odd states, mixes.
enum Pick {
    // Each value is printed as its number in the traces below.
    FirstCollection, LastCollection, TwoCollections, RetryFile, PausedInFlightFile, InFlightFile, FirstAndLastFile, InFlightPair
};

// Rows of the buildQueue layout. The child indexes rely on A holding three files and B two.
std::vector<const QueueEntry*> pick(Pick p, QueueEntry* a, QueueEntry* b, QueueEntry* c) {
    switch (p) {
        case FirstCollection: return {a};
        case LastCollection: return {c};
        case TwoCollections: return {a, b};
        case RetryFile: return {a->Children[1].get()};
        case PausedInFlightFile: return {b->Children[0].get()};
        case InFlightFile: return {b->Children[1].get()};
        case FirstAndLastFile: return {a->Children[0].get(), a->Children[2].get()};
        case InFlightPair: return {a->Children[1].get(), b->Children[0].get(), b->Children[1].get()};
    }
    return {};
}

// 18 commands times 8 selections: 144 runs, each on a rebuilt queue.
TEST_F(QueueCommandsWindow, EveryCommandOnEverySelectionKeepsTheQueueConsistent) {
    const Pick picks[] = {FirstCollection,    LastCollection, TwoCollections,   RetryFile,
                          PausedInFlightFile, InFlightFile,   FirstAndLastFile, InFlightPair};
    for (const char* name : kCommands) {
        for (Pick p : picks) {
            SCOPED_TRACE(std::string(name) + " on selection " + std::to_string(p));
            // Clearing and rebuilding gives every pair the same starting queue and new a, b and c
            // pointers.
            q().clear();
            buildQueue();
            clickRows(pick(p, a, b, c));
            run(QString::fromLatin1(name));
            test::expectQueueConsistent(q());
            // The same command again on what is now selected (a second pause, a move past the end).
            run(QString::fromLatin1(name));
            test::expectQueueConsistent(q());
        }
    }
}

// The order of rows a move must leave: one step or to an end, never past one.
std::vector<std::string> movedOrder(std::vector<std::string> names, const std::string& row, const std::string& command) {
    // at is the row's current position. Up and down clamp to 0 and last, and any other command
    // leaves to equal to at. For example {A,B,C} with C moved to the top: C is erased, giving
    // {A,B}, then inserted at 0, giving {C,A,B}. A moved up keeps at 0, so the order does not
    // change.
    const auto at = static_cast<long>(std::find(names.begin(), names.end(), row) - names.begin());
    const long last = static_cast<long>(names.size()) - 1;
    long to = at;
    if (command == "DQ_moveupbutton") to = std::max(0L, at - 1);
    if (command == "DQ_movedownbutton") to = std::min(last, at + 1);
    if (command == "DQ_movetotopbutton") to = 0;
    if (command == "DQ_movetobottombutton") to = last;
    names.erase(names.begin() + at);
    names.insert(names.begin() + to, row);
    return names;
}

TEST_F(QueueCommandsWindow, MovesOfFirstAndLastRowsStopAtTheEnds) {
    const char* moves[] = {"DQ_movetotopbutton", "DQ_moveupbutton", "DQ_movedownbutton", "DQ_movetobottombutton"};
    auto collectionNames = [this] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < q().collectionCount(); ++i) out.push_back(q().collectionAt(i)->Name);
        return out;
    };
    auto fileNames = [](const QueueEntry* c) {
        std::vector<std::string> out;
        for (const auto& f : c->Children) out.push_back(f->Name);
        return out;
    };
    for (const char* move : moves) {
        for (int which = 0; which < 6; ++which) {
            SCOPED_TRACE(std::string(move) + " row " + std::to_string(which));
            q().clear();
            buildQueue();
            // which 0 to 2 picks collections A, B and C; 3 to 5 picks files a1, a2 and a3 inside
            // A.
            const bool file = which >= 3;
            const QueueEntry* row = !file ? (which == 0 ? a : which == 1 ? b : c)
                                          : a->Children[static_cast<std::size_t>(which == 3 ? 0 : which == 4 ? 1 : 2)].get();
            const std::vector<std::string> before = file ? fileNames(a) : collectionNames();
            clickRows({row});
            const std::int64_t remaining = q().QueueRemainingBytes;
            // Each press is checked against movedOrder applied that many times. For a1 moved down:
            // {a1,a2,a3} becomes {a2,a1,a3}, then {a2,a3,a1}, then stays as it is.
            for (int times = 1; times <= 3; ++times) {
                run(QString::fromLatin1(move));
                std::vector<std::string> want = before;
                for (int t = 0; t < times; ++t) want = movedOrder(want, row->Name, move);
                EXPECT_EQ(file ? fileNames(a) : collectionNames(), want) << "after " << times;
                // The selection must stay on the moved row alone, or the next press would move
                // something else.
                ASSERT_EQ(tab->view()->selectedEntries(), std::vector<QueueEntry*>{const_cast<QueueEntry*>(row)});
            }
            // Reordering must not change the bytes left to fetch.
            EXPECT_EQ(q().QueueRemainingBytes, remaining);
            test::expectQueueConsistent(q());
        }
    }
}

TEST_F(QueueCommandsWindow, DeleteKeyOnOddFilesClearsTheirBytes) {
    const Pick picks[] = {RetryFile,    PausedInFlightFile, InFlightFile,  FirstAndLastFile,
                          InFlightPair, TwoCollections,     LastCollection};
    for (Pick p : picks) {
        SCOPED_TRACE(p);
        q().clear();
        buildQueue();
        const std::vector<const QueueEntry*> rows = pick(p, a, b, c);
        std::int64_t removed = 0;
        for (const QueueEntry* e : rows) {
            // Expected share of one file in QueueRemainingBytes: zero when the file or its
            // collection is paused, otherwise the sizes of its segments that are still waiting or
            // fetching.
            const auto remainingOf = [&](const QueueEntry* f) {
                if (f->Status == FilePaused || f->Parent->Status == CollectionPaused) return std::int64_t{0};
                std::int64_t left = 0;
                for (std::uint32_t g = 0; g < f->segmentCount(); ++g)
                    if (f->SegmentStates[g] == SegWaiting || f->SegmentStates[g] == SegFetching) left += f->SegmentSizes[g];
                return left;
            };
            // A collection row removes the share of each of its files.
            if (e->isCollection())
                for (const auto& f : e->Children) removed += remainingOf(f.get());
            else
                removed += remainingOf(e);
        }
        const std::int64_t before = q().QueueRemainingBytes;
        clickRows(rows);
        // The key goes to the view; with the delete dialog off, nothing asks first.
        QTest::keyClick(tab->view(), Qt::Key_Delete);
        test::expectQueueConsistent(q());
        EXPECT_EQ(q().QueueRemainingBytes, before - removed);
    }
    // Everything deleted: nothing is left to fetch.
    q().clear();
    buildQueue();
    clickRows({a, b, c});
    QTest::keyClick(tab->view(), Qt::Key_Delete);
    // Deleting all three collections empties the list and must bring the byte count down to
    // exactly zero.
    EXPECT_EQ(q().collectionCount(), 0u);
    EXPECT_EQ(q().QueueRemainingBytes, 0);
    test::expectQueueConsistent(q());
}

// Every size display mode and number of decimals of the queue view, on a
// collection of 1.5 GiB + 1 MiB left: the unit and the rounding of each.
TEST_F(QueueCommandsWindow, EverySizeModeOfTheCollectionColumn) {
    // RemainingBytes is 1,611,661,312 bytes. Divided by 1024 that is 1,573,888 KB, by 1024²
    // exactly 1,537 MB, and by 1024³ it is 1.50098. That gives "2 GB" with no decimals, "1.5" with
    // one and "1.50" with two.
    struct Case {
        int mode, decimals;
        const char* text;
    } cases[] = {
        {0, 0, "1,573,888 KB"}, {0, 1, "1,573,888.0 KB"}, {0, 2, "1,573,888.00 KB"},
        {1, 0, "1,537 MB"},     {1, 1, "1,537.0 MB"},     {1, 2, "1,537.00 MB"},
        {2, 0, "2 GB"},         {2, 1, "1.5 GB"},         {2, 2, "1.50 GB"},
    };
    QueueEntry* big = collection("Big", {"big.rar"});
    // Only the collection's RemainingBytes is set, and the column is expected to show that value
    // rather than the file sum.
    big->RemainingBytes = 1610612736 + 1048576;
    for (const Case& t : cases) {
        // No refresh call comes between option changes; each data() read must pick up the current
        // mode and decimals.
        app->options().DownloadQueueNZBSizeMode = t.mode;
        app->options().DownloadQueueNZBSizeDecimal = t.decimals;
        EXPECT_EQ(tab->model()->indexOf(big, 1).data().toString().toStdString(), t.text)
            << "mode " << t.mode << " decimals " << t.decimals;
    }
}

// The subject filter typed into its box, matching the first row only, the
// last only, every row and none.
TEST_F(QueueCommandsWindow, FilterAtTheFirstAndLastRows) {
    // "A1.RAR" is expected to match a1.rar under the fixture's options, where case-insensitive
    // filtering is never turned off.
    struct Case {
        const char* text;
        std::vector<std::string> shown;  // files of A, B and C left visible
    } cases[] = {
        {"a1", {"a1.rar"}},
        {"c1", {"c1.rar"}},
        {"rar", {"a1.rar", "a2.rar", "a3.rar", "b1.rar", "b2.rar", "c1.rar"}},
        {"nomatch", {}},
        {"A1.RAR", {"a1.rar"}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.text);
        q().clear();
        buildQueue();
        QLineEdit* edit = tab->filterEdit();
        edit->setFocus();
        // Select-all then Backspace empties the box by keystrokes, and the text is then typed one
        // key at a time, as a user would.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(t.text));
        // Typing starts the filter timer; the check waits up to five seconds for it to stop before
        // any row is read.
        ASSERT_TRUE(test::spinUntil([&] { return !tab->filterTimer().isActive(); }, std::chrono::seconds(5)));
        std::vector<std::string> shown;
        // Visible file names are gathered in A, B, C order, matching the order of each expected
        // list.
        for (const QueueEntry* col : {a, b, c})
            for (const auto& f : col->Children)
                if (!tab->view()->isRowHidden(tab->model()->indexOf(f.get(), 0).row(), tab->model()->indexOf(col, 0)))
                    shown.push_back(f->Name);
        EXPECT_EQ(shown, t.shown);
        test::expectQueueConsistent(q());
    }
}

}  // namespace
}  // namespace vexlo
