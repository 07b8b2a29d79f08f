// Desktop notifications on a private session bus (a real dbus-daemon) with a
// notification service of our own on it: a finished download and a repair's
// end are announced, without a tray icon; the setting turns them off.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <random>
#include <thread>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "config/Options.h"
#include "config/ServerList.h"
#include "postproc/Par2View.h"
#include "support/ChildProcess.h"
#include "support/NservProcess.h"
#include "support/TestSupport.h"
#include "support_ui.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TrayIcon.h"

using namespace vexlo;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The service side: records every Notify call.
struct NotificationService : QDBusVirtualObject {
    // Fields of a Notify call in the freedesktop layout: argument 0 is the app name, 3 the summary
    // and 4 the body.
    struct Call {
        QString app, summary, body;
    };
    std::vector<Call> calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        // Only Notify with its eight arguments is handled; for anything else the method returns
        // false and the bus layer deals with it.
        if (m.member() != QLatin1String("Notify") || m.arguments().size() != 8) return false;
        calls.push_back({m.arguments()[0].toString(), m.arguments()[3].toString(), m.arguments()[4].toString()});
        // The reply carries a uint id, as the spec's Notify returns; here that id is the running
        // call count, so the first call gets 1.
        bus.send(m.createReply(QVariant::fromValue(uint(calls.size()))));
        return true;
    }
};

struct DesktopNotificationsTest : ::testing::Test {
    // These statics outlive single tests: the temporary directory, the daemon and its address
    // exist once per suite and are freed in TearDownTestSuite.
    static inline test::TempDir* busDir = nullptr;
    static inline test::ChildProcess* daemon = nullptr;
    static inline QString address;

    // One bus for the whole program: the session bus is chosen at its first use.
    static void SetUpTestSuite() {
        busDir = new test::TempDir;
        daemon = new test::ChildProcess;
        const fs::path socket = *busDir / "bus";
        // A unix socket inside the temporary directory, in the form unix:path=<dir>/bus.
        address = QStringLiteral("unix:path=") + QString::fromStdString(socket.string());
        ASSERT_TRUE(daemon->start({"dbus-daemon", "--session", "--nofork", "--address=" + address.toStdString()},
                                  *busDir / "daemon.log"))
            << "dbus-daemon is needed for this test";
        // Polls up to 200 times at 10 ms, two seconds in all, for the daemon to create its socket;
        // if it never appears, the assert shows the daemon log.
        for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(socket)) << test::readFile(*busDir / "daemon.log");
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
        test::uiApp();
    }
    static void TearDownTestSuite() {
        // The daemon is stopped before the directory that holds its socket and log is removed.
        delete daemon;
        delete busDir;
    }

    test::TempDir dir;
    QtMainThread mainThread;
    NotificationService service;
    std::unique_ptr<AppController> c;
    std::unique_ptr<MainWindow> w;

    // Opens a second, named connection to the same bus, and publishes the service object and the
    // well-known notifications name on it, so the application's Notify calls land in this fixture.
    void SetUp() override {
        MainThread::install(&mainThread);
        LogQueue::instance().takeAll();
        QDBusConnection peer = QDBusConnection::connectToBus(address, QStringLiteral("notification-service"));
        ASSERT_TRUE(peer.isConnected()) << peer.lastError().message().toStdString();
        ASSERT_TRUE(peer.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
        ASSERT_TRUE(peer.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Disconnects and tears the controller down before the window and controller are freed, then
    // withdraws the name, the object and the named connection so the next test can register them
    // again.
    void TearDown() override {
        if (c) {
            c->setConnected(false);
            c->teardown();
        }
        w.reset();
        c.reset();
        QDBusConnection peer(QStringLiteral("notification-service"));
        peer.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        peer.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
        MainThread::install(nullptr);
    }
    // Writes servers.vex only for a non-empty list, starts the controller on a private data
    // folder, and sets the close dialog and notification options before the window is built and
    // shown.
    void open(const TMultiservers& servers, bool notifications) {
        fs::create_directories(dir / "data" / "misc");
        if (!servers.empty()) ASSERT_TRUE(saveServerList(dir / "data" / "misc" / "servers.vex", servers));
        ProgramOptions o;
        o.dataDir = (dir / "data").string();
        c = std::make_unique<AppController>(dir / "vexlo", o);
        ASSERT_TRUE(c->start());
        c->options().Dialogs.Close = false;
        c->options().DesktopNotifications = notifications;
        w = std::make_unique<MainWindow>(*c);
        w->show();
    }
};

// A random 200000-byte file is posted with --article-size 50000 by a loopback nserv; the first
// Notify must report the finished download while the tray icon stays hidden.
TEST_F(DesktopNotificationsTest, AFinishedDownloadIsAnnouncedWithoutATrayIcon) {
    test::TempDir work;
    fs::create_directories(work / "post");
    // The fixed seed gives the same bytes on every run.
    std::mt19937 rng(5);
    std::string bytes(200000, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng());
    test::writeFile(work / "post" / "holiday.bin", bytes);
    test::NservProcess nserv;
    ASSERT_TRUE(nserv.start(work.path(), work / "post", work / "holiday.nzb", {"--article-size", "50000"}));
    Tservers s;
    s.ServerName = "loopback";
    s.ServerAddress = "127.0.0.1";
    s.ServerPort = std::to_string(nserv.port());
    open({{s}}, true);
    ASSERT_FALSE(w->tray()->isVisible());
    c->importNzb((work / "holiday.nzb").string(), "");
    c->setConnected(true);
    // Waits up to 60 s for the first Notify; on failure it prints the server's output.
    ASSERT_TRUE(test::spinUntil([&] { return !service.calls.empty(); }, 60s)) << nserv.output();
    EXPECT_EQ(service.calls[0].app, "Vexlo");
    EXPECT_EQ(service.calls[0].summary, "Download complete");
    EXPECT_EQ(service.calls[0].body, "holiday");
}

TEST_F(DesktopNotificationsTest, RepairEndsAreAnnouncedAndTheSettingTurnsThemOff) {
    open({}, true);
    Par2ViewRow row;
    row.name = "holiday.par2";
    ASSERT_TRUE(c->par2View()->onRepairEnded);
    // The par2 view's hook is called directly, once for a success and once for a failure, and each
    // call must produce one notification whose body is the row name.
    c->par2View()->onRepairEnded(row, true);
    c->par2View()->onRepairEnded(row, false);
    ASSERT_TRUE(test::spinUntil([&] { return service.calls.size() == 2; }, 5s));
    EXPECT_EQ(service.calls[0].summary, "Repair successful");
    EXPECT_EQ(service.calls[1].summary, "Repair failed");
    EXPECT_EQ(service.calls[1].body, "holiday.par2");
    // With the option off, a further repair end must add no call.
    c->options().DesktopNotifications = false;
    c->par2View()->onRepairEnded(row, true);
    QApplication::processEvents();
    // The condition never holds, so this spins for the full half second and gives a late message
    // time to arrive; the result is ignored.
    test::spinUntil([] { return false; }, 500ms);
    EXPECT_EQ(service.calls.size(), 2u);
}

}  // namespace
