/*
 * Tests VersionRequest and the controller's version check against local Qt servers. OneReplyServer
 * answers each complete request header with a preset HTTP reply, then disconnects. DrippingServer
 * answers once with a header announcing 100000 bytes and then sends one byte every 100 ms, so the
 * body never completes in time. The first test maps each reply to the caption and newer flag of
 * finished, and checks that a second start and a file URL are refused. The second test shows that
 * the HTTPRequestDeadline setting ends a stalled download.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

#include "app/AppController.h"
#include "app/QtMainThread.h"
#include "app/VersionRequest.h"
#include "support/TestSupport.h"

using namespace vexlo;

namespace {
// Answers every request with one fixed HTTP reply.
class OneReplyServer : public QTcpServer {
public:
    // Reply written to each connection; the test sets it before each request.
    QByteArray reply;
    OneReplyServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Replies only once a read contains the blank line that ends the request
                    // header.
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    s->write(reply);
                    s->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() reads back.
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version").arg(serverPort()); }
};

// Answers with a header announcing a large body, then one byte every 100 ms.
class DrippingServer : public QTcpServer {
public:
    DrippingServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    // The answered property stops a later read from sending the header again or
                    // starting a second drip timer.
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool()) return;
                    s->setProperty("answered", true);
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n0");
                    // The timer is a child of the socket, so it is destroyed with the socket.
                    auto* drip = new QTimer(s);
                    connect(drip, &QTimer::timeout, s, [s] { s->write("."); });
                    drip->start(100);
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version").arg(serverPort()); }
};

// Builds an HTTP/1.0 reply whose Content-Length matches the body. For example, status 200 with
// body 0.26.0 gives Content-Length: 6.
QByteArray httpReply(int status, const QByteArray& body) {
    return "HTTP/1.0 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
}  // namespace

TEST(VersionRequest, CaptionsForEachAnswer) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    OneReplyServer server;
    ASSERT_TRUE(server.isListening());

    // Caption cases: a newer version gives a caption with a v prefix and newer true, the same
    // version gives Current, and an empty or unreadable body gives Error. A non-200 status gives
    // Version? whatever the body holds.
    struct Case { int status; QByteArray body; QString caption; bool newer; } cases[] = {
        {200, "0.26.0", "v0.26.0", true}, {200, "0.25.0\r\n", "Current", false}, {200, "", "Error", false},
        {200, "garbage", "Error", false}, {404, "1.0.0", "Version?", false},
    };
    for (const auto& c : cases) {
        server.reply = httpReply(c.status, c.body);
        VersionRequest req;
        QString caption;
        bool newer = false, done = false;
        QObject::connect(&req, &VersionRequest::finished, [&](const QString& cap, bool n) {
            caption = cap;
            newer = n;
            done = true;
        });
        ASSERT_TRUE(req.start(server.url()));
        EXPECT_FALSE(req.start(server.url())) << "a second press while one runs does nothing";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done) << c.body.constData();
        EXPECT_EQ(caption, c.caption) << c.body.constData();
        EXPECT_EQ(newer, c.newer);
    }

    VersionRequest refused;
    QString caption;
    QObject::connect(&refused, &VersionRequest::finished, [&](const QString& cap, bool) { caption = cap; });
    // A file URL is refused by start, and the Version? caption is already set without any event
    // processing.
    EXPECT_FALSE(refused.start(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(caption, "Version?");
}

TEST(VersionRequest, TheControllersCheckEndsByTheDeadlineOfItsSettings) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    QCoreApplication app(argc, argv);
    QtMainThread mainThread;
    MainThread::install(&mainThread);
    DrippingServer server;
    ASSERT_TRUE(server.isListening());
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data" / "misc");
    // HTTPRequestDeadline=1 gives the check one second, and VersionUrl points it at the dripping
    // server.
    test::writeFile(dir / "data" / "misc" / "config.vex",
                    "[Connection]\r\nHTTPRequestDeadline=1\r\n[Services]\r\nVersionUrl=" + server.url().toStdString() +
                        "\r\n");
    ProgramOptions o;
    o.dataDir = (dir / "data").string();
    {
        AppController c(dir / "vexlo", o);
        ASSERT_TRUE(c.start());
        QString caption;
        bool done = false;
        QObject::connect(&c, &AppController::versionCaptionChanged, [&](const QString& cap, bool) {
            caption = cap;
            done = true;
        });
        const auto start = std::chrono::steady_clock::now();
        c.versionCheck();
        // The check is still running right after versionCheck returns, so the result only arrives
        // through the signal.
        ASSERT_TRUE(c.versionCheckRunning());
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(done);
        EXPECT_EQ(caption, "Version?");
        // At least 900 ms shows that the deadline ended the request rather than an early failure.
        // Under ten seconds shows that it did not wait for the 100000-byte body, which at one byte
        // per 100 ms would take far longer.
        EXPECT_GE(took, std::chrono::milliseconds(900));
        EXPECT_LT(took, std::chrono::seconds(10));
        // Torn down inside the scope, before the main thread is uninstalled.
        c.teardown();
    }
    MainThread::install(nullptr);
}
