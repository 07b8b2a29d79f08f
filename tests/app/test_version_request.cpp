#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>

#include "app/VersionRequest.h"

using namespace vexlo;

namespace {
// Answers every request with one fixed HTTP reply.
class OneReplyServer : public QTcpServer {
public:
    QByteArray reply;
    OneReplyServer() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    s->write(reply);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version").arg(serverPort()); }
};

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
    EXPECT_FALSE(refused.start(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(caption, "Version?");
}
