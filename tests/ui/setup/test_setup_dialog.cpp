// The setup dialog offscreen: pages, working copy with OK and Cancel, numeric
// validation, the server tree, the schedule grid, the language box, the mask
// list, "Clear history", and a download on the server and connection count
// set in the dialog without a restart.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/ScheduleDay.h"
#include "config/ServerList.h"
#include "config/SettingsFile.h"
#include "engine/Tct.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/MainWindow.h"
#include "ui/setup/ScheduleGrid.h"
#include "ui/setup/ServerTreeEditor.h"
#include "ui/setup/SetupDialog.h"
#include "ui/setup/UnrarMaskEditor.h"

using namespace vexlo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Processes events for up to 20 ms, tests done, then sleeps 5 ms, until the timeout runs out. One
// last test of done after the deadline gives the result.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Fixture that does not start the controller in SetUp. Each test calls start, in some cases after
// writing files the controller reads at start.
struct SetupDialogTest : ::testing::Test {
    QApplication& app = test::uiApp();
    test::TempDir dir;
    QtMainThread mainThread;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;
    QPointer<SetupDialog> d;

    fs::path misc() const { return dir / "data" / "misc"; }

    void SetUp() override {
        MainThread::install(&mainThread);
        // Empties the log queue, so the password check later sees only lines from this test.
        LogQueue::instance().takeAll();
    }
    void TearDown() override {
        // The dialog is deleted first, then the controller is torn down, then the window is
        // destroyed, and the controller last, since the window was built on it.
        if (d) delete d.data();
        if (c) c->teardown();
        w.reset();
        c.reset();
        MainThread::install(nullptr);
    }
    // Starts the program with the servers given; config.vex is written once so there is a file to compare.
    void start(const TMultiservers& servers = {}) {
        fs::create_directories(misc());
        if (!servers.empty()) {
            // Written before start, so the controller loads these servers.
            ASSERT_TRUE(saveServerList(misc() / "servers.vex", servers));
        }
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        // Written once, so tests can compare the file before and after Cancel or a failed OK.
        ASSERT_TRUE(CFG_save(misc(), "config.vex", c->options()));
        w = std::make_unique<MainWindow>(*c);
        w->show();
        open();
    }
    void open() {
        d = new SetupDialog(*c, *w);
        d->showError = [](const QString&) {};
        d->show();
        QApplication::processEvents();
    }
    template <class T = QWidget>
    T* box(const char* name) {
        T* x = d->findChild<T*>(name);
        EXPECT_NE(x, nullptr) << name;
        return x;
    }
    // Sets the text directly, with no key events, unlike the Newznab fixture's typing.
    void setText(const char* name, const QString& text) { box<QLineEdit>(name)->setText(text); }
    // click() toggles the box and emits the same signals as a user click.
    void flip(const char* name) { box<QCheckBox>(name)->click(); }
    void clickCell(int day, int hour, Qt::MouseButton b) {
        ScheduleGrid* g = d->scheduleGrid();
        const QPointF at = g->cellRect(day, hour).center();
        // The press carries the button in both its button and buttons fields. The release has no
        // buttons held, as with a real mouse.
        QMouseEvent press(QEvent::MouseButtonPress, at, g->mapToGlobal(at), b, b, Qt::NoModifier);
        QApplication::sendEvent(g, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, g->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(g, &release);
    }
    // Fills the server property boxes.
    void serverBoxes(const char* name, const char* address, const char* port, const char* conns) {
        setText("servername", name);
        setText("serveraddress", address);
        setText("serverport", port);
        setText("serverconnections", conns);
    }
    // Clears the selection first so exactly one item is selected. With child -1 the item is the
    // group's main server.
    QTreeWidgetItem* select(int root, int child = -1) {
        QTreeWidget* t = d->serverEditor()->tree();
        QTreeWidgetItem* item = t->topLevelItem(root);
        if (child >= 0) item = item->child(child);
        t->clearSelection();
        item->setSelected(true);
        return item;
    }
};

// Builds one server entry for start's list. The defaults are port 119 and one connection.
Tservers server(const char* name, const char* address, const char* port = "119", const char* conns = "1") {
    Tservers s;
    s.ServerName = name;
    s.ServerAddress = address;
    s.ServerPort = port;
    s.NumberOfConnections = conns;
    return s;
}

}  // namespace

