/*
 * Keeps one instance per user over a local socket. listen makes the first instance the server.
 * send is the client call used by later instances and by the probe in listen. Every message is a
 * frame: a kind byte, a little-endian 32-bit length and the payload. The server's readClient
 * answers each frame with a little-endian 32-bit integer. Handlers are called on the thread that
 * runs the server's event loop.
 */
#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

namespace vexlo {

namespace {
// Frames announcing more than 1 MiB are rejected by aborting the connection.
constexpr quint32 kMaxPayload = 1u << 20;

// For kind 'L' and payload "ab", the frame is the 7 bytes 'L', 02 00 00 00, 'a', 'b'.
QByteArray frame(char kind, const std::string& payload) {
    QByteArray b;
    b.append(kind);
    quint32 len = qToLittleEndian(static_cast<quint32>(payload.size()));
    b.append(reinterpret_cast<const char*>(&len), 4);
    b.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return b;
}
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

// With uid 1000 and no XDG_RUNTIME_DIR, the path is vexlo-1000.sock in the temp folder.
// ownInstance appends the millisecond time and the pid, so each instance gets its own path.
QString SingleInstance::socketPath(bool ownInstance) {
    // The runtime folder when the session has one (asking Qt without it prints a warning).
    QString dir = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                      ? QDir::tempPath()
                      : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QString name = QStringLiteral("vexlo-%1").arg(::getuid());
    if (ownInstance) name += QStringLiteral("-") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                             QStringLiteral("-") + QString::number(::getpid());
    return dir + QStringLiteral("/") + name + QStringLiteral(".sock");
}

bool SingleInstance::listen(const QString& path) {
    // Binding with access options renames over an existing socket file, so ask first
    // whether someone answers there; a file nobody answers on was left by a crash.
    if (QFile::exists(path)) {
        // An empty control message is sent with a one-second timeout. Any result other than -2
        // means a live instance answered.
        if (send(path, kControl, std::string(), 1000) != -2) return false;
        QLocalServer::removeServer(path);
    }
    // The server is created once and reused if listen is called again.
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    }
    return server_->listen(path);
}

QString SingleInstance::serverPath() const { return server_ ? server_->fullServerName() : QString(); }

// Any connect, write or read timeout gives -2. Otherwise the first four bytes of the reply are
// returned as the answer.
int SingleInstance::send(const QString& path, char kind, const std::string& payload, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(timeoutMs)) return -2;
    s.write(frame(kind, payload));
    if (!s.waitForBytesWritten(timeoutMs)) return -2;
    while (s.bytesAvailable() < 4) {
        if (!s.waitForReadyRead(timeoutMs)) return -2;
    }
    qint32 answer = 0;
    s.read(reinterpret_cast<char*>(&answer), 4);
    return qFromLittleEndian(answer);
}

// Each socket deletes itself on disconnect. Data that arrived with the connection is read at once,
// since no readyRead may follow for it.
void SingleInstance::acceptConnection() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] { readClient(s); });
        if (s->bytesAvailable() > 0) readClient(s);
    }
}

// peek leaves the header unread, so an incomplete frame is looked at again on the next readyRead
// until the whole body is there. Unknown kinds get -1. A command line is answered 1 even without a
// handler.
void SingleInstance::readClient(QLocalSocket* s) {
    if (s->bytesAvailable() < 5) return;
    QByteArray head = s->peek(5);
    quint32 len;
    std::memcpy(&len, head.constData() + 1, 4);
    len = qFromLittleEndian(len);
    if (len > kMaxPayload) {
        s->abort();
        return;
    }
    if (s->bytesAvailable() < 5 + static_cast<qint64>(len)) return;
    s->read(5);
    QByteArray body = s->read(len);
    const std::string payload(body.constData(), static_cast<std::size_t>(body.size()));
    qint32 answer = -1;
    if (head[0] == kCommandLine) {
        if (onCommandLine) onCommandLine(payload);
        answer = 1;
    } else if (head[0] == kControl) {
        answer = onControl ? onControl(payload) : -1;
    }
    answer = qToLittleEndian(answer);
    s->write(reinterpret_cast<const char*>(&answer), 4);
    s->flush();
}

}  // namespace vexlo
