// Not a check (disabled; scripts/screenshots.sh runs it under Xvfb): saves a
// picture of every tab of the main window into VEXLO_SHOT_DIR over a realistic
// queue (several collections, long names) at the window size VEXLO_SHOT_SIZE
// gives ("1280x800"). The PAR2 tab holds three sets made by the par2 tool, one
// whole, one beyond repair and one the tool is repairing while the picture is taken.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTabWidget>
#include <QTreeView>
#include <fstream>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "base/DateTime.h"
#include "config/Options.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2View.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/par2/Par2Model.h"
#include "ui/par2/Par2Tab.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;

namespace {

// Shared across every addCollection call, so each file gets its own Id suffix and the post dates
// vary over all collections rather than restarting per collection.
int serial = 0;

// Builds one collection of `files` RAR parts of 40 segments of 384000 bytes each. Files before
// `done` count as finished, the file at index `done` is in progress, and the rest wait. For
// example, 6 files with done=2 give 100, 100, 42, 0, 0, 0 percent and RemainingBytes 4 ×
// 15,360,000 = 61,440,000.
QueueEntry* addCollection(Queue& q, const std::string& name, const std::string& folder, int files, int done) {
    auto e = std::make_unique<QueueEntry>();
    e->Name = name;
    e->DownloadFolder = folder;
    QueueEntry* c = q.insertCollection(std::move(e));
    for (int i = 0; i < files; ++i) {
        auto f = std::make_unique<QueueEntry>();
        char part[32];
        std::snprintf(part, sizeof part, ".part%02d.rar", i + 1);
        f->Name = "\"" + name + part + "\" yEnc (1/40)";
        f->Group = "alt.binaries.pictures.holiday";
        f->Poster = "poster@example.net";
        // With serial at 7 the offset is 3.4 + 2 = 5.4, so the ages spread over five different
        // values between 3.4 and 7.4.
        f->PostDate = nowLocal() - 3.4 - serial % 5;  // posted some days ago
        f->AgeText = FormatAge(f->PostDate);
        f->Status = i < done ? FileQueued : FileQueued;
        f->initSegments(40);
        for (std::uint32_t g = 0; g < 40; ++g) {
            f->MessageIds.set(g, name + std::to_string(i) + "-" + std::to_string(g) + "@x");
            f->SegmentStates[g] = SegWaiting;
            f->SegmentSizes[g] = 384000;
        }
        f->SegmentsPresent = 40;
        f->FileBytes = 40 * 384000;
        // The key depends on the name, and the part number makes each name distinct, so each file
        // gets its own entry when it is registered in Queuelist below.
        f->Key = fileKey(f->Name, 40);
        // 24 'b' characters followed by an eight-digit number starting at 10000000, unique per
        // file through serial.
        f->Id = std::string(24, 'b') + std::to_string(10000000 + serial++);
        f->Progress = i < done ? 100 : (i == done ? 42 : 0);
        // Only the file being downloaded shows active segments, matching its 42 percent.
        f->ActiveSegments = i == done ? 3 : 0;
        f->updatePartsText();
        QueueEntry* fr = q.insertFile(c, std::move(f));
        fr->updateSizeText();
        q.Queuelist.addEntry(fr->Key, fr);
        c->TotalBytes += fr->FileBytes;
        c->RemainingBytes += i < done ? 0 : fr->FileBytes;
    }
    // Size text and the collection's summary are refreshed only after all files are added, so they
    // include every file's bytes.
    c->updateSizeText();
    RefreshCollection(*c);
    return c;
}

// Runs the Qt event loop in slices of up to 20 ms until `done` holds or `ms` milliseconds pass. It
// returns a final check, so a condition that becomes true on the last pass still counts as
// success.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A post of `files` files of `mb` MB each with a PAR2 set of `recovery` % in its own
// folder; `damagedKb` KB of every file overwritten. Returns the set's main file.
std::filesystem::path makePar2Post(const std::filesystem::path& root, const std::string& name, int files, int mb,
                                   int recovery, int damagedKb) {
    const std::filesystem::path d = root / name;
    std::filesystem::create_directories(d);
    std::string list;
    for (int i = 0; i < files; ++i) {
        char part[32];
        std::snprintf(part, sizeof part, ".part%02d.rar", i + 1);
        const std::string file = name + part;
        // Each part is mb MiB of seeded random data (2 MiB for mb=2), with seed 7+i so the parts
        // of one set differ from each other.
        test::writeFile(d / file, test::randomBytes(static_cast<std::size_t>(mb) << 20, 7 + i));
        list += " '" + file + "'";
    }
    std::string output;
    // The set is created from the intact files with 262144-byte blocks and `recovery` percent
    // redundancy. The damage is applied only afterwards, so it shows up as missing blocks.
    const int rc = test::runCommand("cd '" + d.string() + "' && par2 c -q -q -s262144 -r" + std::to_string(recovery) +
                                        " '" + name + ".par2'" + list + " 2>&1",
                                    &output);
    EXPECT_EQ(rc, 0) << output;
    // The first 100000 bytes of each part are left intact, and the next damagedKb KiB are
    // overwritten with 'x'. For example, 2048 means 2 MiB of every part.
    for (int i = 0; i < files && damagedKb > 0; ++i) {
        char part[32];
        std::snprintf(part, sizeof part, ".part%02d.rar", i + 1);
        std::fstream f(d / (name + part), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100000);
        f.write(std::string(static_cast<std::size_t>(damagedKb) << 10, 'x').data(), std::streamsize(damagedKb) << 10);
    }
    return d / (name + ".par2");
}

TEST(WindowPictures, DISABLED_EveryTab) {
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    ASSERT_TRUE(out && *out) << "VEXLO_SHOT_DIR is not set";
    ASSERT_TRUE(test::haveProgram("par2")) << "par2 is not installed";
    const char* sizeText = std::getenv("VEXLO_SHOT_SIZE");
    int width = 1280, height = 800;
    // If the text does not match WxH, the values not parsed keep the 1280x800 defaults.
    if (sizeText) std::sscanf(sizeText, "%dx%d", &width, &height);
    test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    // The main-thread hook is installed before the controller is built and removed only after it
    // is destroyed at the end.
    MainThread::install(&mainThread);
    ProgramOptions po;
    po.dataDir = (dir / "data").string();
    auto c = std::make_unique<AppController>(dir / "vexlo", po);
    ASSERT_TRUE(c->start());
    c->options().Dialogs.Close = false;
    c->options().SavePAR2info = false;
    std::filesystem::create_directories(dir / "downloads");
    c->options().DownloadDir = (dir / "downloads").string();
    c->options().ExplorerFolder = c->options().DownloadDir;
    Queue& q = c->queue();
    const std::string base = (dir / "downloads").string();
    // The first collection is the only one with finished and running files, and it is the row
    // expanded later, so the picture shows all three file states.
    addCollection(q, "Holiday.Pictures.Summer.2007.Mediterranean.Coast.Full.Collection", base + "/Holiday.Pictures.Summer.2007", 6, 2);
    addCollection(q, "Family.Videos.Christmas.2006.DVD.Rip.With.Subtitles.And.Extras", base + "/Family.Videos.Christmas.2006", 4, 0);
    addCollection(q, "Linux.Distribution.Install.Images.x86_64", base + "/Linux.Distribution", 3, 0);
    addCollection(q, "Podcast.Archive.Weekly.Episodes.001-052", base + "/Podcast.Archive", 2, 0);
    auto w = std::make_unique<MainWindow>(*c);
    w->resize(width, height);
    w->show();
    // PAR2 sets: whole, beyond repair, and one to repair (large enough for the tool to take a while).
    const std::filesystem::path posts = dir / "downloads";
    // The order matters: the third set is the one asserted repairable and then repaired below.
    const std::filesystem::path sets[] = {
        makePar2Post(posts, "Holiday.Pictures.Summer.2007.Mediterranean.Coast.Full.Collection", 3, 2, 5, 0),
        makePar2Post(posts, "Linux.Distribution.Install.Images.x86_64", 2, 2, 2, 200),
        makePar2Post(posts, "Family.Videos.Christmas.2006.DVD.Rip.With.Subtitles.And.Extras", 4, 24, 10, 2048),
    };
    auto* par2Tab = w->findChild<Par2Tab*>();
    ASSERT_NE(par2Tab, nullptr);
    // Each import is waited out before the next, so the PAR2 thread handles one set at a time,
    // with up to 60 s each.
    for (const auto& set : sets) {
        par2Tab->importFiles({QString::fromStdString(set.string())});
        ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle(); }, 60000));
    }
    ASSERT_EQ(c->par2View()->sets().size(), 3u);
    const Par2ViewRow* repairing = c->par2View()->sets()[2].get();
    ASSERT_EQ(repairing->status, SetRepairable);
    // Expands the first top-level row of the queue tab so its files appear in the pictures.
    w->findChild<QueueTab*>()->view()->expand(w->findChild<QueueTab*>()->model()->index(0, 0));
    QApplication::processEvents();
    QApplication::processEvents();
    // Names each picture after the tab's objectName without "Tab", lowercased. For example,
    // QueueTab at 1280x800 becomes window-1280x800-queue.png in VEXLO_SHOT_DIR.
    auto save = [&](int i) {
        w->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        QApplication::processEvents();
        const QString name = w->tabs()->widget(i)->objectName().remove(QStringLiteral("Tab")).toLower();
        const QString file = QStringLiteral("%1/window-%2x%3-%4.png").arg(QString::fromUtf8(out)).arg(width).arg(height).arg(name);
        EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
    };
    // Hidden tabs are skipped, and the PAR2 tab is left for last because its picture needs a
    // running repair.
    for (int i = 0; i < w->tabs()->count(); ++i)
        if (w->tabs()->isTabVisible(i) && w->tabs()->widget(i) != par2Tab) save(i);
    // The PAR2 tab last, its repair under way: the tool has reported a tenth of it,
    // the tab's tick has shown it; then the repair is stopped.
    const int par2Index = w->tabs()->indexOf(par2Tab);
    w->tabs()->setCurrentIndex(par2Index);
    par2Tab->model()->refresh();
    par2Tab->tree()->expandAll();
    // repairSelected acts on the selection, so row 2, the third set, is selected first and the
    // selection is cleared again right after starting.
    par2Tab->tree()->selectionModel()->select(par2Tab->model()->index(2, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    par2Tab->repairSelected();
    par2Tab->tree()->selectionModel()->clear();
    // Up to 120 s for the repair to reach at least 10 percent, so the picture shows it part-way
    // through.
    ASSERT_TRUE(spinUntil([&] { return repairing->phase == PhaseRepairing && repairing->progress >= 10; }, 120000));
    par2Tab->model()->refresh();
    save(par2Index);
    c->par2Thread()->StopRepair();
    // The repair is stopped and its end awaited before teardown, so the PAR2 thread is not
    // mid-repair while the controller shuts down.
    ASSERT_TRUE(spinUntil([&] { return repairing->phase != PhaseRepairing; }, 60000));
    // Teardown comes first, then the window, which holds a reference to the controller, and only
    // then the controller itself.
    c->teardown();
    w.reset();
    c.reset();
    MainThread::install(nullptr);
}

}  // namespace