TEST_F(SetupDialogTest, SixteenPagesInTheirTreeAndTheHeaderFollowsTheSelection) {
    start();
    QTreeWidget* t = d->pageTree();
    QStringList top;
    for (int i = 0; i < t->topLevelItemCount(); ++i) top << t->topLevelItem(i)->text(0);
    // Eleven top-level pages. With the five child pages checked below this makes sixteen.
    EXPECT_EQ(top, (QStringList{"Download", "NZB", "Servers", "Log", "Connection", "Scheduler", "Par2", "Miscellaneous",
                                "User interface", "NL SS", "NZB Play"}));
    const std::pair<const char*, const char*> children[] = {
        {"NZB", "NZB #2"}, {"Connection", "Proxy"}, {"Par2", "Unrar"}, {"Miscellaneous", "Miscellaneous #2"}, {"User interface", "Tabs"}};
    for (const auto& [parent, child] : children) {
        const auto found = t->findItems(child, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << child;
        ASSERT_NE(found[0]->parent(), nullptr);
        EXPECT_EQ(found[0]->parent()->text(0), parent);
    }
    EXPECT_EQ(d->currentPage(), SetupPage::Download);
    EXPECT_EQ(d->headerText(), "Download options");
    // Choosing a tree item switches the page and the header together.
    t->setCurrentItem(t->findItems("Proxy", Qt::MatchExactly | Qt::MatchRecursive)[0]);
    EXPECT_EQ(d->currentPage(), SetupPage::Proxy);
    EXPECT_EQ(d->headerText(), "Proxy options");
    // The Setup button opens the dialog, and nothing else can be used meanwhile.
    delete d.data();
    w->toolbar()->button("setupbutton")->click();
    auto* opened = w->findChild<SetupDialog*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->windowModality(), Qt::ApplicationModal);
    // Stored, so TearDown deletes the opened dialog too.
    d = opened;
}

TEST_F(SetupDialogTest, CancelAfterChangesOnEveryPageLeavesTheFilesAsTheyWere) {
    start({{server("main", "news.example")}});
    const std::string config = test::readFile(misc() / "config.vex");
    const std::string servers = test::readFile(misc() / "servers.vex");
    const TMultiservers before = c->servers();
    const int maxSpeed = c->options().MaxSpeed;

    setText("LowFreeSpace", "5");                      // Download
    flip("MergeNZB");                                  // NZB
    flip("SortNZBWhileImporting");                     // NZB #2
    serverBoxes("two", "other.example", "119", "2");   // Servers
    // The new group exists only in the editor until OK. Cancel must leave servers.vex untouched.
    d->serverEditor()->addPrimary();
    flip("DetailedLog");                               // Log
    setText("MaxSpeed", "999");                        // Connection
    flip("Proxy_enabled");                             // Proxy
    clickCell(0, 0, Qt::LeftButton);                   // Scheduler
    flip("PAR2Repairing");                             // Par2
    d->maskEditor()->maskBox()->setText("*.txt");      // Unrar
    d->maskEditor()->addMask();
    flip("XPATAgeing");                                // Miscellaneous
    flip("StatusXML");                                 // Miscellaneous #2
    flip("InvertInfo");                                // User interface
    flip("LOGTabVisible");                             // Tabs
    flip("AltNLSSPort");                               // NL SS
    flip("DeleteRarsAfterExtract");                    // NZB Play
    box<QPushButton>("setupcancel")->click();
    QApplication::processEvents();

    EXPECT_TRUE(d.isNull() || !d->isVisible());
    EXPECT_EQ(test::readFile(misc() / "config.vex"), config);
    EXPECT_EQ(test::readFile(misc() / "servers.vex"), servers);
    // Still the single server given to start.
    EXPECT_EQ(c->servers().size(), before.size());
    EXPECT_EQ(c->options().MaxSpeed, maxSpeed);
    EXPECT_TRUE(w->tabs()->isTabVisible(w->tabs()->indexOf(w->tabPage("LOG"))));
}

