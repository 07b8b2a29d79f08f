/*
 * Drives one NNTP connection as a state machine on the calling thread. A request method checks the
 * client is ready, records the request and its parser, and sends the command; WaitDone then pumps
 * the transport (connect, read into the LineBuffer, split lines) until announce marks the request
 * done and fireNotice reports it through OnRequestDone. Each reply goes to the current Parser:
 * greeting, AUTHINFO's two steps, GROUP's numbers, or a multi-line status whose data lines reach
 * dest_ and the message callbacks until the terminator. BODY commands sent ahead leave their
 * replies buffered until BodyByID claims each in order, and a receive throttle pauses reading
 * under a bandwidth limit.
 */
#include "nntp/NntpClient.h"

#include <exception>

#include "base/Log.h"
#include "base/Strings.h"
#include "nntp/DotUnstuff.h"
#include "nntp/SocketTransport.h"
#include "nntp/StatusLine.h"

namespace vexlo {

namespace {
// Free space asked of the receive buffer before each read.
constexpr std::size_t kReadChunk = 128 * 1024;

// Status codes that open a data reply; any other code ends the request with that code as its
// error. 223 is accepted here but carries no data.
bool multiLineOk(std::int64_t code) {
    switch (code) {
        case 100: case 215: case 220: case 221: case 222: case 223: case 224: case 231:
            return true;
        default:
            return false;
    }
}
}  // namespace

// The throttle starts with limit 0, the case bulkData requires for the fast path.
TNntpCli::TNntpCli() : transport_(std::make_unique<SocketTransport>()) { throttle_.setLimit(0); }

TNntpCli::~TNntpCli() = default;

// Codes 100 to 599 serve as the error itself, so 430 stays 430; anything outside that range
// becomes NntpErrBadReply.
std::uint16_t TNntpCli::replyError(std::int64_t code) {
    return code >= 100 && code <= 599 ? static_cast<std::uint16_t>(code) : NntpErrBadReply;
}

void TNntpCli::setState(TNntpState s) {
    if (state_ == s) return;
    state_ = s;
    if (OnStateChange) OnStateChange(*this);
}

bool TNntpCli::connected() const { return transport_->isOpen(); }

// Values under 16 are raised to 16.
void TNntpCli::SetLineLimit(int v) { lineLimit_ = v < 16 ? 16 : v; }

// The last line is kept only as a view into the receive buffer; materializeLastLine copies it into
// lastResponse_ before the buffer may move (pumpOnce does so ahead of reserve) or when
// LastResponse is asked for.
void TNntpCli::setLastLine(std::string_view line) {
    lastView_ = line;
    lastViewPending_ = true;
}

void TNntpCli::materializeLastLine() {
    if (!lastViewPending_) return;
    lastResponse_.assign(lastView_.data(), lastView_.size());
    lastViewPending_ = false;
}

const std::string& TNntpCli::LastResponse() {
    materializeLastLine();
    return lastResponse_;
}

// Also refuses while BODY commands sent ahead are unclaimed, since their replies would come back
// before this command's.
void TNntpCli::requireReady(const char* what) const {
    if (state_ != nntpReady) throw NntpException(std::string("Not ready for ") + what);
    if (!ahead_.empty()) throw NntpException(std::string("Not ready for ") + what + ": BODY requests are ahead");
}

// Every request starts undone and unnoticed; WaitDone loops until announce and fireNotice have
// both run.
void TNntpCli::begin(TNntpRequest kind, Parser parser) {
    request_ = kind;
    requestDone_ = false;
    noticeFired_ = false;
    parser_ = parser;
    sentAt_ = statusAt_ = std::chrono::steady_clock::now();
    sentAlone_ = true;
    setState(nntpWaitingResponse);
}

void TNntpCli::start(TNntpRequest kind, Parser parser, std::string command) {
    begin(kind, parser);
    command_ = std::move(command);
    sendCommand();
}

namespace {
// An argument (message-id from an NZB, group, pattern, login) must not smuggle in a second command.
bool unsafeArgument(std::string_view command) {
    // The view has length 3 so that the NUL is part of the set; the literal alone would end at it.
    return command.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}
}  // namespace

// An unsafe command is not sent and the connection stays open. OnSendData is told the byte count
// even when the send failed; a failure closes the connection, which announces the error to the
// waiting request.
void TNntpCli::sendCommand() {
    if (unsafeArgument(command_)) {
        errorText_ = "command argument holds a line break or NUL; not sent";
        logMsg(LogTag::Main, errorText_, LogError);
        announce(NntpErrBadArgument);
        return;
    }
    command_ += "\r\n";
    const std::uint16_t err = transport_->send(command_.data(), command_.size());
    if (OnSendData) OnSendData(*this, command_.size());
    if (err) {
        errorText_ = transport_->errorText();
        closeConnection(err);
    }
}

// Only arms the connect: runConnect runs from the next WaitDone on the calling thread. Article
// numbers read -1 until a GROUP or article reply sets them.
void TNntpCli::Connect() {
    if (state_ != nntpNotConnected) throw NntpException("Already connected");
    request_ = nntpConnect;
    requestDone_ = false;
    noticeFired_ = false;
    parser_ = Parser::None;
    articleNumber_ = articleEstimated_ = articleFirst_ = articleLast_ = -1;
    articleId_.clear();
    errorText_.clear();
    transport_->clearInterrupt();
    connectPending_ = true;
    setState(nntpDnsLookup);
}

void TNntpCli::Authenticate() {
    requireReady("AUTHINFO");
    start(nntpAuthenticate, Parser::AuthUser, "AUTHINFO USER " + userName_);
}

void TNntpCli::SelectGroup(std::string_view group) {
    requireReady("GROUP");
    start(nntpGroup, Parser::Group, "GROUP " + std::string(trim(group)));
}

void TNntpCli::ListGroups(std::string* dest) {
    requireReady("LIST");
    dest_ = dest;
    start(nntpList, Parser::MultiStatus, "LIST");
}

void TNntpCli::XOver(std::string_view range, std::string* dest) {
    requireReady("XOVER");
    dest_ = dest;
    start(nntpXOver, Parser::MultiStatus, "XOVER " + std::string(range));
}

void TNntpCli::XPat(std::string* dest, std::string_view header, std::string_view range, std::string_view pattern) {
    requireReady("XPAT");
    dest_ = dest;
    std::string cmd = "XPAT ";
    cmd.append(header).append(" ").append(range).append(" ").append(pattern);
    start(nntpXPAT, Parser::MultiStatus, std::move(cmd));
}

void TNntpCli::ArticleByID(std::string_view id, std::string* dest) {
    requireReady("ARTICLE");
    dest_ = dest;
    start(nntpArticleByID, Parser::MultiStatus, "ARTICLE <" + std::string(id) + ">");
}

void TNntpCli::BodyByID(std::string_view id, std::string* dest) {
    // With BODY commands sent ahead, the call claims the oldest one instead of sending anything;
    // ids must be claimed in the order they were sent, and sentAt_ keeps the time of the send
    // ahead.
    if (!ahead_.empty() && state_ == nntpReady) {
        if (ahead_.front().id != id) throw NntpException("BODY <" + std::string(id) + "> is not the next one sent ahead");
        const auto sent = ahead_.front().sent;
        ahead_.pop_front();
        dest_ = dest;
        begin(nntpBodyByID, Parser::MultiStatus);  // its reply may lie in the buffer already
        sentAt_ = sent;
        sentAlone_ = false;
        return;
    }
    requireReady("BODY");
    dest_ = dest;
    start(nntpBodyByID, Parser::MultiStatus, "BODY <" + std::string(id) + ">");
}

void TNntpCli::SendBodyAhead(std::string_view id) {
    // Sending ahead is allowed while ready or while a BODY reply is still arriving. Unlike
    // sendCommand, a bad id or a send error throws, the latter after closing the connection.
    const bool bodyInFlight = state_ == nntpWaitingResponse && request_ == nntpBodyByID && !requestDone_;
    if (!connected() || (state_ != nntpReady && !bodyInFlight)) throw NntpException("Not ready for BODY ahead");
    std::string command = "BODY <" + std::string(id) + ">";
    if (unsafeArgument(command)) throw NntpException("BODY ahead: the message-id holds a line break or NUL");
    command += "\r\n";
    const std::uint16_t err = transport_->send(command.data(), command.size());
    if (OnSendData) OnSendData(*this, command.size());
    if (err) {
        errorText_ = transport_->errorText();
        closeConnection(err);
        throw NntpException("BODY ahead: " + errorText_);
    }
    ahead_.push_back(Ahead{std::string(id), std::chrono::steady_clock::now()});
}

// Drops the connection and any replies sent ahead, and completes the outstanding request with
// error 0 and a fixed 205 reply. request_ = nntpAbort makes closeConnection skip its announce and
// processLine ignore later lines.
void TNntpCli::Abort() {
    request_ = nntpAbort;
    requestDone_ = false;
    noticeFired_ = false;
    connectPending_ = false;
    const bool wasOpen = connected();
    transport_->close();
    rx_.clear();
    ahead_.clear();
    lastViewPending_ = false;
    lastResponse_ = "205 Closing connection - goodbye";
    statusCode_ = 205;
    announce(0);
    throttle_.stop();
    if (wasOpen && OnSessionClosed) OnSessionClosed(*this, 0);
}

void TNntpCli::Reset() {
    statusCode_ = 0;
    lastViewPending_ = false;
    lastResponse_.clear();
    tlsFailed_.store(true);
}

void TNntpCli::Interrupt() { transport_->interrupt(); }

// Only the first announce of a request records its kind and error, so a later closeConnection
// cannot overwrite an outcome already given; parser, dest and state are reset on every call.
void TNntpCli::announce(std::uint16_t err) {
    if (!requestDone_) {
        requestDone_ = true;
        noticeKind_ = request_;
        noticeErr_ = err;
    }
    parser_ = Parser::None;
    dest_ = nullptr;
    setState(connected() ? nntpReady : nntpNotConnected);
}

void TNntpCli::fireNotice() {
    // A throwing handler aborts the connection; noticeFired_ is set again because Abort clears it,
    // otherwise WaitDone would run the handler again.
    noticeFired_ = true;
    lastErr_ = noticeErr_;
    if (!OnRequestDone) return;
    try {
        OnRequestDone(*this, noticeKind_, noticeErr_);
    } catch (const std::exception& e) {
        logMsg(LogTag::Main, std::string("NNTP request handler failed: ") + e.what(), LogError);
        Abort();
        noticeFired_ = true;
    } catch (...) {
        logMsg(LogTag::Main, "NNTP request handler failed", LogError);
        Abort();
        noticeFired_ = true;
    }
}

// After Abort the request already holds error 0, so announce is skipped here.
void TNntpCli::closeConnection(std::uint16_t err) {
    const bool wasOpen = connected();
    transport_->close();
    ahead_.clear();
    connectPending_ = false;
    if (request_ != nntpAbort) announce(err);
    throttle_.stop();
    setState(nntpNotConnected);
    if (wasOpen && OnSessionClosed) OnSessionClosed(*this, err);
}

// Returns the error of the finished request, e.g. GROUP of an unknown group: reply 411,
// announce(411), fireNotice, 411 returned. An exception from parsing or callbacks closes the
// connection with NntpErrAborted.
std::uint16_t TNntpCli::WaitDone() {
    while (!noticeFired_) {
        if (requestDone_) {
            fireNotice();
            break;
        }
        try {
            if (connectPending_) runConnect();
            else if (!connected()) closeConnection(NntpErrConnectionClosed);
            else pumpOnce();
        } catch (const std::exception& e) {
            errorText_ = std::string("handler failed: ") + e.what();
            logMsg(LogTag::Main, "NNTP connection aborted: " + errorText_, LogError);
            closeConnection(NntpErrAborted);
        }
    }
    return lastErr_;
}

void TNntpCli::runConnect() {
    connectPending_ = false;
    rx_.clear();
    ahead_.clear();
    lastViewPending_ = false;
    std::uint16_t err =
        transport_->connect(host_, port_, socks_, [this] { setState(nntpWaitingBanner); });
    if (err) {
        errorText_ = transport_->errorText();
        transport_->close();
        announce(err);
        setState(nntpNotConnected);
        return;
    }
    setState(nntpWaitingBanner);
    throttle_.start(ReceiveThrottle::Clock::now());
    // With TLS the handshake follows the TCP connect; a failure closes the transport and announces
    // NntpErrTls.
    if (ssl_) {
        tlsFailed_.store(false);
        err = transport_->startTls(host_, sslCaFile_, tlsFailed_);
        if (err) {
            errorText_ = transport_->errorText();
            transport_->close();
            announce(NntpErrTls);
            throttle_.stop();
            setState(nntpNotConnected);
        }
    }
}

void TNntpCli::RequestBandwidthLimit(std::int64_t v) {
    // Stored for pumpOnce, which takes it with exchange(-1), so each value is applied once and on
    // the connection's own thread.
    pendingLimit_.store(v);
    transport_->nudge();
}

void TNntpCli::pumpOnce() {
    if (const std::int64_t limit = pendingLimit_.exchange(-1); limit >= 0) throttle_.setLimit(limit);
    processBuffer();
    if (requestDone_ || !connected()) return;

    // While paused no bytes are read; the thread sleeps until the throttle's next tick plus 1 ms,
    // and a failed sleep counts as an abort.
    if (throttle_.paused()) {
        const auto now = ReceiveThrottle::Clock::now();
        throttle_.advance(now);
        if (throttle_.paused()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(throttle_.nextTick() - now);
            if (!transport_->sleep(static_cast<int>(wait.count()) + 1)) {
                errorText_ = "connection aborted";
                closeConnection(NntpErrAborted);
            }
        }
        return;
    }

    // The pending view must become a copy before reserve may move the buffer's bytes.
    materializeLastLine();
    std::size_t avail = 0;
    char* p = rx_.reserve(kReadChunk, avail);
    std::uint16_t err = 0;
    const std::size_t got = transport_->receive(p, avail, err);
    // A read of 0 bytes: an interrupt means aborted, a close before the request was done means
    // NntpErrConnectionClosed, and a close after it is passed on as error 0.
    if (got == 0) {
        if (transport_->interrupted()) err = NntpErrAborted;
        else if (err == 0 && !requestDone_) err = NntpErrConnectionClosed;
        errorText_ = err ? transport_->errorText() : std::string("connection closed by the server");
        if (err == NntpErrConnectionClosed && errorText_.empty()) errorText_ = "connection closed by the server";
        closeConnection(err);
        return;
    }
    rx_.commit(got);
    throttle_.advance(ReceiveThrottle::Clock::now());
    processBuffer();
}

void TNntpCli::processBuffer() {
    std::string_view line;
    // Replies to BODY commands sent ahead wait in the buffer for their own request.
    while (connected() && !throttle_.paused() && !(requestDone_ && !ahead_.empty())) {
        // Runs of plain data lines go in one piece; anything else falls through to line-by-line
        // handling.
        if (bulkData() && takeDataRun()) continue;
        if (!rx_.nextLine(line)) {
            // Bytes without a line end beyond lineLimit_ already count as a too-long line.
            if (rx_.pending() > static_cast<std::size_t>(lineLimit_)) {
                errorText_ = "line longer than " + std::to_string(lineLimit_) + " bytes from " + host_;
                logMsg(LogTag::Main, errorText_, LogError);
                closeConnection(NntpErrLineTooLong);
            }
            return;
        }
        if (line.size() > static_cast<std::size_t>(lineLimit_)) {
            errorText_ = "line longer than " + std::to_string(lineLimit_) + " bytes from " + host_;
            logMsg(LogTag::Main, errorText_, LogError);
            closeConnection(NntpErrLineTooLong);
            return;
        }
        // The 2 counts the CR LF that nextLine strips.
        throttle_.count(static_cast<std::int64_t>(line.size()) + 2);
        processLine(line);
    }
}

// The bulk path needs OnMessageData, a data reply in progress, no per-line or display callbacks
// and no bandwidth limit.
bool TNntpCli::bulkData() const {
    return OnMessageData && parser_ == Parser::MultiData && request_ != nntpAbort && state_ == nntpWaitingResponse &&
           !OnRcvdData && !OnDisplay && throttle_.limit() == 0;
}

// The hot path: the data lines up to the next one that needs a look of its own
// (a leading dot, the end, a line too long) in one piece.
bool TNntpCli::takeDataRun() {
    std::string_view last;
    // takeLines stops before any line starting with '.', so the terminator and dot-stuffed lines
    // reach onDataLine one at a time.
    const std::string_view run = rx_.takeLines(static_cast<std::size_t>(lineLimit_), last);
    if (run.empty()) return false;
    throttle_.count(static_cast<std::int64_t>(run.size()));
    if (dest_) dest_->append(run.data(), run.size());
    setLastLine(last);
    OnMessageData(*this, run);
    return true;
}

void TNntpCli::processLine(std::string_view line) {
    if (parser_ == Parser::MultiData && request_ != nntpAbort && state_ == nntpWaitingResponse &&
        !OnRcvdData && !OnDisplay) {
        onDataLine(line);  // the hot path
        return;
    }
    setLastLine(line);
    if (OnRcvdData) OnRcvdData(*this, line.size() + 2);
    if (request_ == nntpAbort) return;
    if (OnDisplay && !line.empty()) OnDisplay(*this, line);
    switch (state_) {
        case nntpWaitingBanner:
            onGreeting(line);
            break;
        case nntpWaitingResponse:
            // A reply with no parser just returns the client to ready, without announcing.
            if (parser_ == Parser::None) setState(nntpReady);
            else if (parser_ == Parser::MultiData) onDataLine(line);
            else onReply(line);
            break;
        default:
            // Lines outside any request go to OnDataAvailable.
            if (OnDataAvailable) OnDataAvailable(*this, line);
            break;
    }
}

void TNntpCli::onGreeting(std::string_view line) {
    // Any greeting completes the connect request with error 0; only code 200 sets posting
    // permitted.
    setState(nntpReady);
    std::size_t pos = 0;
    statusCode_ = static_cast<int>(parseStatusNumber(line, pos));
    postingPermited_ = statusCode_ == 200;
    if (OnSessionConnected) OnSessionConnected(*this, 0);
    announce(0);
}

void TNntpCli::onReply(std::string_view line) {
    std::size_t pos = 0;
    const std::int64_t code = parseStatusNumber(line, pos);
    statusCode_ = static_cast<int>(code);
    switch (parser_) {
        case Parser::AuthUser:
            // 381 asks for the password, which is sent within the same request; 281 is the only
            // success.
            if (code == 381) {
                parser_ = Parser::AuthPass;
                command_ = "AUTHINFO PASS " + passWord_;
                sendCommand();
            } else {
                announce(replyError(code));
            }
            break;
        case Parser::AuthPass:
            announce(code == 281 ? 0 : replyError(code));
            break;
        case Parser::Group:
            // GROUP reply "211 count first last name", e.g. "211 1234 3000 4233 alt.test" gives
            // estimated 1234, first 3000, last 4233. The fields are read even for an error code.
            articleEstimated_ = parseStatusNumber(line, pos);
            articleFirst_ = parseStatusNumber(line, pos);
            articleLast_ = parseStatusNumber(line, pos);
            groupName_ = std::string(parseStatusWord(line, pos));
            announce(code == 211 ? 0 : replyError(code));
            break;
        case Parser::MultiStatus:
            onMultiStatus(line);
            break;
        default:
            break;
    }
}

void TNntpCli::onMultiStatus(std::string_view line) {
    wasTachka_ = false;
    std::size_t pos = 0;
    const std::int64_t code = parseStatusNumber(line, pos);
    statusCode_ = static_cast<int>(code);
    if (!multiLineOk(code)) {
        announce(replyError(code));
        return;
    }
    // The article number and message-id after the code are kept for the caller.
    articleNumber_ = parseStatusNumber(line, pos);
    articleId_ = std::string(parseMessageId(line.substr(pos)));
    // 223 completes the request on its status line alone.
    if (code == 223) {
        announce(0);
        return;
    }
    // The status line is saved so that after the terminator LastResponse gives it rather than the
    // last data line.
    savedStatus_.assign(line.data(), line.size());
    statusAt_ = std::chrono::steady_clock::now();
    parser_ = Parser::MultiData;
    setState(nntpWaitingResponse);
    if (OnMessageBegin) OnMessageBegin(*this);
}

void TNntpCli::onDataLine(std::string_view line) {
    if (isTerminatorLine(line)) {
        lastResponse_.swap(savedStatus_);
        savedStatus_.clear();
        lastViewPending_ = false;
        wasTachka_ = true;
        if (OnMessageEnd) OnMessageEnd(*this);
        announce(0);
        return;
    }
    // The unstuffed line with its CR LF goes to dest_ and OnMessageData; only without
    // OnMessageData does OnMessageLine get the bare line.
    line = dotUnstuff(line);
    // The line still lies in the receive buffer followed by its CR LF: one copy.
    if (dest_) dest_->append(line.data(), line.size() + 2);
    setLastLine(line);
    if (OnMessageData) OnMessageData(*this, std::string_view(line.data(), line.size() + 2));
    else if (OnMessageLine) OnMessageLine(*this, line);
}

}  // namespace vexlo
