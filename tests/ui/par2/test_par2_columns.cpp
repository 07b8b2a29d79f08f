// The PAR2 tab's columns over a set of long names: the names show whole, and
// the Info column gives way so that Unrar and Progress stay in view; Info's
// whole text is its tooltip.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeView>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2View.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/par2/Par2Model.h"
#include "ui/par2/Par2Tab.h"

namespace fs = std::filesystem;
using namespace vexlo;

namespace {

// Pumps Qt events in 20 ms slices until done holds or ms milliseconds pass. It then calls done
// once more, so a condition met on the last pass still counts.
bool spinUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace

// Sets up the main-thread hook and the controller by hand and undoes them in reverse at the end.
// The tab lives in an inner scope, so it is destroyed before teardown().
TEST(Par2Columns, InfoGivesWaySoUnrarAndProgressStayInView) {
    ASSERT_TRUE(test::haveProgram("par2")) << "par2 is not installed";
    test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    MainThread::install(&mainThread);
    ProgramOptions po;
    po.dataDir = (dir / "data").string();
    auto c = std::make_unique<AppController>(dir / "vexlo", po);
    ASSERT_TRUE(c->start());
    c->options().SavePAR2info = false;
    // A name this long forces the layout to choose between showing it whole and keeping the
    // right-hand columns in view.
    const std::string name = "Family.Videos.Christmas.2006.DVD.Rip.With.Subtitles.And.Extras.part01.rar";
    const fs::path d = dir / "post";
    fs::create_directories(d);
    test::writeFile(d / name, test::randomBytes(40000, 3));
    ASSERT_TRUE(test::par2Create(d, "-s4096 -c4", "'" + name + "'"));
    {
        Par2Tab tab(*c);
        tab.resize(1280, 400);
        tab.show();
        tab.importFiles({QString::fromStdString((d / "set.par2").string())});
        // The import runs on the PAR2 thread, and Idle alone could already be true before it
        // starts, so the wait also needs a set in the view.
        ASSERT_TRUE(spinUntil([&] { return c->par2Thread()->Idle() && !c->par2View()->sets().empty(); }));
        // refresh() pulls the view's rows into the model. The two event passes after expandAll let
        // layout and column sizing finish before any width is measured.
        tab.model()->refresh();
        tab.tree()->expandAll();
        QApplication::processEvents();
        QApplication::processEvents();
        QTreeView* tree = tab.tree();
        QHeaderView* h = tree->header();
        // The visible width that all columns must share.
        const int room = tree->viewport()->width();
        const QModelIndex set = tab.model()->index(0, 0);
        const QModelIndex file = tab.model()->index(0, 0, set);
        ASSERT_EQ(tab.model()->data(file).toString().toStdString(), name);
        // The file's name fits its column (indented under its set).
        EXPECT_GE(h->sectionSize(ColPar2Set), tree->visualRect(file).left() + tree->fontMetrics().horizontalAdvance(QString::fromStdString(name)));
        // Unrar must end inside the viewport, and Progress must start at least 150 pixels before
        // its right edge.
        EXPECT_LE(h->sectionViewportPosition(ColUnrar) + h->sectionSize(ColUnrar), room);
        EXPECT_GE(room - h->sectionViewportPosition(ColProgress), 150);
        // Info got narrower than its text, which its tooltip holds whole.
        const QModelIndex info = tab.model()->index(0, ColInfo);
        const QString text = tab.model()->data(info).toString();
        // Info must end up narrower than its own text, yet wider than 75 pixels.
        EXPECT_LT(h->sectionSize(ColInfo), tree->fontMetrics().horizontalAdvance(text));
        EXPECT_GT(h->sectionSize(ColInfo), 75);
        EXPECT_EQ(tab.model()->data(info, Qt::ToolTipRole).toString(), text);
    }
    // Teardown runs once the tab is gone and before the controller is freed; the main-thread hook
    // is cleared last.
    c->teardown();
    c.reset();
    MainThread::install(nullptr);
}