TEST_F(SetupDialogTest, OkWritesWhatTheSettingsLayerWritesForTheChangedRecord) {
    start();
    // Expected options are built field by field alongside the edits. The final check compares the
    // whole file with settingsText of this record.
    TOptions expected = c->options();
    setText("LowFreeSpace", "250");
    expected.LowFreeSpace = 250;
    flip("MergeNZB");
    expected.MergeNZB = !expected.MergeNZB;
    setText("MaxSpeed", "1234");
    expected.MaxSpeed = 1234;
    setText("RetryDelay", "17");
    expected.RetryDelay = 17;
    flip("Proxy_enabled");
    flip("Proxy_auth");
    // Only the first line is kept, trimmed, so this becomes "proxy.example".
    setText("Proxy_address", "  proxy.example\nsecond line");
    setText("Proxy_password", "s3cret");
    // A blank typed inside a name stays; blanks at the ends go.
    setText("Proxy_username", "my ");
    // The trailing blank survives while the text is being edited. Trimming happens only when the
    // value is stored.
    EXPECT_EQ(box<QLineEdit>("Proxy_username")->text(), "my ");
    setText("Proxy_username", "my name ");
    expected.Proxy_username = "my name";
    box<QComboBox>("Proxy_level")->setCurrentIndex(2);
    expected.Proxy_enabled = true;
    expected.Proxy_auth = true;
    expected.Proxy_address = "proxy.example";
    expected.Proxy_password = "s3cret";
    expected.Proxy_level = 2;
    flip("CheckForNewVersion");
    // The box value is multiplied by 60 when stored, so 3 becomes 180. The range test reads it
    // back divided by 60.
    setText("CheckForNewVersionMinutes", "3");
    expected.CheckForNewVersion = !expected.CheckForNewVersion;
    expected.CheckForNewVersionMinutes = 180;
    box<QComboBox>("SpeedLimit")->setCurrentIndex(4);
    expected.Startup.SpeedLimit = 4;
    flip("StartupConnect");
    expected.Startup.Connect = !expected.Startup.Connect;
    setText("NLSSLicenseID", "ABC-123");
    expected.NLSSLicenseID = "ABC-123";
    flip("LOGTabVisible");
    expected.Tabs[static_cast<int>(MainTab::LOG)].Visible = false;
    setText("BSsearchcount", "33");
    expected.SearchBoxes[static_cast<int>(SearchTab::BS)].searchcount = 33;
    d->maskEditor()->maskBox()->setText(" *.sub ");
    d->maskEditor()->addMask();
    d->maskEditor()->list()->item(0)->setCheckState(Qt::Checked);
    // Masks are joined by '|', each prefixed with 1 if checked and 0 if not. " *.sub " is trimmed
    // and added unchecked, and item 0, "*.nfo", was checked above.
    expected.MoveFilesToUnrarDir = "1*.nfo|0*.jpg|0*.sub";

    EXPECT_EQ(box<QLineEdit>("Proxy_password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box<QLineEdit>("NLSSLicenseID")->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(d->ok());
    // Lets the window handle the applied options, such as hiding the LOG tab, before the checks.
    QApplication::processEvents();
    EXPECT_EQ(test::readFile(misc() / "config.vex"), settingsText(expected));
    EXPECT_EQ(c->options().MaxSpeed, 1234);
    EXPECT_FALSE(w->tabs()->isTabVisible(w->tabs()->indexOf(w->tabPage("LOG"))));
    struct stat st {};
    ASSERT_EQ(::stat((misc() / "config.vex").c_str(), &st), 0);
    // Masking with 0777 drops the file type bits. 0600 means the owner can read and write and no
    // one else has any access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((misc() / "servers.vex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The password never reaches the log.
    for (const auto& n : LogQueue::instance().takeAll()) EXPECT_EQ(n.text.find("s3cret"), std::string::npos) << n.text;
}

TEST_F(SetupDialogTest, NumberBoxesAreClampedToTheirRangesOnOk) {
    start();
    struct Range {
        const char* box;
        int min, max;
        std::function<int(const TOptions&)> value;
    };
    // Each entry pairs a box with its allowed range and a reader for the stored value.
    // XPATsearchcount reads search box 0 and Aetonsearchvisiblet reads search box 7.
    const std::vector<Range> ranges = {
        {"MaxSpeed", 1, 50000, [](const TOptions& o) { return o.MaxSpeed; }},
        {"ConnectionTimeout", 1, 999, [](const TOptions& o) { return o.ConnectionTimeout; }},
        {"ConnectionRetryDelay", 1, 999, [](const TOptions& o) { return o.ConnectionRetryDelay; }},
        {"XPATConnectionTimeout", 1, 999, [](const TOptions& o) { return o.XPATConnectionTimeout; }},
        {"Keeplastdays", 0, 999, [](const TOptions& o) { return o.Keeplastdays; }},
        {"Savequeuetime", 1, 999, [](const TOptions& o) { return o.Savequeuetime; }},
        {"Ageingtime", 1, 999, [](const TOptions& o) { return o.Ageingtime; }},
        {"AutoCleanupTime", 0, 500000, [](const TOptions& o) { return o.AutoCleanupTime; }},
        {"XPATsearchcount", 1, 100, [](const TOptions& o) { return o.SearchBoxes[0].searchcount; }},
        {"Aetonsearchvisiblet", 1, 100, [](const TOptions& o) { return o.SearchBoxes[7].searchvisiblet; }},
        {"RSSsearchvisiblet", 1, 100, [](const TOptions& o) { return o.RSSsearchvisiblet; }},
        {"CheckForNewVersionMinutes", 1, 999, [](const TOptions& o) { return o.CheckForNewVersionMinutes / 60; }},
        {"RetryCount", 0, 999, [](const TOptions& o) { return o.RetryCount; }},
        {"RetryDelay", 0, 1440, [](const TOptions& o) { return o.RetryDelay; }},
        {"DownloadHistoryDays", 0, 120, [](const TOptions& o) { return o.DownloadHistoryDays; }},
        {"NLSSTimeout", 1, 120, [](const TOptions& o) { return o.NLSSTimeout; }},
        {"HTTPRequestDeadline", 1, 3600, [](const TOptions& o) { return o.HTTPRequestDeadline; }},
        {"XPATMemoryLimit", 1, 65536, [](const TOptions& o) { return o.XPATMemoryLimit; }},
    };
    // Each round puts the same kind of text into every box: the limits stay, one past them becomes the limit.
    const std::vector<std::pair<std::function<QString(const Range&)>, std::function<int(const Range&)>>> rounds = {
        {[](const Range& r) { return QString::number(r.min); }, [](const Range& r) { return r.min; }},
        {[](const Range& r) { return QString::number(r.max); }, [](const Range& r) { return r.max; }},
        {[](const Range& r) { return QString::number(r.min - 1); }, [](const Range& r) { return r.min; }},
        {[](const Range& r) { return QString::number(r.max + 1); }, [](const Range& r) { return r.max; }},
        {[](const Range&) { return QStringLiteral("abc"); }, [](const Range& r) { return r.min; }},
    };
    for (std::size_t round = 0; round < rounds.size(); ++round) {
        // Example, the third round: MaxSpeed gets "0", which is below its minimum of 1, and is
        // stored as 1. In the fourth round "50001" is stored as 50000.
        for (const Range& r : ranges) setText(r.box, rounds[round].first(r));
        ASSERT_TRUE(d->ok()) << round;
        for (const Range& r : ranges) EXPECT_EQ(r.value(c->options()), rounds[round].second(r)) << r.box << " round " << round;
        // A fresh dialog for the next round, built from the options just stored.
        open();
    }
    // The connections box of the server properties is clamped to 1..99 as well.
    setText("serverconnections", "100");
    // The server connections box is clamped on Cancel too: 100 becomes 99.
    d->cancel();
    EXPECT_EQ(box<QLineEdit>("serverconnections")->text(), "99");
    setText("serverconnections", "x");
    d->cancel();
    // Text that is not a number falls back to 1.
    EXPECT_EQ(box<QLineEdit>("serverconnections")->text(), "1");
}

TEST_F(SetupDialogTest, ABoxThatMustHoldANumberKeepsTheDialogOpenWithTheMessage) {
    start();
    const std::string config = test::readFile(misc() / "config.vex");
    for (const char* name : {"LowFreeSpace", "MaxLines"}) {
        QString shown;
        // Captures the message instead of dropping it, for the check below.
        d->showError = [&shown](const QString& t) { shown = t; };
        // Changed alongside the bad box, to show that a refused OK applies nothing at all.
        setText("MaxSpeed", "77");
        setText(name, "12a");
        EXPECT_FALSE(d->ok()) << name;
        EXPECT_EQ(shown, "'12a' is not a valid integer value");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(test::readFile(misc() / "config.vex"), config);
        EXPECT_NE(c->options().MaxSpeed, 77);
        // Repaired, so the next name is the only bad box, and the final OK succeeds.
        setText(name, "100");
    }
    EXPECT_TRUE(d->ok());
    EXPECT_EQ(c->options().MaxSpeed, 77);
}

TEST_F(SetupDialogTest, ServerTreeEditsGiveTheServerListFile) {
    // Two groups. The second has a main server, beta, and one backup, beta-b1.
    start({{server("alpha", "a.example")}, {server("beta", "b.example"), server("beta-b1", "b1.example")}});
    ServerTreeEditor* e = d->serverEditor();
    QTreeWidget* t = e->tree();
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(1)->child(0)->text(0), "beta-b1");

    // A new group, then a backup under it.
    serverBoxes("gamma", "c.example", "119", "7");
    flip("serverauth");
    setText("serverusername", "me");
    setText("serverpassword", "pw");
    // addPrimary takes the property boxes' values. Authentication is switched off again straight
    // after, so later entries get no user name.
    e->addPrimary();
    flip("serverauth");
    ASSERT_EQ(t->topLevelItemCount(), 3);
    // With a group's main server selected, addBackup adds the new backup under that group.
    select(2);
    serverBoxes("gamma-b1", " c1.example \r\nnext", "119", "1");
    // The address is trimmed and cut at the line break as it is set.
    EXPECT_EQ(box<QLineEdit>("serveraddress")->text(), "c1.example");
    flip("serverssl");
    // Turning on SSL changes the port from 119 to 563.
    EXPECT_EQ(box<QLineEdit>("serverport")->text(), "563");
    e->addBackup();
    // With a backup selected, the new one goes right after it.
    select(1, 0);
    EXPECT_FALSE(box<QCheckBox>("serverssl")->isChecked());  // selecting loaded beta-b1
    serverBoxes("beta-b2", "b2.example", "119", "1");
    e->addBackup();
    select(1, 0);
    serverBoxes("beta-b0", "b0.example", "119", "1");
    // beta-b0 also goes right after beta-b1, ahead of beta-b2. That gives the order beta, beta-b1,
    // beta-b0, beta-b2.
    e->addBackup();
    // The last group moves up to first place; alpha is disabled.
    select(2);
    // gamma moves from place 2 to place 1, then to place 0.
    e->move(-1);
    e->move(-1);
    e->move(-1);  // at the first place nothing happens
    // Without MatchRecursive only top-level items are searched, so this is alpha's group node.
    t->findItems("alpha", Qt::MatchExactly)[0]->setCheckState(0, Qt::Unchecked);
    // Missing port: nothing is added.
    serverBoxes("bad", "x.example", "0", "1");
    e->addPrimary();
    EXPECT_EQ(t->topLevelItemCount(), 3);
    EXPECT_TRUE(d->ok());

    TMultiservers file;
    ASSERT_TRUE(loadServerList(misc() / "servers.vex", file));
    // The final order is gamma, alpha, beta.
    ASSERT_EQ(file.size(), 3u);
    ASSERT_EQ(file[0].size(), 2u);
    EXPECT_EQ(file[0][0].ServerName, "gamma");
    EXPECT_EQ(file[0][0].NumberOfConnections, "7");
    EXPECT_TRUE(file[0][0].ReqAuth);
    EXPECT_EQ(file[0][0].Username, "me");
    EXPECT_EQ(file[0][0].Password, "pw");
    EXPECT_EQ(file[0][1].ServerName, "gamma-b1");
    EXPECT_EQ(file[0][1].ServerAddress, "c1.example");
    EXPECT_TRUE(file[0][1].UseSSL);
    EXPECT_EQ(file[0][1].ServerPort, "563");
    EXPECT_TRUE(file[0][1].Username.empty());
    EXPECT_EQ(file[1][0].ServerName, "alpha");
    EXPECT_FALSE(file[1][0].Enabled);
    std::vector<std::string> beta;
    for (const auto& s : file[2]) beta.push_back(s.ServerName);
    EXPECT_EQ(beta, (std::vector<std::string>{"beta", "beta-b1", "beta-b0", "beta-b2"}));
    EXPECT_EQ(c->servers().size(), 3u);
    // The controller's list matches the file, so the change took effect without a restart.
    EXPECT_EQ(file[1][0].ServerName, c->servers()[1][0].ServerName);
}

TEST_F(SetupDialogTest, DeleteTakesTheBackupsAlongAndApplyReplacesTheValues) {
    start({{server("alpha", "a.example"), server("alpha-b", "ab.example")}, {server("beta", "b.example")}});
    ServerTreeEditor* e = d->serverEditor();
    QTreeWidget* t = e->tree();
    QPushButton* apply = box<QPushButton>("serverapply");
    // Apply stays disabled until a loaded node is changed.
    EXPECT_FALSE(apply->isEnabled());
    // A double click loads the node; a change enables Apply.
    e->loadNode(select(1));
    EXPECT_EQ(box<QLineEdit>("serveraddress")->text(), "b.example");
    // The username box is disabled because this server has no authentication.
    EXPECT_FALSE(box<QLineEdit>("serverusername")->isEnabled());
    setText("serverport", "8119");
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    // Apply replaces the node's values and becomes disabled again.
    EXPECT_FALSE(apply->isEnabled());
    select(0);
    // Deleting a main server removes its whole group, alpha-b included, so one group is left.
    e->deleteSelected();
    ASSERT_EQ(t->topLevelItemCount(), 1);
    EXPECT_TRUE(d->ok());
    TMultiservers file;
    ASSERT_TRUE(loadServerList(misc() / "servers.vex", file));
    ASSERT_EQ(file.size(), 1u);
    ASSERT_EQ(file[0].size(), 1u);
    EXPECT_EQ(file[0][0].ServerName, "beta");
    EXPECT_EQ(file[0][0].ServerPort, "8119");
}

TEST_F(SetupDialogTest, ScheduleClicksDragsAndTextsThenOkSavesTheDays) {
    start();
    ScheduleGrid* g = d->scheduleGrid();
    d->selectPage(SetupPage::Scheduler);
    QApplication::processEvents();
    // Left lowers (10 -> 9), right raises with wrap-around (10 -> 0, 0 -> 10 by left).
    clickCell(0, 5, Qt::LeftButton);
    // Level 10 means no limit. One left click lowers it to 9, shown as 90%.
    EXPECT_EQ(g->schedule()[0][5], 9);
    EXPECT_EQ(d->scheduleText()->text(), "Monday, 05:00-05:59, 90%");
    clickCell(1, 0, Qt::RightButton);
    EXPECT_EQ(g->schedule()[1][0], 0);
    EXPECT_EQ(d->scheduleText()->text(), "Tuesday, 00:00-00:59, No Downloading");
    clickCell(1, 0, Qt::LeftButton);
    EXPECT_EQ(g->schedule()[1][0], 10);
    // cellText is static and takes a level: 5 is shown as 50%.
    EXPECT_EQ(ScheduleGrid::cellText(0, 5, 5), "Monday, 05:00-05:59, 50%");
    EXPECT_EQ(ScheduleGrid::cellText(6, 23, 10), "Sunday, 23:00-23:59, No Limit");
    EXPECT_EQ(ScheduleGrid::levelColor(0), QColor(0, 0, 0));
    EXPECT_EQ(ScheduleGrid::levelColor(7), QColor(175, 255, 63));
    EXPECT_EQ(ScheduleGrid::levelColor(10), QColor(0, 140, 18));

    // A right-button drag over Sunday 08..11: the pressed cell's new level is painted on the rest.
    const QPointF from = g->cellRect(6, 8).center();
    QMouseEvent press(QEvent::MouseButtonPress, from, g->mapToGlobal(from), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(g, &press);
    for (int h = 9; h <= 11; ++h) {
        const QPointF at = g->cellRect(6, h).center();
        // The button field is NoButton, but buttons says the right button is held, as in a real
        // drag.
        QMouseEvent moveEv(QEvent::MouseMove, at, g->mapToGlobal(at), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(g, &moveEv);
    }
    // pointed is (day, hour) of the last cell the mouse was over.
    EXPECT_EQ(g->pointed(), QPoint(6, 11));
    const QPointF last = g->cellRect(6, 11).center();
    QMouseEvent release(QEvent::MouseButtonRelease, last, g->mapToGlobal(last), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g, &release);
    // Moving on without a button changes nothing.
    const QPointF after = g->cellRect(6, 12).center();
    QMouseEvent hover(QEvent::MouseMove, after, g->mapToGlobal(after), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A move with no button held only updates the pointed cell and the text.
    QApplication::sendEvent(g, &hover);
    for (int h = 8; h <= 11; ++h) EXPECT_EQ(g->schedule()[6][h], 0) << h;
    EXPECT_EQ(g->schedule()[6][12], 10);
    EXPECT_EQ(d->scheduleText()->text(), "Sunday, 12:00-12:59, No Limit");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g, &leave);
    // Leaving the grid puts back the placeholder text.
    EXPECT_EQ(d->scheduleText()->text(), "Day, From-To, Limit");
    // The painted cells show their colours.
    const QImage shot = g->grab().toImage();
    EXPECT_EQ(shot.pixelColor(g->cellRect(6, 9).center()), QColor(0, 0, 0));
    EXPECT_EQ(shot.pixelColor(g->cellRect(0, 5).center()), QColor(69, 175, 37));

    ASSERT_TRUE(d->ok());
    const std::string config = test::readFile(misc() / "config.vex");
    TSchedule expected;
    // Every hour starts at level 10. Only the cells changed above differ.
    for (auto& day : expected) day.fill(10);
    expected[0][5] = 9;
    for (int h = 8; h <= 11; ++h) expected[6][static_cast<std::size_t>(h)] = 0;
    const char* days[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int day = 0; day < 7; ++day)
        EXPECT_NE(config.find(std::string(days[day]) + "=" + formatScheduleDay(expected[static_cast<std::size_t>(day)]) + "\n"),
                  std::string::npos)
            << days[day] << "\n" << config;
    // With two characters per hour, offset 16 is hour 8 and eight characters cover hours 8 to 11.
    EXPECT_EQ(formatScheduleDay(expected[6]).substr(16, 8), "00000000");
}

TEST_F(SetupDialogTest, ChoosingALanguageRelabelsTheWindowAtOnceAndOnlyOkStoresIt) {
    fs::create_directories(dir / "lang");
    // "Dutch.vex" is listed as "dutch", in lower case. The german file only relabels the connect
    // button.
    test::writeFile(dir / "lang" / "Dutch.vex", "[MainToolbar]\nSETUPBUTTON_CAPTION=Instellingen\nCONNBUTTON_CAPTION=Verbinden\n");
    test::writeFile(dir / "lang" / "german.vex", "[MainToolbar]\nCONNBUTTON_CAPTION=Verbinden (de)\n");
    start();
    QComboBox* lang = d->languageBox();
    ASSERT_EQ(lang->count(), 2);
    EXPECT_EQ(lang->itemText(0), "dutch");
    // No language is stored yet, so nothing is selected.
    EXPECT_EQ(lang->currentIndex(), -1);
    // The toolbar is relabelled at once, before any OK.
    d->chooseLanguage("dutch");
    EXPECT_EQ(w->toolbar()->button("connbutton")->text(), "Verbinden");
    EXPECT_EQ(w->toolbar()->button("setupbutton")->text(), "Instellingen");
    // Cancel keeps the texts on screen but not the setting.
    d->cancel();
    EXPECT_EQ(w->toolbar()->button("connbutton")->text(), "Verbinden");
    // Cancel drops the choice from the options, although the texts on screen stay relabelled.
    EXPECT_EQ(c->options().Language, "");
    open();
    // A file that went away clears the choice and the list is read again.
    fs::remove(dir / "lang" / "german.vex");
    d->chooseLanguage("german");
    // The file is gone, so the choice is cleared in the dialog's working copy. The language list
    // is read again and now has one entry.
    EXPECT_EQ(d->working().Language, "");
    lang = d->languageBox();
    EXPECT_EQ(lang->count(), 1);
    EXPECT_EQ(lang->currentIndex(), -1);
    d->chooseLanguage("dutch");
    ASSERT_TRUE(d->ok());
    EXPECT_EQ(c->options().Language, "dutch");
    EXPECT_NE(test::readFile(misc() / "config.vex").find("Language=dutch"), std::string::npos);
    open();
    // A new dialog selects the stored language.
    EXPECT_EQ(d->languageBox()->currentText(), "dutch");
}

TEST_F(SetupDialogTest, ClearHistoryIsNotUndoneByCancel) {
    fs::create_directories(misc());
    // Written before start, so the controller loads the search history. XPAT has two entries.
    test::writeFile(misc() / "config.vex",
                    "[UIMisc]\nXPATsearchstrings=one|two\nNLSSsearchstrings=three\n[GlobalSearch]\nGSsearchstrings=four\n");
    start();
    ASSERT_EQ(c->options().SearchBoxes[0].searchstrings.size(), 2u);
    box<QPushButton>("clearhistory")->click();
    // The clear reaches the options at once, and Cancel does not bring the history back.
    d->cancel();
    for (const auto& b : c->options().SearchBoxes) EXPECT_TRUE(b.searchstrings.empty());
    EXPECT_EQ(c->options().GlobalSearch.GSsearchstrings, "");
}

TEST_F(SetupDialogTest, CheckBoxesEnableTheirControls) {
    start();
    const std::vector<std::tuple<const char*, std::vector<const char*>>> deps = {
        {"LogEnabled", {"MaxLines", "DetailedLog", "LogToFile", "Keeplastdays"}},
        {"PAR2checking", {"PAR2Repairing", "CleanupAfterPAR2Repairing", "DeleteSmallPAR2file", "SavePAR2info"}},
        {"MonitorFolderForNZBfiles", {"MonitorFolder", "MonitorFolder_choose"}},
        {"PlaySound", {"OnFinishedDownload", "playsound"}},
        {"Proxy_enabled", {"Proxy_address", "Proxy_port", "Proxy_level", "Proxy_auth"}},
    };
    for (const auto& [check, controls] : deps) {
        QCheckBox* cb = box<QCheckBox>(check);
        // On, off and on again checks both directions, and that a box can be re-enabled.
        for (bool on : {true, false, true}) {
            cb->setChecked(on);
            for (const char* name : controls) EXPECT_EQ(box(name)->isEnabled(), on) << check << " -> " << name;
        }
    }
    // Chains: the proxy user follows both the proxy and its authentication box.
    box<QCheckBox>("Proxy_auth")->setChecked(true);
    EXPECT_TRUE(box("Proxy_username")->isEnabled());
    box<QCheckBox>("Proxy_enabled")->setChecked(false);
    EXPECT_FALSE(box("Proxy_username")->isEnabled());
    // Keeplastdays also depends on LogEnabled, so switching logging off disables it even with
    // LogToFile on.
    box<QCheckBox>("LogToFile")->setChecked(true);
    box<QCheckBox>("LogEnabled")->setChecked(false);
    EXPECT_FALSE(box("Keeplastdays")->isEnabled());
}

TEST_F(SetupDialogTest, MaskListAddsTrimmedMasksAndDeletesTheSelected) {
    start();
    UnrarMaskEditor* m = d->maskEditor();
    // The two default masks, "*.nfo" and "*.jpg".
    ASSERT_EQ(m->list()->count(), 2);
    // A mask made only of blanks is not added.
    m->maskBox()->setText("   ");
    m->addMask();
    EXPECT_EQ(m->list()->count(), 2);
    m->maskBox()->setText(" *.srt ");
    m->addMask();
    // The box is emptied after a mask is added.
    EXPECT_EQ(m->maskBox()->text(), "");
    m->list()->item(0)->setSelected(true);
    m->list()->item(1)->setSelected(true);
    m->deleteSelected();
    // Both defaults are deleted, so only the new mask is left, unchecked, giving "0*.srt".
    EXPECT_EQ(m->value(), "0*.srt");
}

TEST_F(SetupDialogTest, TabOrderFollowsTheLayout) {
    start();
    d->selectPage(SetupPage::Connection);
    QWidget* wdg = box("MaxSpeed");
    std::vector<QString> order;
    for (int i = 0; i < 5; ++i) {
        order.push_back(wdg->objectName());
        // Labels and widgets that take no focus are skipped, so only the controls a Tab press
        // reaches are recorded.
        wdg = wdg->nextInFocusChain();
        while (wdg->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(wdg)) wdg = wdg->nextInFocusChain();
    }
    EXPECT_EQ(order, (std::vector<QString>{"MaxSpeed", "ConnectionTimeout", "ConnectionRetryDelay", "XPATConnectionTimeout",
                                           "ConnectedWhileIdle"}));
}

TEST_F(SetupDialogTest, NewPortAndConnectionCountTakeEffectWithoutARestart) {
    test::TempDir work;
    fs::create_directories(work / "post");
    // A fixed seed gives the same 600000 bytes on every run. With 50000-byte articles the file is
    // posted as 12 articles.
    unsigned seed = 3;
    std::mt19937 rng(seed);
    std::string bytes(600000, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    test::writeFile(work / "post" / "file.bin", bytes);
    test::NservProcess nserv;
    ASSERT_TRUE(nserv.start(work.path(), work / "post", work / "post.nzb", {"--article-size", "50000"}));
    // The server list points at a closed port with one connection.
    start({{server("local", "127.0.0.1", std::to_string(test::freeLoopbackPort()).c_str(), "1")}});

    d->serverEditor()->loadNode(select(0));
    // The real server's port and three connections replace the closed port and the single
    // connection in the loaded node.
    setText("serverport", QString::number(nserv.port()));
    setText("serverconnections", "3");
    box<QPushButton>("serverapply")->click();
    ASSERT_TRUE(d->ok());
    // OK has already put the new port into the controller's server list.
    ASSERT_EQ(c->servers()[0][0].ServerPort, std::to_string(nserv.port()));

    c->importNzb((work / "post.nzb").string(), "");
    c->setConnected(true);
    fs::path got;
    const bool done = pumpUntil([&] {
        std::error_code ec;
        // The error_code overload does not throw while the download folder does not exist yet.
        for (const auto& e : fs::recursive_directory_iterator(dir / "data" / "download", ec))
            if (e.path().filename() == "file.bin" && test::readFile(e.path()) == bytes) {
                got = e.path();
                return true;
            }
        return false;
    }, 60s);
    // The server's output is printed if the file never arrives.
    EXPECT_TRUE(done) << nserv.output();
    // The connection table runs three threads, the count set in the dialog.
    EXPECT_EQ(c->connectionTable()->ThreadCount, 3);
    c->setConnected(false);
}

// Not a check (disabled; scripts/screenshots.sh runs it): saves a picture of every page in VEXLO_SHOT_DIR.
TEST_F(SetupDialogTest, DISABLED_PagePictures) {
    // Without a folder to write to, the test stops at once.
    const char* out = std::getenv("VEXLO_SHOT_DIR");
    ASSERT_TRUE(out && *out) << "VEXLO_SHOT_DIR is not set";
    // An SSL backup on port 563, so the pictures show one.
    Tservers secure = server("Secure backup", "ssl.news.example", "563", "4");
    secure.UseSSL = true;
    start({{server("Home provider", "news.example.net", "119", "8"), secure}, {server("Block account", "block.example.org")}});
    d->serverEditor()->loadNode(select(0));
    d->scheduleGrid()->setSchedule([] {
        TSchedule s;
        for (auto& day : s) day.fill(10);
        for (int day = 0; day < 5; ++day)
            for (int h = 8; h < 18; ++h) s[static_cast<std::size_t>(day)][static_cast<std::size_t>(h)] = static_cast<std::uint8_t>(h < 12 ? 3 : 6);
        s[6][3] = 0;
        return s;
    }());
    for (int p = 0; p < kSetupPageCount; ++p) {
        d->selectPage(static_cast<SetupPage>(p));
        QApplication::processEvents();
        QString name = QString::fromUtf8(setupPageCaption(static_cast<SetupPage>(p))).toLower();
        // Example: "Miscellaneous #2" becomes "miscellaneous 2", then "miscellaneous-2".
        name.remove(QLatin1Char('#')).replace(QLatin1Char(' '), QLatin1Char('-')).replace(QStringLiteral("--"), QStringLiteral("-"));
        const QString file = QString::fromUtf8(out) + QStringLiteral("/setup-") + name + QStringLiteral(".png");
        EXPECT_TRUE(d->grab().save(file)) << file.toStdString();
    }
}

TEST_F(SetupDialogTest, TheScheduleGridWorksFromTheKeyboard) {
    start();
    ScheduleGrid* g = d->scheduleGrid();
    auto key = [g](int k) {
        // Only a key press is sent, with no release.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(g, &press);
    };
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    // From the first cell, Down moves one day and each Right one hour, giving day 1, hour 2.
    EXPECT_EQ(g->pointed(), QPoint(1, 2));
    key(Qt::Key_Minus);
    EXPECT_EQ(g->schedule()[1][2], 9);
    key(Qt::Key_Plus);
    key(Qt::Key_Plus);
    // Minus lowers 10 to 9. Plus raises 9 to 10, and then wraps from 10 to 0.
    EXPECT_EQ(g->schedule()[1][2], 0);
    EXPECT_EQ(d->scheduleText()->text(), "Tuesday, 02:00-02:59, No Downloading");
    // StrongFocus lets the grid take focus by both Tab and click.
    EXPECT_EQ(g->focusPolicy(), Qt::StrongFocus);
}
