#pragma once
// TNntpCli: one NNTP connection (greeting, AUTHINFO USER/PASS, GROUP, LIST,
// XOVER, XPAT, ARTICLE, BODY) over TCP, optionally through TLS and SOCKS.
//
// Threading: the client belongs to the thread that uses it (a worker). An
// operation sends its command and returns at once; the owner then calls
// WaitDone(), which reads the socket (blocking, under poll), fires the events
// on the owner's thread and returns after OnRequestDone has fired for the
// request. Interrupt() is the only call allowed from another thread (the
// watchdog): it shuts the connection down, which completes the outstanding
// request with NntpErrAborted.
//
// Pipelining: SendBodyAhead() writes further BODY commands while a BODY is in
// flight; each reply stays in the receive buffer until BodyByID() for the same
// id (in the order sent) takes it up. Any other command waits until none is ahead.
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "nntp/LineBuffer.h"
#include "nntp/NntpException.h"
#include "nntp/ReceiveThrottle.h"
#include "nntp/SocksSettings.h"

namespace vexlo {

class SocketTransport;

enum TNntpState : std::uint8_t {
    nntpNotConnected = 0,
    nntpDnsLookup,
    nntpWaitingBanner,
    nntpReady,
    nntpWaitingResponse,
};

enum TNntpRequest : std::uint8_t {
    nntpGroup = 0,
    nntpList,
    nntpConnect,
    nntpPost,
    nntpHelp,
    nntpNewGroups,
    nntpNewNews,
    nntpArticleByNumber,
    nntpArticleByID,
    nntpBodyByID,
    nntpBodyByNumber,
    nntpHeadByID,
    nntpHeadByNumber,
    nntpStatByID,
    nntpStatByNumber,
    nntpNext,
    nntpLast,
    nntpQuit,
    nntpAbort,
    nntpXOver,
    nntpListOverViewFmt,
    nntpDate,
    nntpAuthenticate,
    nntpModeReader,
    nntpXHdr,
    nntpListNewsgroups,
    nntpXPAT,
    nntpListMotd,
};

// ErrCode values of OnRequestDone besides 0 (success) and NNTP status codes
// (100..599). Socket errors are NntpSocketErrorBase + errno, so they never
// collide with a status code.
inline constexpr std::uint16_t NntpErrTls = 1;                  // TLS handshake or certificate check failed
inline constexpr std::uint16_t NntpSocketErrorBase = 10000;      // + errno
inline constexpr std::uint16_t NntpErrAborted = 10103;           // + ECONNABORTED: Interrupt() or a handler failure
inline constexpr std::uint16_t NntpErrConnectionClosed = 10104;  // + ECONNRESET: closed by the peer mid-request
inline constexpr std::uint16_t NntpErrHostNotFound = 11001;      // name lookup failed
inline constexpr std::uint16_t NntpErrSocks = 20001;             // SOCKS proxy refused or broke the protocol
inline constexpr std::uint16_t NntpErrSocksAuth = 20002;         // SOCKS proxy rejected user/password
inline constexpr std::uint16_t NntpErrLineTooLong = 20003;       // a line longer than LineLimit
inline constexpr std::uint16_t NntpErrBadReply = 20004;          // a reply that is not a status line
inline constexpr std::uint16_t NntpErrBadArgument = 20005;       // an argument holds CR, LF or NUL; nothing sent

class TNntpCli {
public:
    using RequestDoneFn = std::function<void(TNntpCli&, TNntpRequest, std::uint16_t)>;
    using ErrorFn = std::function<void(TNntpCli&, std::uint16_t)>;
    using NotifyFn = std::function<void(TNntpCli&)>;
    using LineFn = std::function<void(TNntpCli&, std::string_view)>;
    using DataFn = std::function<void(TNntpCli&, std::size_t)>;

    TNntpCli();
    ~TNntpCli();
    TNntpCli(const TNntpCli&) = delete;
    TNntpCli& operator=(const TNntpCli&) = delete;

    // Operations. Each requires State() == nntpReady (Connect: nntpNotConnected)
    // and throws NntpException otherwise. The destination, where given, gets
    // every data line (dot-unstuffed) followed by CR LF, appended.
    void Connect();
    void Authenticate();
    void SelectGroup(std::string_view group);
    void ListGroups(std::string* dest);
    void XOver(std::string_view range, std::string* dest);
    void XPat(std::string* dest, std::string_view header, std::string_view range, std::string_view pattern);
    void ArticleByID(std::string_view id, std::string* dest);
    void BodyByID(std::string_view id, std::string* dest);
    // Sends "BODY <id>" at once, while connected and ready or waiting on a BODY;
    // throws NntpException otherwise and for an id holding CR, LF or NUL.
    void SendBodyAhead(std::string_view id);
    // BODY commands sent ahead whose BodyByID has not started; a closed connection clears them.
    std::size_t BodiesAhead() const { return ahead_.size(); }
    // The last multi-line reply: the time from sending its command to reading its status
    // line, and whether the command went out with nothing else in flight (the time is then
    // the link's round trip and the server's answer, with no reply queued before it).
    std::chrono::nanoseconds ReplyLatency() const { return statusAt_ - sentAt_; }
    bool ReplySentAlone() const { return sentAlone_; }
    // Closes the connection; completes with request kind nntpAbort and 0.
    void Abort();
    // StatusCode 0, LastResponse empty, TLS-failure flag set.
    void Reset();

    // Runs the connection until the current request's OnRequestDone has fired;
    // returns its ErrCode. Returns at once when nothing is outstanding.
    std::uint16_t WaitDone();
    // True while a request has not yet fired OnRequestDone.
    bool Pending() const { return !noticeFired_; }
    // Thread-safe: ends the connection from another thread.
    void Interrupt();

