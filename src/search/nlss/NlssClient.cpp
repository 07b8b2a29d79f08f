/*
 * Builds the status text and the host and port for one NL SS exchange, and runs that exchange over
 * NlssLink. start resets the state and opens the link. Received blocks are added to reply_ until
 * the end marker arrives, and finish then emits replyReady. Any failure, abort or time-out goes
 * through fail, which emits failed once. A one-second ticker checks the time-out and, in repeat
 * mode, reconnects after the server closes the connection. The flags busy_, done_ and
 * restartPending_ make link events that arrive late do nothing.
 */
#include "search/nlss/NlssClient.h"

#include "base/Log.h"
#include "config/Options.h"
#include "engine/ServerTable.h"

namespace vexlo {

std::string nlssStatusText(const NlssStatus& status, const LanguageTexts* texts) {
    // Uses the language text when one exists for the key, otherwise the built-in English.
    auto tr = [&](std::string_view key, std::string_view builtin) {
        if (texts && texts->has(LangSection::Misc, key)) return texts->message(key);
        return std::string(builtin);
    };
    // Adds the byte count, as in "Receiving data [512 bytes]".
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
    // The default port is 23 with altPort and 119 otherwise.
    NlssEndpoint e{hostSetting, static_cast<quint16>(altPort ? 23 : 119)};
    const auto colon = hostSetting.rfind(':');
    // One colon only: "host:port"; an IPv6 address keeps its colons.
    if (colon != std::string::npos && hostSetting.find(':') == colon) {
        bool ok = false;
        const uint port = QString::fromStdString(hostSetting.substr(colon + 1)).toUInt(&ok);
        // A port of 0, one above 65535, or one that is not a number leaves the whole setting as
        // host with the default port.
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
    connect(&link_, &NlssLink::connected, this, [this] {
        touch();
        emit statusChanged({NlssStatus::Sending, 0});
    });
    connect(&link_, &NlssLink::sent, this, [this](qint64 n) {
        if (!busy_) return;
        touch();
        sent_ = n;
        emit statusChanged({NlssStatus::Sending, sent_});
    });
    connect(&link_, &NlssLink::received, this, &NlssClient::onReceived);
    // In repeat mode a close by the server is not an error: it is shown as hammering, and the next
    // tick reconnects.
    connect(&link_, &NlssLink::closedByPeer, this, [this] {
        if (!busy_ || done_) return;
        touch();
        if (repeat_) {
            emit statusChanged({NlssStatus::Hammering, 0});
            restartPending_ = true;
        } else {
            failure_ = QStringLiteral("The server closed the connection before its reply ended");
            fail(NlssStatus::Down, true);
        }
    });
    connect(&link_, &NlssLink::failed, this, [this](NlssLink::Stage stage, const QString& why) {
        // Ignored while a reconnect is pending, so the link's failure after the server's close
        // does not end a repeating request.
        if (!busy_ || done_ || restartPending_) return;
        failure_ = why;
        fail(stage == NlssLink::Sending     ? NlssStatus::SendError
             : stage == NlssLink::Receiving ? NlssStatus::ReceiveError
                                            : NlssStatus::Down,
             true);
    });
}

NlssClient::~NlssClient() {
    // No handler of ours may run on a half-destroyed client.
    link_.disconnect(this);
    link_.close();
}

void NlssClient::onReceived(const QByteArray& block) {
    if (!busy_ || done_) return;
    touch();
    reply_ += block;
    // The reply is capped at kMaxReplyBytes; a longer reply fails and is discarded.
    if (reply_.size() > kMaxReplyBytes) {
        logMsg(LogTag::Main, "NL SS: the reply is larger than " + std::to_string(kMaxReplyBytes) + " bytes", LogError);
        fail(NlssStatus::ReceiveError, true);
        return;
    }
    emit received(reply_.size());
    emit statusChanged({NlssStatus::Receiving, reply_.size()});
    // Ends when the last 8 bytes begin with "<SS_EOF", one byte after the seven marker characters.
    if (reply_.size() > 8 && reply_.right(8).startsWith("<SS_EOF")) finish();
}

bool NlssClient::start(const NlssEndpoint& to, const QByteArray& wire, const TOptions& options, bool repeat) {
    // Only one request at a time; every per-request field is reset before the link opens.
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
    socks_ = socksFromOptions(options);
    touch();
    ticker_.start();
    connectSocket();
    return true;
}

void NlssClient::connectSocket() { link_.open(to_.host, to_.port, socks_, wire_, kMaxReplyBytes); }

// done_ makes later events from the closing link do nothing.
void NlssClient::finish() {
    done_ = true;
    busy_ = false;
    repeat_ = false;
    ticker_.stop();
    link_.close();
    // The reply is moved out and the member cleared before emitting, so a handler may start a new
    // request.
    const QByteArray reply = std::move(reply_);
    reply_.clear();
    emit replyReady(reply);
}

void NlssClient::fail(NlssStatus::Kind kind, bool closeSocket) {
    // Does nothing when not busy, so a request fails at most once.
    if (!busy_) return;
    busy_ = false;
    repeat_ = false;
    restartPending_ = false;
    ticker_.stop();
    if (closeSocket) link_.close();
    reply_.clear();
    reply_.squeeze();
    // An abort logs nothing; a time-out without another reason logs a default one.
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
    // A pending restart resends the same request over a new connection, with the received data and
    // byte count reset.
    if (restartPending_) {
        restartPending_ = false;
        reply_.clear();
        sent_ = 0;
        touch();
        emit restarted();
        connectSocket();
        return;
    }
    // The time-out counts from lastActivity_ and ends the request once timeoutSeconds_ have
    // passed.
    if (std::chrono::steady_clock::now() - lastActivity_ >= std::chrono::seconds(timeoutSeconds_))
        fail(NlssStatus::TimedOut, true);
}

}  // namespace vexlo
