// A new user's first steps in the real window: a server typed into Setup is kept
// on OK, Connect pressed before any server exists follows the server added later,
// a single click on a server loads it, and the toolbar's switches act however
// they are toggled (a click or the accessibility bus).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <random>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/ServerList.h"
#include "engine/Tct.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/setup/ServerTreeEditor.h"
#include "ui/setup/SetupDialog.h"
#include "ui/window/LogModel.h"
#include "ui/window/LogTab.h"
#include "ui/window/MainStatusBar.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"

using namespace vexlo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh temporary directory, an installed main thread, and an AppController and
// MainWindow built by start().
struct FirstStepsTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    // servers.vex sits in data/misc; start() writes it there and the tests read it back from
    // there.
    fs::path misc() const { return dir / "data" / "misc"; }

    void SetUp() override {
        MainThread::install(&mainThread);
        // Clears the log queue first, so logLines counts only the lines this test causes.
        LogQueue::instance().takeAll();
    }
    void TearDown() override {
        // Setup dialogs are deleted while the window that finds them still exists. The controller
        // is then disconnected and torn down, and only then are the window and the controller
        // freed, the window first.
        for (SetupDialog* d : w ? w->findChildren<SetupDialog*>() : QList<SetupDialog*>()) delete d;
        if (c) {
            c->setConnected(false);
            c->teardown();
        }
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Writes servers.vex only for a non-empty list, starts the controller on data/, turns off the
    // close dialog and shows the window. Events are processed so the window is laid out before any
    // click.
    void start(const TMultiservers& servers = {}) {
        fs::create_directories(misc());
        if (!servers.empty()) ASSERT_TRUE(saveServerList(misc() / "servers.vex", servers));
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        c->options().Dialogs.Close = false;
        w = std::make_unique<MainWindow>(*c);
        w->show();
        QApplication::processEvents();
    }
    // Finds a toolbar button by its object name.
    QToolButton* button(const char* name) { return w->toolbar()->button(QLatin1String(name)); }
    // Opens Setup through its toolbar button and shows the servers page.
    SetupDialog* openSetup() {
        // The dialog is looked up as a child of the window after the click's events have run.
        // EXPECT is used because ASSERT cannot appear in a function that returns a value, so
        // callers check for null.
        QTest::mouseClick(button("setupbutton"), Qt::LeftButton);
        QApplication::processEvents();
        auto* d = w->findChild<SetupDialog*>();
        EXPECT_NE(d, nullptr);
        if (d) d->selectPage(SetupPage::Servers);
        return d;
    }
    // Selects all and deletes before typing, so the box holds only the new text and the widget
    // receives real key events.
    static void type(SetupDialog* d, const char* box, const QString& text) {
        auto* e = d->findChild<QLineEdit*>(QLatin1String(box));
        // In this void helper, a failed ASSERT returns early without typing anything.
        ASSERT_NE(e, nullptr) << box;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    static void press(QWidget* d, const char* name) {
        auto* b = d->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The log tab's lines of a level that contain a text.
    int logLines(const QString& text, int level) {
        // The tick and processEvents run first so the model holds the latest lines before they are
        // counted.
        c->statusTick();
        QApplication::processEvents();
        LogModel* m = w->logTab()->model();
        int n = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            if (!m->data(i, Qt::DisplayRole).toString().contains(text)) continue;
            const QVariant fg = m->data(i, Qt::ForegroundRole);
            // The level comes from the foreground colour: none gives 0, pure red gives 2 and any
            // other colour gives 1.
            const int got = !fg.isValid() ? 0 : fg.value<QBrush>().color() == QColor(255, 0, 0) ? 2 : 1;
            if (got == level) ++n;
        }
        return n;
    }
};

// Builds one server entry; conns defaults to one connection.
Tservers server(const char* name, const char* address, const std::string& port, const char* conns = "1") {
    Tservers s;
    s.ServerName = name;
    s.ServerAddress = address;
    s.ServerPort = port;
    s.NumberOfConnections = conns;
    return s;
}

// A post of one random file on a loopback vexlo-nserv.
struct Post {
    test::TempDir work;
    test::NservProcess nserv;
    std::string bytes;
    ::testing::AssertionResult serve() {
        fs::create_directories(work / "post");
        std::mt19937 rng(7);
        bytes.assign(300000, '\0');
        for (char& ch : bytes) ch = static_cast<char>(rng());
        test::writeFile(work / "post" / "first.bin", bytes);
        return nserv.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"});
    }
};

// Searches the folder tree for a first.bin whose content matches the posted bytes exactly. The
// error_code form turns a missing folder into an empty walk and false, instead of an exception.
bool downloaded(const fs::path& folder, const std::string& bytes) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().filename() == "first.bin" && test::readFile(e.path()) == bytes) return true;
    return false;
}

