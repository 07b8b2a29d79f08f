/*
 * Carries the NNTP client's bytes over a non-blocking TCP socket, optionally through a SOCKS proxy
 * and OpenSSL TLS. connect checks the port, looks the host up on a detached thread, tries each
 * address in turn and hands a proxy connection to negotiateSocks; startTls then wraps the
 * connected socket. send, receive, sendRaw and receiveExact loop over partial transfers and block
 * in waitFor, which polls the socket together with an eventfd, so interrupt() from another thread
 * can end any wait. Failures return an error code and leave a readable reason in errorText_
 * through fail.
 */
#include "nntp/SocketTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "nntp/NntpClient.h"
#include "nntp/SocksNegotiation.h"

namespace vexlo {

namespace {

// Offsets errno by NntpSocketErrorBase so a socket error never equals an NNTP status code.
std::uint16_t socketError(int e) { return static_cast<std::uint16_t>(NntpSocketErrorBase + e); }

// Drains the whole OpenSSL error queue into one "; "-separated string, which also leaves the queue
// empty for the next call.
std::string sslErrorText() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

// Returns 0 for anything unusable. A decimal port must be 1..65535 with at most five digits: "563"
// gives 563, while "70000" and "123456" give 0. Any other string is looked up in the system
// service database, with nntp = 119 and nntps = 563 used when the database lacks them.
int resolvePort(const std::string& port) {
    if (port.empty()) return 0;
    bool digits = true;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        const long v = port.size() <= 5 ? std::strtol(port.c_str(), nullptr, 10) : 0;
        return v > 0 && v < 65536 ? static_cast<int>(v) : 0;
    }
    if (servent* s = getservbyname(port.c_str(), "tcp")) return ntohs(static_cast<std::uint16_t>(s->s_port));
    if (port == "nntp") return 119;
    if (port == "nntps") return 563;
    return 0;
}

SocketTransport::SocketTransport() {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a peer that went away
    // must give EPIPE, not end the process.
    static std::once_flag sigpipe;
    // Runs once per process and replaces only the default disposition, so a SIGPIPE handler the
    // program installed is kept.
    std::call_once(sigpipe, [] {
        struct sigaction old {};
        if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    });
    // wakeFd_ is signalled by interrupt() and nudgeFd_ by nudge(). Both are non-blocking, so
    // draining them stops once the counter is zero.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    nudgeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SocketTransport::~SocketTransport() {
    close();
    if (ctx_) SSL_CTX_free(ctx_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (nudgeFd_ >= 0) ::close(nudgeFd_);
}

// Records the reason and passes the code through, so callers can fail and return in one statement.
std::uint16_t SocketTransport::fail(std::uint16_t code, std::string text) {
    errorText_ = std::move(text);
    return code;
}

// The flag is set before the lock, so every later check sees it. shutdown makes blocked socket
// calls and polls on fd_ return at once. The eventfd write reaches waits that are not on the
// socket, such as lookup and sleep. fd_ is read under fdMutex_ so it cannot be closed in the
// meantime.
void SocketTransport::interrupt() {
    interrupted_.store(true);
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

// Reads the eventfd until it would block, so an earlier interrupt no longer wakes poll.
void SocketTransport::clearInterrupt() {
    interrupted_.store(false);
    std::uint64_t v;
    while (wakeFd_ >= 0 && ::read(wakeFd_, &v, sizeof v) > 0) {
    }
}

// fd_ is reset under fdMutex_, so interrupt() never shuts down a descriptor number that has
// already been closed here.
void SocketTransport::close() {
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(fdMutex_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Returns -1 when interrupted, 1 when the socket is ready, and 0 on timeout or a poll failure
// other than EINTR. Without a socket, only the wake eventfd is polled.
int SocketTransport::waitFor(short events, int timeoutMs) {
    if (interrupted_.load()) return -1;
    pollfd p[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    const int nfds = fd_ >= 0 ? 2 : 1;
    pollfd* set = fd_ >= 0 ? p : p + 1;
    for (;;) {
        const int r = ::poll(set, static_cast<nfds_t>(nfds), timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (interrupted_.load() || p[1].revents) return -1;
        if (r <= 0) return 0;
        return 1;
    }
}

// Waits up to ms milliseconds. nudge() ends the wait early and interrupt() ends it with false.
// Only the nudge counter is drained, so a pending interrupt stays visible to later waits.
bool SocketTransport::sleep(int ms) {
    if (interrupted_.load()) return false;
    pollfd p[2] = {{wakeFd_, POLLIN, 0}, {nudgeFd_, POLLIN, 0}};
    while (::poll(p, 2, ms) < 0 && errno == EINTR) {
    }
    if (p[1].revents) {
        std::uint64_t v;
        while (::read(nudgeFd_, &v, sizeof v) > 0) {
        }
    }
    return !interrupted_.load();
}

void SocketTransport::nudge() {
    const std::uint64_t one = 1;
    if (nudgeFd_ >= 0) (void)!::write(nudgeFd_, &one, sizeof one);
}

namespace {

// A name lookup that runs on its own thread, so that interrupt() need not
// wait for the resolver. The state outlives an abandoned lookup.
struct PendingLookup {
    // Shared by lookup and its thread through a shared_ptr. Whichever drops it last frees an
    // unclaimed address list and the eventfd, even after lookup has returned on an interrupt.
    std::mutex m;
    bool done = false;
    int rc = EAI_FAIL;
    addrinfo* list = nullptr;
    // Signalled by the lookup thread, so poll can wait on it and on wakeFd_ together.
    int eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~PendingLookup() {
        if (list) ::freeaddrinfo(list);
        if (eventFd >= 0) ::close(eventFd);
    }
};

}  // namespace

// done is checked under the mutex before every poll, so a result posted before the first poll is
// still seen, and a finished lookup takes precedence over an interrupt. On completion the list
// moves to out and is cleared from the state, so the caller owns it. On an interrupt the thread
// keeps running unattended and kLookupAborted is returned.
int SocketTransport::lookup(const std::string& host, int port, addrinfo*& out) {
    auto st = std::make_shared<PendingLookup>();
    if (st->eventFd < 0) return EAI_SYSTEM;
    // host and the service string are captured by value because the thread can outlive this call.
    std::thread([st, host, service = std::to_string(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        std::lock_guard<std::mutex> lock(st->m);
        st->rc = rc;
        st->list = list;
        st->done = true;
        const std::uint64_t one = 1;
        (void)!::write(st->eventFd, &one, sizeof one);
    }).detach();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(st->m);
            if (st->done) {
                out = st->list;
                st->list = nullptr;
                return st->rc;
            }
        }
        if (interrupted_.load()) return kLookupAborted;
        pollfd p[2] = {{st->eventFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return EAI_SYSTEM;
    }
}

// onResolved runs once, after a successful lookup. Each address is then tried in order with a
// non-blocking connect, and the first to succeed stays in fd_ and returns 0. err starts at
// ECONNREFUSED and each failed address overwrites it, so the last failure is returned.
std::uint16_t SocketTransport::connectTo(const std::string& host, int port, const std::function<void()>& onResolved) {
    addrinfo* list = nullptr;
    const int rc = lookup(host, port, list);
    if (rc == kLookupAborted) return fail(NntpErrAborted, "connection aborted");
    if (rc != 0 || !list) {
        if (list) ::freeaddrinfo(list);
        return fail(NntpErrHostNotFound, "cannot resolve " + host + ": " + gai_strerror(rc));
    }
    if (onResolved) onResolved();
    std::uint16_t err = socketError(ECONNREFUSED);
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = fail(socketError(errno), std::string("socket: ") + std::strerror(errno));
            continue;
        }
        {
            // Publishing fd_ before connecting lets interrupt() shut down a connect that is still
            // in progress.
            std::lock_guard<std::mutex> lock(fdMutex_);
            fd_ = fd;
        }
        // An interrupt that arrived before fd_ was set did not shut this socket down, and an
        // immediate connect would never reach waitFor, so the flag is checked here.
        if (interrupted_.load()) {
            close();
            ::freeaddrinfo(list);
            return fail(NntpErrAborted, "connection aborted");
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int soErr = 0;
        // A non-blocking connect normally reports EINPROGRESS. Completion is signalled by
        // writability and the outcome is read from SO_ERROR.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            soErr = errno;
            if (soErr == EINPROGRESS) {
                const int w = waitFor(POLLOUT, -1);
                if (w < 0) {
                    close();
                    ::freeaddrinfo(list);
                    return fail(NntpErrAborted, "connection aborted");
                }
                socklen_t len = sizeof soErr;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
            }
        }
        if (soErr == 0) {
            ::freeaddrinfo(list);
            // Clears a failure text left by an earlier address that was tried.
            errorText_.clear();
            return 0;
        }
        err = fail(socketError(soErr), "connect to " + host + ": " + std::strerror(soErr));
        close();
    }
    ::freeaddrinfo(list);
    return err;
}

// The port is checked before any lookup. With a proxy, the lookup and TCP connection go to the
// proxy, and the destination host and port are passed to negotiateSocks as given.
std::uint16_t SocketTransport::connect(const std::string& host, const std::string& port, const TSocksSettings& socks,
                                       const std::function<void()>& onResolved) {
    close();
    errorText_.clear();
    const int target = resolvePort(port);
    // An unusable port is reported with the host-not-found code.
    if (target == 0) return fail(NntpErrHostNotFound, "unknown port \"" + port + "\"");
    if (socks.Server.empty()) return connectTo(host, target, onResolved);

    const int proxyPort = resolvePort(socks.Port);
    if (proxyPort == 0) return fail(NntpErrSocks, "unknown SOCKS port \"" + socks.Port + "\"");
    std::uint16_t err = connectTo(socks.Server, proxyPort, onResolved);
    if (err) return err;
    std::string text;
    err = negotiateSocks(*this, socks, host, target, text);
    // A failed negotiation closes the proxy socket and keeps negotiateSocks' text as the reason.
    if (err) {
        close();
        return fail(err, text);
    }
    return 0;
}

// The context is built on first use and reused afterwards. It requires TLS 1.2 or later and
// verifies the peer against the system store, plus caFile when one is given. Cancellation through
// failed is checked before each handshake step.
std::uint16_t SocketTransport::startTls(const std::string& host, const std::string& caFile,
                                        const std::atomic<bool>& failed) {
    ERR_clear_error();
    if (!ctx_) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_) return fail(NntpErrTls, "TLS: " + sslErrorText());
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx_);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        if (!caFile.empty() && SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr) != 1)
            return fail(NntpErrTls, "TLS: cannot load " + caFile + ": " + sslErrorText());
    }
    ssl_ = SSL_new(ctx_);
    if (!ssl_) return fail(NntpErrTls, "TLS: " + sslErrorText());
    SSL_set_fd(ssl_, fd_);
    // An IP literal is matched against the certificate's IP entries. A name is sent as SNI and
    // checked against the certificate's host names.
    if (isIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
    }
    for (;;) {
        if (failed.load()) return fail(NntpErrTls, "TLS handshake cancelled");
        const int r = SSL_connect(ssl_);
        if (r == 1) return 0;
        const int e = SSL_get_error(ssl_, r);
        // On the non-blocking socket the handshake asks to wait for reading or writing, then is
        // retried. An interrupt ends it.
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1) < 0)
                return fail(NntpErrTls, "TLS handshake aborted");
            continue;
        }
        std::string text = "TLS handshake with " + host + " failed";
        // The reason combines the certificate verification result with the drained OpenSSL error
        // queue.
        const long v = SSL_get_verify_result(ssl_);
        if (v != X509_V_OK) text += std::string(": certificate: ") + X509_verify_cert_error_string(v);
        const std::string detail = sslErrorText();
        if (!detail.empty()) text += " (" + detail + ")";
        return fail(NntpErrTls, text);
    }
}

