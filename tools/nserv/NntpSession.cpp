/*
 * Serves one client connection of a test NNTP server from the shared ArticleStore, with options
 * that inject faults and slowness. run does the optional TLS handshake, refuses or greets, then
 * reads lines and passes each to handle until it returns false. Article commands go through
 * serveArticle, which builds the whole response in out_. Every byte goes out through send, which
 * applies pacing and the cut and stall byte limits. reply first waits out the latency, counted
 * from when the command's line arrived; readLine, takeArrived and the arrivals_ queue track that
 * time. The destructor removes the descriptor from the shared context under its mutex.
 */
#include "NntpSession.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "YencEncoder.h"

namespace vexlo::nserv {

NntpSession::NntpSession(ServerContext& ctx, int fd) : ctx_(ctx), opt_(*ctx.options), fd_(fd) {}

NntpSession::~NntpSession() {
    if (ssl_) SSL_free(ssl_);
    // Closed under the lock, so a stop never shuts down a reused descriptor.
    std::lock_guard<std::mutex> lock(ctx_.sessionsMutex);
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // Lowering the count and notifying lets anyone waiting on sessionEnded see that this session
    // is gone.
    ctx_.sessionFds.erase(fd_);
    --ctx_.openConnections;
    ctx_.sessionEnded.notify_all();
}

// Folds ASCII letters only.
static std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

void NntpSession::noteArrival() {
    // Records the absolute stream offset reached after this piece, counting bytes already trimmed
    // from in_, so offsets stay comparable after trimming.
    arrivals_.emplace_back(inDropped_ + in_.size(), std::chrono::steady_clock::now());
}

void NntpSession::takeArrived() {
    // Used only on plain sockets with a latency set. Under TLS, a raw recv would take encrypted
    // bytes away from the SSL object.
    if (ssl_ || !opt_.latencyMs || peerDone_) return;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        // End of stream or a hard error marks the peer as done. EAGAIN just ends this drain.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) peerDone_ = true;
        if (n <= 0) return;
        in_.append(buf, static_cast<std::size_t>(n));
        noteArrival();
    }
}

bool NntpSession::readLine(std::string& line) {
    for (;;) {
        const std::size_t nl = in_.find('\n', inPos_);
        if (nl != std::string::npos) {
            line.assign(in_, inPos_, nl - inPos_);
            // The line counts from the arrival of the piece that brought its end.
            const std::uint64_t end = inDropped_ + nl;
            while (arrivals_.size() > 1 && arrivals_.front().first <= end) arrivals_.pop_front();
            if (!arrivals_.empty()) lineArrived_ = arrivals_.front().second;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            inPos_ = nl + 1;
            // Consumed bytes are dropped once they pass 64 KiB, and inDropped_ keeps the absolute
            // offsets in arrivals_ valid.
            if (inPos_ > 65536) {
                in_.erase(0, inPos_);
                inDropped_ += inPos_;
                inPos_ = 0;
            }
            return true;
        }
        if (in_.size() - inPos_ > 65536) return false;  // no line end in sight: hostile client
        if (peerDone_) return false;
        char buf[16384];
        // Blocks until more bytes come. End of stream or an error ends the session.
        const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n <= 0) return false;
        in_.append(buf, static_cast<std::size_t>(n));
        noteArrival();
    }
}

void NntpSession::stall() {
    if (opt_.verbose) std::fprintf(stderr, "nserv: stalling connection %d\n", fd_);
    char buf[4096];
    for (;;) {
        const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        if (n <= 0) return;
    }
}