// With no server yet, typing name, address and port and pressing OK, without Add as primary,
// stores one server both in the controller and in servers.vex.
TEST_F(FirstStepsTest, ServerTypedInSetupIsKeptOnOkWithoutAddAsPrimary) {
    start();
    SetupDialog* d = openSetup();
    ASSERT_NE(d, nullptr);
    type(d, "servername", "My provider");
    type(d, "serveraddress", "news.example.net");
    type(d, "serverport", "563");
    press(d, "setupok");
    ASSERT_EQ(c->servers().size(), 1u);
    EXPECT_EQ(c->servers()[0][0].ServerName, "My provider");
    EXPECT_EQ(c->servers()[0][0].ServerAddress, "news.example.net");
    EXPECT_EQ(c->servers()[0][0].ServerPort, "563");
    TMultiservers file;
    ASSERT_TRUE(loadServerList(misc() / "servers.vex", file));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0][0].ServerName, "My provider");
}

TEST_F(FirstStepsTest, OkAddsNothingTwiceAndKeepsEditsOfTheLoadedServer) {
    // Two groups of one server each, so the tree shows One and Two as top-level items.
    start({{server("One", "one.example", "119")}, {server("Two", "two.example", "119")}});
    SetupDialog* d = openSetup();
    ASSERT_NE(d, nullptr);
    // "Add as primary" pressed: OK must not add the same server again.
    type(d, "servername", "Three");
    type(d, "serveraddress", "three.example");
    // After Add as primary has stored Three, OK finds the same fields and must not store them a
    // second time: three groups, not four.
    press(d, "serveraddprimary");
    press(d, "setupok");
    ASSERT_EQ(c->servers().size(), 3u);

    // A server loaded and edited without Apply keeps the edit; no new server.
    d = openSetup();
    ASSERT_NE(d, nullptr);
    QTreeWidget* tree = d->serverEditor()->tree();
    // Clicks the centre of the second top-level item to load Two, changes only its port, and
    // presses OK without Apply.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(1)).center());
    type(d, "serverport", "8119");
    press(d, "setupok");
    ASSERT_EQ(c->servers().size(), 3u);
    EXPECT_EQ(c->servers()[1][0].ServerName, "Two");
    EXPECT_EQ(c->servers()[1][0].ServerPort, "8119");
    EXPECT_EQ(c->servers()[0][0].ServerPort, "119");

    // Only a name typed: not a server, nothing added.
    d = openSetup();
    ASSERT_NE(d, nullptr);
    tree = d->serverEditor()->tree();
    // With no selection and an empty address, only a name is typed, which is not enough to make a
    // server.
    tree->clearSelection();
    d->findChild<QLineEdit*>("serveraddress")->clear();
    type(d, "servername", "Half");
    press(d, "setupok");
    EXPECT_EQ(c->servers().size(), 3u);
}

TEST_F(FirstStepsTest, ASingleClickLoadsAServerIntoThePropertiesBox) {
    Tservers backup = server("Backup", "backup.example", "563", "2");
    backup.UseSSL = true;
    // One group holding Main and Backup, so Main is a top-level item and Backup its child.
    start({{server("Main", "main.example", "119", "4"), backup}});
    SetupDialog* d = openSetup();
    ASSERT_NE(d, nullptr);
    QTreeWidget* tree = d->serverEditor()->tree();
    struct Case {
        QTreeWidgetItem* item;
        const char* name;
        const char* port;
    };
    const Case cases[] = {{tree->topLevelItem(0)->child(0), "Backup", "563"}, {tree->topLevelItem(0), "Main", "119"}};
    for (const Case& k : cases) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(k.item).center());
        EXPECT_EQ(d->findChild<QLineEdit*>("servername")->text(), k.name);
        EXPECT_EQ(d->findChild<QLineEdit*>("serverport")->text(), k.port);
    }
    // The keyboard moves the selection and loads too.
    QTest::keyClick(tree, Qt::Key_Down);
    // From Main, Down moves to its child, Backup, and loads it.
    EXPECT_EQ(d->findChild<QLineEdit*>("servername")->text(), "Backup");
}

