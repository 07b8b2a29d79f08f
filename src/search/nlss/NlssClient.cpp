#include "search/nlss/NlssClient.h"

#include <QNetworkProxy>

#include "base/Log.h"
#include "config/Options.h"

namespace vexlo {

std::string nlssStatusText(const NlssStatus& status, const LanguageTexts* texts) {
    auto tr = [&](std::string_view key, std::string_view builtin) {
        if (texts && texts->has(LangSection::Misc, key)) return texts->message(key);
        return std::string(builtin);
    };
    auto counted = [&](std::string_view key, std::string_view builtin) {
        return tr(key, builtin) + " [" + std::to_string(status.bytes) + " " + tr("ssbytes_string", "bytes") + "]";
    };
    switch (status.kind) {
        case NlssStatus::None: return {};
        case NlssStatus::Sending: return counted("sssendingreq_string", "Sending request");
        case NlssStatus::Receiving: return counted("ssrecvdata_string", "Receiving data");
        case NlssStatus::Down: return tr("ssdown_string", "SS down!");
        case NlssStatus::Hammering: return tr("sshammer_string", "Hammering!");
        case NlssStatus::SendError: return tr("sserrorsendreq_string", "Error while sending request!");
        case NlssStatus::ReceiveError: return tr("sserrorrecv_string", "Error during receiving!");
        case NlssStatus::TimedOut: return tr("sstimedout_string", "Timed out!");
        case NlssStatus::Aborted: return tr("aborted_string", "Aborted!");
    }
    return {};
}

NlssEndpoint nlssEndpoint(const std::string& hostSetting, bool altPort) {
    NlssEndpoint e{hostSetting, static_cast<quint16>(altPort ? 23 : 119)};
    const auto colon = hostSetting.rfind(':');
    // One colon only: "host:port"; an IPv6 address keeps its colons.
    if (colon != std::string::npos && hostSetting.find(':') == colon) {
        bool ok = false;
        const uint port = QString::fromStdString(hostSetting.substr(colon + 1)).toUInt(&ok);
        if (ok && port > 0 && port < 65536) {
            e.host = hostSetting.substr(0, colon);
            e.port = static_cast<quint16>(port);
        }
    }
    return e;
}

NlssClient::NlssClient(QObject* parent) : QObject(parent) {
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &NlssClient::tick);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        touch();
        emit statusChanged({NlssStatus::Sending, 0});
        socket_.write(wire_);
    });
    connect(&socket_, &QTcpSocket::bytesWritten, this, [this](qint64 n) {
        if (!busy_) return;
        touch();
        sent_ += n;
        emit statusChanged({NlssStatus::Sending, sent_});
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        if (!busy_ || done_) {
            socket_.readAll();
            return;
        }
        touch();
        reply_ += socket_.readAll();
        if (reply_.size() > kMaxReplyBytes) {
            logMsg(LogTag::Main, "NL SS: the reply is larger than " + std::to_string(kMaxReplyBytes) + " bytes", LogError);
            fail(NlssStatus::ReceiveError, true);
            return;
        }
        emit received(reply_.size());
        emit statusChanged({NlssStatus::Receiving, reply_.size()});
        if (reply_.size() > 8 && reply_.right(8).startsWith("<SS_EOF")) finish();
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (!busy_ || done_) return;
        touch();
        if (repeat_) {
            emit statusChanged({NlssStatus::Hammering, 0});
            restartPending_ = true;
        } else {
            failure_ = QStringLiteral("The server closed the connection before its reply ended");
            fail(NlssStatus::Down, false);
        }
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (!busy_ || done_ || restartPending_) return;
        // A hang-up is handled when the socket reports it closed.
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        failure_ = socket_.errorString();
        if (socket_.state() == QAbstractSocket::ConnectedState && sent_ < wire_.size())
            fail(NlssStatus::SendError, true);
        else if (socket_.state() == QAbstractSocket::ConnectedState)
            fail(NlssStatus::ReceiveError, true);
        else
            fail(NlssStatus::Down, true);
    });
}

NlssClient::~NlssClient() {
    // Closing the socket below must not run our handlers on a half-destroyed client.
    socket_.disconnect(this);
    socket_.abort();
}

bool NlssClient::start(const NlssEndpoint& to, const QByteArray& wire, const TOptions& options, bool repeat) {
    if (busy_) return false;
    busy_ = true;
    done_ = false;
    restartPending_ = false;
    repeat_ = repeat;
    to_ = to;
    wire_ = wire;
    reply_.clear();
    failure_.clear();
    sent_ = 0;
    timeoutSeconds_ = options.NLSSTimeout;
    touch();
    ticker_.start();
    if (options.Proxy_enabled && options.Proxy_level != 2) {
        // Qt's sockets speak SOCKS 5 only; going around the proxy is no option.
        failure_ = QStringLiteral("SOCKS 4 proxies are not supported, set the proxy to SOCKS 5");
        QTimer::singleShot(0, this, [this] { fail(NlssStatus::Down, true); });
        return true;
    }
    if (options.Proxy_enabled) {
        QNetworkProxy proxy(QNetworkProxy::Socks5Proxy, QString::fromStdString(options.Proxy_address),
                            static_cast<quint16>(QString::fromStdString(options.Proxy_port).toUInt()));
        if (options.Proxy_auth) {
            proxy.setUser(QString::fromStdString(options.Proxy_username));
            proxy.setPassword(QString::fromStdString(options.Proxy_password));
        }
        socket_.setProxy(proxy);
    } else {
        socket_.setProxy(QNetworkProxy::NoProxy);
    }
    connectSocket();
    return true;
}

void NlssClient::connectSocket() {
    socket_.connectToHost(QString::fromStdString(to_.host), to_.port);
}

void NlssClient::finish() {
    done_ = true;
    busy_ = false;
    repeat_ = false;
    ticker_.stop();
    socket_.abort();
    const QByteArray reply = std::move(reply_);
    reply_.clear();
    emit replyReady(reply);
}

void NlssClient::fail(NlssStatus::Kind kind, bool closeSocket) {
    if (!busy_) return;
    busy_ = false;
    repeat_ = false;
    restartPending_ = false;
    ticker_.stop();
    if (closeSocket) socket_.abort();
    reply_.clear();
    reply_.squeeze();
    if (kind == NlssStatus::Aborted) failure_.clear();
    else if (failure_.isEmpty() && kind == NlssStatus::TimedOut) failure_ = QStringLiteral("No reply within the time-out");
    if (!failure_.isEmpty())
        logMsg(LogTag::Main, "NL SS: " + failure_.toStdString() + " [" + to_.host + ":" + std::to_string(to_.port) + "]",
               LogError);
    const NlssStatus s{kind, 0};
    emit statusChanged(s);
    emit failed(s);
}

void NlssClient::abort() { fail(NlssStatus::Aborted, true); }

void NlssClient::tick() {
    if (!busy_) return;
    if (restartPending_) {
        if (socket_.state() != QAbstractSocket::UnconnectedState) return;
        restartPending_ = false;
        reply_.clear();
        sent_ = 0;
        touch();
        emit restarted();
        connectSocket();
        return;
    }
    if (std::chrono::steady_clock::now() - lastActivity_ >= std::chrono::seconds(timeoutSeconds_))
        fail(NlssStatus::TimedOut, true);
}

}  // namespace vexlo