bool NntpSession::send(const std::string& data) {
    std::size_t len = data.size();
    bool cut = false, stop = false;
    // Both limits count all bytes sent on the connection, and len is cut so bytesSent_ ends
    // exactly on the limit. With cutAfterBytes 1000, 900 already sent and 300 to send, 100 go out
    // and send returns false.
    if (opt_.cutAfterBytes && bytesSent_ + static_cast<std::int64_t>(len) >= opt_.cutAfterBytes) {
        len = static_cast<std::size_t>(std::max<std::int64_t>(0, opt_.cutAfterBytes - bytesSent_));
        cut = true;
    }
    // Checked after the cut, so the smaller of the two limits takes effect.
    if (opt_.stallAfterBytes && bytesSent_ + static_cast<std::int64_t>(len) >= opt_.stallAfterBytes) {
        len = static_cast<std::size_t>(std::max<std::int64_t>(0, opt_.stallAfterBytes - bytesSent_));
        stop = true;
    }
    std::size_t done = 0;
    while (done < len) {
        // Commands arriving meanwhile are noted with their arrival time.
        takeArrived();
        // While pacing, 4 KiB writes keep the sleeps fine-grained; otherwise writes go out in 256
        // KiB pieces.
        const std::size_t chunk = std::min<std::size_t>(len - done, opt_.rateKB ? 4096 : 1 << 18);
        const int n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(chunk))
                           : static_cast<int>(::send(fd_, data.data() + done, chunk, MSG_NOSIGNAL));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
        if (opt_.rateKB) pace(n);
    }
    // bytesSent_ grows only once all writes of this call have succeeded.
    bytesSent_ += static_cast<std::int64_t>(len);
    // A stall keeps reading until the peer closes, then ends the session.
    if (stop) {
        stall();
        return false;
    }
    if (cut && opt_.verbose) std::fprintf(stderr, "nserv: cutting connection %d after %lld bytes\n", fd_, static_cast<long long>(bytesSent_));
    return !cut;
}

// As over a thin line: bytes leave no faster than the rate; time spent idle earns no burst.
void NntpSession::pace(int sent) {
    const auto rate = static_cast<std::int64_t>(opt_.rateKB) * 1024;
    // due is when the bytes paced so far should finish at the rate, measured from paceStart_. At
    // 100 KB/s (102,400 B/s), 4096 bytes are due 40,000 µs after the start.
    auto due = [&] { return paceStart_ + std::chrono::microseconds(pacedBytes_ * 1000000 / rate); };
    const auto now = std::chrono::steady_clock::now();
    // When that time has already passed, pacing restarts from now.
    if (due() < now) {
        paceStart_ = now;
        pacedBytes_ = 0;
    }
    pacedBytes_ += sent;
    std::this_thread::sleep_until(due());
}

// As over a slow link: a reply leaves the latency after its command arrived (read
// while earlier replies wait or go out), so commands sent ahead wait out their
// latencies side by side.
void NntpSession::waitLatency() {
    if (!opt_.latencyMs) return;
    const auto due = lineArrived_ + std::chrono::milliseconds(opt_.latencyMs);
    // Polls for input while waiting, so commands sent meanwhile get their own arrival time.
    for (auto now = std::chrono::steady_clock::now(); now < due; now = std::chrono::steady_clock::now()) {
        // With TLS or a closed peer there is nothing to collect, so it just sleeps.
        if (ssl_ || peerDone_) {
            std::this_thread::sleep_until(due);
            return;
        }
        pollfd p{fd_, POLLIN, 0};
        // The extra millisecond keeps poll's rounding down from waking the loop just before due.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
        if (::poll(&p, 1, static_cast<int>(ms)) > 0) takeArrived();
    }
}

bool NntpSession::reply(const std::string& line) {
    waitLatency();
    return send(line + "\r\n");
}

void NntpSession::run() {
    if (ctx_.tls) {
        ssl_ = SSL_new(ctx_.tls);
        SSL_set_fd(ssl_, fd_);
        if (SSL_accept(ssl_) <= 0) {
            if (opt_.verbose) std::fprintf(stderr, "nserv: TLS handshake failed\n");
            return;
        }
    }
    // The 502 comes before any greeting, so it is the first reply the client sees.
    if (opt_.refuse || (opt_.maxConnections && ctx_.openConnections > opt_.maxConnections)) {
        reply("502 Service unavailable");
        return;
    }
    if (!reply("200 vexlo-nserv ready (posting prohibited)")) return;
    std::string line;
    while (readLine(line)) {
        if (opt_.verbose) {
            // The monotonic time the command was read, for clients that measure their rate.
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::fprintf(stderr, "nserv %d [%.6f] < %s\n", fd_, at, line.c_str());
        }
        // A false return from handle ends run, and the destructor then closes the connection.
        if (!handle(line)) break;
    }
}

