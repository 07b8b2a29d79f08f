#pragma once
// One NL SS request over TCP: connect (through the SOCKS 4, 4a or 5 proxy when
// set), send the framed request, receive until the end marker, enforce the
// time-out and, in repeat mode, start the request again when the service hangs
// up early.
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

#include "config/LanguageTexts.h"
#include "nntp/SocksSettings.h"
#include "search/nlss/NlssLink.h"

namespace vexlo {

struct TOptions;

// A status line of the tab, as a message-table text and a byte count.
struct NlssStatus {
    enum Kind { None, Sending, Receiving, Down, Hammering, SendError, ReceiveError, TimedOut, Aborted } kind = None;
    std::int64_t bytes = 0;
};
// The status text, through the language file's message table when one is given.
std::string nlssStatusText(const NlssStatus& status, const LanguageTexts* texts = nullptr);

struct NlssEndpoint {
    std::string host;
    quint16 port = 119;
};
// The server of a category setting: "host" on port 119 (23 with AltNLSSPort),
// or "host:port" for a service on another port.
NlssEndpoint nlssEndpoint(const std::string& hostSetting, bool altPort);

class NlssClient : public QObject {
    Q_OBJECT
public:
    // Received bytes above this end the request as a receive error.
    static constexpr qint64 kMaxReplyBytes = 64 << 20;

    explicit NlssClient(QObject* parent = nullptr);
    ~NlssClient() override;

    // Starts a request; false (nothing started) while one is in flight.
    bool start(const NlssEndpoint& to, const QByteArray& wire, const TOptions& options, bool repeat);
    void abort();
    bool busy() const { return busy_; }
    // Why the last request failed ("Connection refused", ...); empty otherwise.
    const QString& failure() const { return failure_; }
    bool repeating() const { return repeat_; }
    // The one-second tick: time-out check, and the restart of a repeated request.
    void tick();
    // Seconds without activity after which a request times out (NLSSTimeout).
    void setTimeoutSeconds(int s) { timeoutSeconds_ = s; }

signals:
    void statusChanged(vexlo::NlssStatus status);
    void received(std::int64_t bytes);           // each received block (the spinner steps)
    void replyReady(const QByteArray& reply);    // a complete reply, end marker included
    void failed(vexlo::NlssStatus status);       // the request ended without a reply
    void restarted();                            // a repeated request went out again

private:
    void connectSocket();
    void onReceived(const QByteArray& block);
    void finish();
    void fail(NlssStatus::Kind kind, bool closeSocket);
    void touch() { lastActivity_ = std::chrono::steady_clock::now(); }

    NlssLink link_;
    TSocksSettings socks_;
    QTimer ticker_;
    NlssEndpoint to_;
    QByteArray wire_, reply_;
    qint64 sent_ = 0;
    bool busy_ = false, repeat_ = false, restartPending_ = false, done_ = false;
    QString failure_;
    int timeoutSeconds_ = 20;
    std::chrono::steady_clock::time_point lastActivity_;
};

}  // namespace vexlo
