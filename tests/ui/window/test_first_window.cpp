// The first window on a 1600x1000 screen (the offscreen platform told so): a
// first start shows the whole toolbar and every tab; a stored geometry holds.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cstdlib>
#include <fstream>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;

namespace {

struct FirstWindowTest : ::testing::Test {
    // The screen is chosen when the application object is made.
    static void SetUpTestSuite() {
        static test::TempDir screens;
        const auto file = screens / "screen.json";
        std::ofstream(file) << R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 1000,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
        test::uiApp();
    }
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    void SetUp() override { MainThread::install(&mainThread); }
    void TearDown() override {
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    void open(bool withAddresses = false) {
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        c->options().Dialogs.Close = false;
        if (withAddresses) {
            // Site, Forum and Version? show only with their addresses: with them the toolbar is at its widest.
            c->options().Services.HomepageUrl = "http://127.0.0.1:9/";
            c->options().Services.ForumUrl = "http://127.0.0.1:9/forum";
            c->options().Services.VersionUrl = "http://127.0.0.1:9/version";
        }
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
};

TEST_F(FirstWindowTest, AFirstStartShowsTheWholeToolbarAndEveryTab) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1600, 1000));
    open(true);
    EXPECT_GE(w->width(), 1280);
    EXPECT_GE(w->height(), 800);
    EXPECT_LE(w->width(), 1600);
    EXPECT_LE(w->height(), 1000);
    // Every toolbar button in sight, none behind the overflow.
    for (QToolButton* b : w->toolbar()->findChildren<QToolButton*>()) {
        if (b->objectName().isEmpty() || b->isHidden()) continue;
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_LE(b->geometry().right(), w->toolbar()->width()) << b->objectName().toStdString();
    }
    for (const char* name : {"homepagebutton", "forumbutton", "Aboutbutton", "newversionbutton"})
        EXPECT_TRUE(w->toolbar()->button(QLatin1String(name))->isVisible()) << name;
    // Every tab without scroll arrows.
    QTabBar* bar = w->tabs()->tabBar();
    int last = -1;
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) last = i;
    ASSERT_GE(last, 0);
    EXPECT_LE(bar->tabRect(last).right(), bar->width());
    EXPECT_GE(bar->tabRect(0).left(), 0);
}

TEST_F(FirstWindowTest, AStoredGeometryHolds) {
    open();
    w->setGeometry(100, 80, 900, 640);
    QApplication::processEvents();
    c->teardown();
    w.reset();
    c.reset();
    open();
    EXPECT_EQ(w->size(), QSize(900, 640));
}

}  // namespace
