// Not a check: with VEXLO_SHOT_DIR set (scripts/screenshots.sh, under Xvfb),
// saves a picture of every tab of the main window over a realistic queue
// (several collections, long names, a repair in progress) at the window size
// VEXLO_SHOT_SIZE gives ("1280x800").
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTreeView>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "postproc/Par2View.h"
#include "queue/MakeKey.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTab.h"
#include "ui/queue/QueueTreeView.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;

namespace {

int serial = 0;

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
        f->Status = i < done ? FileQueued : FileQueued;
        f->initSegments(40);
        for (std::uint32_t g = 0; g < 40; ++g) {
            f->MessageIds.set(g, name + std::to_string(i) + "-" + std::to_string(g) + "@x");
            f->SegmentStates[g] = SegWaiting;
            f->SegmentSizes[g] = 384000;
        }
        f->SegmentsPresent = 40;
        f->FileBytes = 40 * 384000;
        f->Key = fileKey(f->Name, 40);
        f->Id = std::string(24, 'b') + std::to_string(10000000 + serial++);
        f->Progress = i < done ? 100 : (i == done ? 42 : 0);
        f->ActiveSegments = i == done ? 3 : 0;
        f->updatePartsText();
        QueueEntry* fr = q.insertFile(c, std::move(f));
        fr->updateSizeText();
        q.Queuelist.addEntry(fr->Key, fr);
        c->TotalBytes += fr->FileBytes;
        c->RemainingBytes += i < done ? 0 : fr->FileBytes;
    }
    c->updateSizeText();
    RefreshCollection(*c);
    return c;
}

TEST(WindowPictures, EveryTab) {
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    if (!out || !*out) GTEST_SKIP() << "VEXLO_SHOT_DIR is not set";
    const char* sizeText = std::getenv("VEXLO_SHOT_SIZE");
    int width = 1280, height = 800;
    if (sizeText) std::sscanf(sizeText, "%dx%d", &width, &height);
    test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    MainThread::install(&mainThread);
    ProgramOptions po;
    po.dataDir = (dir / "data").string();
    auto c = std::make_unique<AppController>(dir / "vexlo", po);
    ASSERT_TRUE(c->start());
    c->options().Dialogs.Close = false;
    Queue& q = c->queue();
    const std::string base = (dir / "downloads").string();
    addCollection(q, "Holiday.Pictures.Summer.2007.Mediterranean.Coast.Full.Collection", base + "/Holiday.Pictures.Summer.2007", 6, 2);
    addCollection(q, "Family.Videos.Christmas.2006.DVD.Rip.With.Subtitles.And.Extras", base + "/Family.Videos.Christmas.2006", 4, 0);
    addCollection(q, "Linux.Distribution.Install.Images.x86_64", base + "/Linux.Distribution", 3, 0);
    addCollection(q, "Podcast.Archive.Weekly.Episodes.001-052", base + "/Podcast.Archive", 2, 0);
    auto w = std::make_unique<MainWindow>(*c);
    w->resize(width, height);
    w->show();
    w->findChild<QueueTab*>()->view()->expand(w->findChild<QueueTab*>()->model()->index(0, 0));
    QApplication::processEvents();
    QApplication::processEvents();
    for (int i = 0; i < w->tabs()->count(); ++i) {
        if (!w->tabs()->isTabVisible(i)) continue;
        w->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        QApplication::processEvents();
        const QString name = w->tabs()->widget(i)->objectName().remove(QStringLiteral("Tab")).toLower();
        const QString file = QStringLiteral("%1/window-%2x%3-%4.png").arg(QString::fromUtf8(out)).arg(width).arg(height).arg(name);
        EXPECT_TRUE(w->grab().save(file)) << file.toStdString();
    }
    c->teardown();
    w.reset();
    c.reset();
    MainThread::install(nullptr);
}

}  // namespace