// Writes all n bytes to the plain socket, bypassing TLS. MSG_NOSIGNAL turns a vanished peer into
// EPIPE, and EAGAIN waits for writability.
std::uint16_t SocketTransport::sendRaw(const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLOUT, -1) < 0) return fail(NntpErrAborted, "connection aborted");
            continue;
        }
        return fail(socketError(errno), std::string("send: ") + std::strerror(errno));
    }
    return 0;
}

// Unlike receive, it never returns short: it reads exactly n plain bytes, and a peer close before
// then gives NntpErrConnectionClosed.
std::uint16_t SocketTransport::receiveExact(char* buf, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd_, buf, n, 0);
        if (r > 0) {
            buf += r;
            n -= static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0) return fail(NntpErrConnectionClosed, "connection closed by the peer");
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitFor(POLLIN, -1) < 0) return fail(NntpErrAborted, "connection aborted");
            continue;
        }
        return fail(socketError(errno), std::string("recv: ") + std::strerror(errno));
    }
    return 0;
}

std::uint16_t SocketTransport::send(const char* data, std::size_t n) {
    if (fd_ < 0) return fail(NntpErrConnectionClosed, "not connected");
    if (interrupted_.load()) return fail(NntpErrAborted, "connection aborted");
    // With TLS, SSL_write may need to read as well as write, which is why WANT_READ waits for
    // input.
    if (!ssl_) return sendRaw(data, n);
    while (n > 0) {
        ERR_clear_error();
        const int w = SSL_write(ssl_, data, static_cast<int>(n));
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        const int e = SSL_get_error(ssl_, w);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1) < 0)
                return fail(NntpErrAborted, "connection aborted");
            continue;
        }
        // A system-call failure with errno set is reported as that socket error. Any other TLS
        // failure is reported as a closed connection.
        return fail(e == SSL_ERROR_SYSCALL && errno ? socketError(errno) : NntpErrConnectionClosed,
                    "TLS send failed " + sslErrorText());
    }
    return 0;
}