bool NntpSession::handle(const std::string& line) {
    const std::size_t sp = line.find(' ');
    // When there is no space, the whole line is the command. Only the command and the AUTHINFO
    // subcommand are case-folded; arguments keep their case.
    const std::string cmd = upper(line.substr(0, sp));
    std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    while (!arg.empty() && arg.back() == ' ') arg.pop_back();

    if (cmd == "QUIT") {
        reply("205 Bye");
        return false;
    }
    if (cmd == "AUTHINFO") {
        const std::size_t s2 = arg.find(' ');
        const std::string sub = upper(arg.substr(0, s2));
        const std::string val = s2 == std::string::npos ? std::string() : arg.substr(s2 + 1);
        // USER always replaces the stored name. A failed PASS clears it, so a retry must send USER
        // again. With no user configured, any PASS after USER is accepted.
        if (sub == "USER") {
            authUser_ = val;
            return reply("381 Password required");
        }
        if (sub == "PASS") {
            if (authUser_.empty()) return reply("482 Authentication commands issued out of sequence");
            if (opt_.user.empty() || (authUser_ == opt_.user && val == opt_.pass)) {
                authed_ = true;
                return reply("281 Authentication accepted");
            }
            authUser_.clear();
            return reply("481 Authentication failed");
        }
        return reply("501 Syntax error");
    }
    if (cmd == "MODE") return reply("200 Posting prohibited");
    if (cmd == "DATE") {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "111 %Y%m%d%H%M%S", &tm);
        return reply(buf);
    }
    if (cmd == "CAPABILITIES")
        return send("101 Capability list:\r\nVERSION 2\r\nREADER\r\nAUTHINFO USER\r\nLIST ACTIVE\r\n.\r\n");
    // The commands above work without login. When a user is configured, everything below needs a
    // successful AUTHINFO.
    if (!opt_.user.empty() && !authed_) return reply("480 Authentication required");
    const std::int64_t count = static_cast<std::int64_t>(ctx_.store->articles().size());
    if (cmd == "GROUP") {
        if (arg != opt_.group) return reply("411 No such newsgroup");
        inGroup_ = true;
        current_ = count ? 1 : 0;
        // The reply gives count, low and high: low is 1, or 0 for an empty store.
        return reply("211 " + std::to_string(count) + " " + std::to_string(count ? 1 : 0) + " " + std::to_string(count) + " " +
                     opt_.group);
    }
    if (cmd == "LIST" && (arg.empty() || upper(arg) == "ACTIVE"))
        return send("215 Newsgroups follow\r\n" + opt_.group + " " + std::to_string(count) + " " + std::to_string(count ? 1 : 0) +
                    " n\r\n.\r\n");
    if (cmd == "ARTICLE") return serveArticle(Kind::Article, arg);
    if (cmd == "HEAD") return serveArticle(Kind::Head, arg);
    if (cmd == "BODY") return serveArticle(Kind::Body, arg);
    if (cmd == "STAT") return serveArticle(Kind::Stat, arg);
    return reply("500 Unknown command");
}