// Connect with no server still turns on and reports the hint once, in red in the log and on the
// status bar. The server entered later in Setup is used without reconnecting, with its two
// connections.
TEST_F(FirstStepsTest, ConnectWithNoServerSaysWhatToDoAndFollowsTheServerAddedLater) {
    Post post;
    ASSERT_TRUE(post.serve());
    start();
    QTest::mouseClick(button("connbutton"), Qt::LeftButton);
    EXPECT_TRUE(c->connected());
    EXPECT_EQ(logLines("No news server is set up: open Setup, Servers", 2), 1);
    EXPECT_EQ(w->statusBarPanels()->currentMessage(), "No news server is set up: open Setup, Servers");

    // The server comes later, through Setup, while Connect stays on.
    SetupDialog* d = openSetup();
    ASSERT_NE(d, nullptr);
    type(d, "servername", "loopback");
    type(d, "serveraddress", "127.0.0.1");
    type(d, "serverport", QString::number(post.nserv.port()));
    type(d, "serverconnections", "2");
    press(d, "setupok");
    c->importNzb((post.work / "post.nzb").string(), "");
    // Waits up to 60 s for the posted file to arrive intact; on failure it prints the server's
    // output.
    EXPECT_TRUE(test::spinUntil([&] { return downloaded(dir / "data" / "download", post.bytes); }, 60s))
        << post.nserv.output();
    EXPECT_EQ(c->connectionTable()->ThreadCount, 2);
    EXPECT_TRUE(button("connbutton")->isChecked());
}

TEST_F(FirstStepsTest, ConnectedWorkersFollowAChangedServerList) {
    Post post;
    ASSERT_TRUE(post.serve());
    // A closed port first: nothing can arrive until Setup points at the server.
    start({{server("loopback", "127.0.0.1", std::to_string(test::freeLoopbackPort()))}});
    c->importNzb((post.work / "post.nzb").string(), "");
    QTest::mouseClick(button("connbutton"), Qt::LeftButton);
    // The single configured connection starts one worker even though nothing is listening, and
    // because a server exists, the no-server hint must not be logged.
    ASSERT_TRUE(test::spinUntil([&] { return c->connectionTable()->ThreadCount == 1; }, 10s));
    EXPECT_EQ(logLines("No news server is set up", 2), 0);
    SetupDialog* d = openSetup();
    ASSERT_NE(d, nullptr);
    QTreeWidget* tree = d->serverEditor()->tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(0)).center());
    // The loaded server is pointed at the nserv with three connections; Apply stores the edit
    // before OK closes the dialog.
    type(d, "serverport", QString::number(post.nserv.port()));
    type(d, "serverconnections", "3");
    press(d, "serverapply");
    press(d, "setupok");
    EXPECT_TRUE(test::spinUntil([&] { return downloaded(dir / "data" / "download", post.bytes); }, 60s))
        << post.nserv.output();
    // The worker count follows the edited connection count.
    EXPECT_EQ(c->connectionTable()->ThreadCount, 3);
}

// The accessibility bus toggles a button without a click; the switch must follow.
TEST_F(FirstStepsTest, ToolbarSwitchesActWhenToggledThroughAccessibility) {
    // A closed loopback port, so turning Connect on reaches no server.
    start({{server("loopback", "127.0.0.1", std::to_string(test::freeLoopbackPort()))}});
    struct Case {
        const char* button;
        std::function<bool()> state;
    };
    // Each case pairs a toolbar button's object name with the controller state that button must
    // drive.
    const Case cases[] = {
        {"connbutton", [&] { return c->connected(); }},
        {"pauseb", [&] { return c->paused(); }},
        {"schedulerbutton", [&] { return c->scheduler(); }},
    };
    for (const Case& k : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button(k.button));
        ASSERT_NE(a, nullptr) << k.button;
        ASSERT_NE(a->actionInterface(), nullptr) << k.button;
        // The button's accessibility interface must offer the toggle action.
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << k.button;
        // Toggles twice through accessibility, on and then off, then clicks twice; the controller
        // state must follow both ways.
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
        EXPECT_TRUE(button(k.button)->isChecked()) << k.button;
        EXPECT_TRUE(k.state()) << k.button;
        a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QApplication::processEvents();
        EXPECT_FALSE(k.state()) << k.button;
        // A click still works.
        QTest::mouseClick(button(k.button), Qt::LeftButton);
        EXPECT_TRUE(k.state()) << k.button;
        QTest::mouseClick(button(k.button), Qt::LeftButton);
        EXPECT_FALSE(k.state()) << k.button;
    }
}

}  // namespace