// Returns the bytes read. A return of 0 with err 0 means the peer ended the stream, and 0 with err
// set means failure or interrupt.
std::size_t SocketTransport::receive(char* buf, std::size_t cap, std::uint16_t& err) {
    err = 0;
    if (fd_ < 0) {
        err = fail(NntpErrConnectionClosed, "not connected");
        return 0;
    }
    for (;;) {
        if (interrupted_.load()) {
            err = fail(NntpErrAborted, "connection aborted");
            return 0;
        }
        if (ssl_) {
            ERR_clear_error();
            // SSL_read takes an int, so each request is capped at 0x40000000 bytes.
            const int r = SSL_read(ssl_, buf, static_cast<int>(cap > 0x40000000 ? 0x40000000 : cap));
            if (r > 0) {
                std::size_t got = static_cast<std::size_t>(r);
                // Take whatever else is already decrypted or readable without waiting.
                while (got < cap) {
                    const int more = SSL_read(ssl_, buf + got, static_cast<int>(cap - got > 0x40000000 ? 0x40000000 : cap - got));
                    if (more <= 0) {
                        ERR_clear_error();
                        break;
                    }
                    got += static_cast<std::size_t>(more);
                }
                return got;
            }
            const int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                if (waitFor(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1) < 0) {
                    err = fail(NntpErrAborted, "connection aborted");
                    return 0;
                }
                continue;
            }
            // A clean TLS closure and a bare EOF without close_notify are both reported as end of
            // stream with no error.
            if (e == SSL_ERROR_ZERO_RETURN) return 0;
            if (e == SSL_ERROR_SYSCALL && errno == 0) return 0;  // EOF without close_notify
            err = fail(e == SSL_ERROR_SYSCALL ? socketError(errno) : NntpErrConnectionClosed,
                       "TLS receive failed " + sslErrorText());
            return 0;
        }
        const ssize_t r = ::recv(fd_, buf, cap, 0);
        if (r > 0) return static_cast<std::size_t>(r);
        if (r == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitFor(POLLIN, -1) < 0) {
                err = fail(NntpErrAborted, "connection aborted");
                return 0;
            }
            continue;
        }
        err = fail(socketError(errno), std::string("recv: ") + std::strerror(errno));
        return 0;
    }
}

}  // namespace vexlo