std::string NntpSession::header(const Article& a) const {
    const ServedFile& f = ctx_.store->files()[a.file];
    std::time_t t = static_cast<std::time_t>(f.mtime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return "Path: nserv!not-for-mail\r\nFrom: " + opt_.poster + "\r\nNewsgroups: " + opt_.group + "\r\nSubject: \"" + f.name +
           "\" yEnc (" + std::to_string(a.part) + "/" + std::to_string(f.parts) + ")\r\nDate: " + date + "\r\nMessage-ID: <" +
           a.messageId + ">\r\n";
}

bool NntpSession::serveArticle(Kind kind, const std::string& arg) {
    const ArticleStore& store = *ctx_.store;
    int index = -1;
    if (!arg.empty() && arg.front() == '<') {
        // The closing bracket is optional; without it, everything after '<' is used as the id.
        const std::string id = arg.size() >= 2 && arg.back() == '>' ? arg.substr(1, arg.size() - 2) : arg.substr(1);
        index = store.find(id);
        if (index < 0) return reply("430 No Such Article Found");
    } else {
        if (!inGroup_) return reply("412 No newsgroup selected");
        std::int64_t n = current_;
        if (!arg.empty()) {
            n = 0;
            for (char c : arg) {
                // Digits only. Stopping once n passes 2^40 keeps n*10 far from overflowing int64.
                if (c < '0' || c > '9' || n > (1LL << 40)) return reply("423 No article with that number");
                n = n * 10 + (c - '0');
            }
        } else if (n == 0) {
            return reply("420 No current article selected");
        }
        if (n < 1 || n > static_cast<std::int64_t>(store.articles().size())) return reply("423 No article with that number");
        index = static_cast<int>(n - 1);
    }
    const Article& a = store.articles()[static_cast<std::size_t>(index)];
    const bool byNumber = arg.empty() || arg.front() != '<';
    // By number, missingEvery 10 with offset 3 hides articles 3, 13 and 23. The refusal code
    // depends on whether the article was asked for by number or by id.
    const bool missing = (opt_.missingEvery && a.number % opt_.missingEvery == opt_.missingOffset) || opt_.missingIds.count(a.messageId);
    if (missing) return reply(byNumber ? "423 No article with that number" : "430 No Such Article Found");
    // Only access by number moves the current article; access by id leaves it.
    if (byNumber) current_ = a.number;

    // A reply to a request by id carries article number 0.
    const std::string num = byNumber ? std::to_string(a.number) : "0";
    if (kind == Kind::Stat) return reply("223 " + num + " <" + a.messageId + ">");
    // STAT is answered before these limits, so it never counts or trips them. A cut ends the
    // session without any reply.
    if (opt_.cutAfterArticles && articlesSent_ >= opt_.cutAfterArticles) return false;
    if (opt_.stallAfterArticles && articlesSent_ >= opt_.stallAfterArticles) {
        stall();
        return false;
    }
    std::string id = a.messageId;
    if (kind != Kind::Head) {
        // The counter lives in the shared context, so it counts ARTICLE and BODY requests across
        // all connections. With failEvery 5, every fifth such request fails.
        const std::int64_t req = ++ctx_.articleRequests;
        if (opt_.failEvery && req % opt_.failEvery == 0) return reply(std::to_string(opt_.failCode) + " Temporary failure");
        // Only the id in the status line is changed; header and body keep the real one.
        if (opt_.wrongIdEvery && req % opt_.wrongIdEvery == 0) id = "wrong." + id;
    }
    out_.clear();
    const char* code = kind == Kind::Article ? "220 " : kind == Kind::Head ? "221 " : "222 ";
    const char* what = kind == Kind::Article ? "> article\r\n" : kind == Kind::Head ? "> head\r\n" : "> body\r\n";
    out_ += code + num + " <" + id + what;
    if (kind != Kind::Body) out_ += header(a);
    if (kind == Kind::Article) out_ += "\r\n";
    if (kind != Kind::Head) {
        // Cached bodies are keyed by article index and shared through shared_ptr.
        std::shared_ptr<const std::string> body = opt_.cacheBodies ? ctx_.cachedBody(index) : nullptr;
        if (!body) {
            // raw_ is reused between requests, and readData resizes it to the article's length.
            if (!store.readData(a, raw_)) return reply("403 Cannot read the article data");
            auto encoded = std::make_shared<std::string>();
            YencEncoder::appendBody(store.files()[a.file], a, raw_, opt_.lineLength, *encoded);
            if (opt_.cacheBodies) ctx_.keepBody(index, encoded);
            body = std::move(encoded);
        }
        out_ += *body;
    }
    // The terminating dot follows every response, including a HEAD, whose header ends without a
    // blank line.
    out_ += ".\r\n";
    // The whole response waits out the latency once, then goes out in a single send.
    waitLatency();
    if (!send(out_)) return false;
    // Only bodies sent in full count toward the article limits; HEAD never does.
    if (kind != Kind::Head) ++articlesSent_;
    return true;
}

}  // namespace vexlo::nserv