    // Properties.
    const std::string& Host() const { return host_; }
    void SetHost(std::string v) { host_ = std::move(v); }
    const std::string& Port() const { return port_; }
    void SetPort(std::string v) { port_ = std::move(v); }
    const std::string& UserName() const { return userName_; }
    void SetUserName(std::string v) { userName_ = std::move(v); }
    const std::string& PassWord() const { return passWord_; }
    void SetPassWord(std::string v) { passWord_ = std::move(v); }
    TNntpState State() const { return state_; }
    int StatusCode() const { return statusCode_; }
    const std::string& LastResponse();
    std::int64_t ArticleNumber() const { return articleNumber_; }
    const std::string& ArticleID() const { return articleId_; }
    std::int64_t ArticleEstimated() const { return articleEstimated_; }
    std::int64_t ArticleFirst() const { return articleFirst_; }
    std::int64_t ArticleLast() const { return articleLast_; }
    const std::string& GroupName() const { return groupName_; }
    bool PostingPermited() const { return postingPermited_; }
    int LineLimit() const { return lineLimit_; }
    void SetLineLimit(int v);
    std::int64_t BandwidthLimit() const { return throttle_.limit(); }
    void SetBandwidthLimit(std::int64_t v) { throttle_.setLimit(v); }
    // Thread-safe: a new limit that takes effect at once, also in the middle of a
    // request whose reception is paused by the old one.
    void RequestBandwidthLimit(std::int64_t v);
    int BandwidthSampling() const { return throttle_.periodMs(); }
    bool SSL() const { return ssl_; }
    void SetSSL(bool v) { ssl_ = v; }
    bool WasTachka() const { return wasTachka_; }
    TNntpRequest Request() const { return request_; }
    // Why the connection last failed (socket, TLS, SOCKS, protocol), for the log.
    const std::string& ErrorText() const { return errorText_; }
    // Extra trust anchor (PEM file) besides the system store; empty for none.
    const std::string& SslCaFile() const { return sslCaFile_; }
    void SetSslCaFile(std::string v) { sslCaFile_ = std::move(v); }
    // SOCKS proxy of the socket; empty Server = direct connection.
    const TSocksSettings& Socks() const { return socks_; }
    void SetSocks(TSocksSettings v) { socks_ = std::move(v); }

    // Events (all optional; fired on the owner's thread inside WaitDone).
    RequestDoneFn OnRequestDone;
    ErrorFn OnSessionConnected;
    ErrorFn OnSessionClosed;
    NotifyFn OnMessageBegin;
    LineFn OnMessageLine;  // the dot-unstuffed line, valid during the call
    // When set, takes the place of OnMessageLine: whole dot-unstuffed data lines with
    // their CR LF, many at a time where no speed limit or OnRcvdData/OnDisplay needs
    // them one by one; valid during the call.
    LineFn OnMessageData;
    NotifyFn OnMessageEnd;
    NotifyFn OnStateChange;
    LineFn OnDisplay;
    DataFn OnSendData;
    DataFn OnRcvdData;
    LineFn OnDataAvailable;

private:
    enum class Parser : std::uint8_t { None, AuthUser, AuthPass, Group, MultiStatus, MultiData };

    void requireReady(const char* what) const;
    void start(TNntpRequest kind, Parser parser, std::string command);
    void begin(TNntpRequest kind, Parser parser);
    void sendCommand();
    void runConnect();
    void pumpOnce();
    void processBuffer();
    void processLine(std::string_view line);
    bool bulkData() const;
    bool takeDataRun();
    static std::uint16_t replyError(std::int64_t code);
    void onGreeting(std::string_view line);
    void onReply(std::string_view line);
    void onMultiStatus(std::string_view line);
    void onDataLine(std::string_view line);
    void announce(std::uint16_t err);
    void fireNotice();
    void closeConnection(std::uint16_t err);
    void setState(TNntpState s);
    void setLastLine(std::string_view line);
    void materializeLastLine();
    bool connected() const;

    std::string host_;
    std::string port_ = "nntp";
    std::string userName_, passWord_;
    TNntpState state_ = nntpNotConnected;
    int statusCode_ = 503;
    std::string lastResponse_;
    std::string_view lastView_;  // the last line while it still lies in the receive buffer
    bool lastViewPending_ = false;
    std::int64_t articleNumber_ = -1;
    std::string articleId_;
    std::int64_t articleEstimated_ = -1, articleFirst_ = -1, articleLast_ = -1;
    std::string groupName_;
    bool postingPermited_ = false;
    int lineLimit_ = 65536;
    bool ssl_ = false;
    bool wasTachka_ = false;
    std::string sslCaFile_;
    std::string errorText_;
    TSocksSettings socks_;

    TNntpRequest request_ = nntpConnect;
    bool requestDone_ = true;   // completion announced
    bool noticeFired_ = true;   // OnRequestDone delivered
    bool connectPending_ = false;
    TNntpRequest noticeKind_ = nntpConnect;
    std::uint16_t noticeErr_ = 0;
    std::atomic<std::int64_t> pendingLimit_{-1};
    std::uint16_t lastErr_ = 0;
    Parser parser_ = Parser::None;
    std::string* dest_ = nullptr;
    std::string savedStatus_;
    std::string command_;
    std::chrono::steady_clock::time_point sentAt_{}, statusAt_{};
    bool sentAlone_ = true;
    struct Ahead {
        std::string id;
        std::chrono::steady_clock::time_point sent;
    };
    std::deque<Ahead> ahead_;  // the BODY commands sent ahead, oldest first
    std::atomic<bool> tlsFailed_{false};

    ReceiveThrottle throttle_;
    LineBuffer rx_;
    std::unique_ptr<SocketTransport> transport_;
};

}  // namespace vexlo
