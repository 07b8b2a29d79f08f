/*
 * Fetches article bodies over one NNTP connection with pipelining and counts the replies without
 * keeping their data. fetchAll connects, checks the greeting, and keeps up to depth BODY commands
 * outstanding, taking ids from a counter shared with other connections. Each received chunk goes
 * to a ReplyScanner, whose return value says how many replies finished, so the in-flight count can
 * drop by that much. The scanner keeps its state across chunks, so a status line, a line head or
 * the terminating dot may be split anywhere.
 */
#include "SinkConnection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sink {

// Returns the number of replies that finished in this chunk. A status from 220 to 222 opens a
// block, which counts in bodies_ once its terminating line arrives; any other status counts in
// others_ at once.
int ReplyScanner::feed(const char* p, std::size_t n) {
    int ended = 0;
    const char* end = p + n;
    while (p < end) {
        if (!inBody_) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            status_.append(p, nl ? nl + 1 - p : end - p);
            if (!nl) return ended;
            p = nl + 1;
            // 220, 221 and 222 carry a multi-line block (some servers answer BODY with 220).
            if (status_.size() >= 3 && status_[0] == '2' && status_[1] == '2' && status_[2] >= '0' && status_[2] <= '2') {
                inBody_ = true;
                lineStart_ = true;
                headLen_ = 0;
            } else {
                ++others_;
                ++ended;
            }
            status_.clear();
            continue;
        }
        if (lineStart_) {
            // Gather up to three bytes of the line to tell ".\r\n" from the rest.
            while (p < end && headLen_ < 3) {
                head_[headLen_++] = *p;
                if (*p++ == '\n') break;
            }
            if (headLen_ == 3 && head_[0] == '.' && head_[1] == '\r' && head_[2] == '\n') {
                inBody_ = false;
                ++bodies_;
                ++ended;
                continue;
            }
            // A line shorter than three bytes, such as a bare CRLF, ends inside head_, and the
            // next line starts right after it.
            if (head_[headLen_ - 1] == '\n') {
                headLen_ = 0;  // a short line: the next one starts here
                continue;
            }
            // The chunk ended partway through a line head; the bytes kept in head_ are completed
            // by the next call.
            if (headLen_ < 3) return ended;
            lineStart_ = false;
            headLen_ = 0;
        }
        // Past the head, the rest of the line is skipped up to its newline, possibly across
        // several chunks.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) return ended;
        p = nl + 1;
        lineStart_ = true;
    }
    return ended;
}

namespace {

int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        throw std::runtime_error("cannot resolve " + host);
    int fd = -1;
    // Tries each resolved address in turn and keeps the first one that connects.
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Loops until the whole string is sent and retries on EINTR. MSG_NOSIGNAL makes a closed peer give
// an error instead of SIGPIPE.
void sendAll(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        const ssize_t w = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        off += static_cast<std::size_t>(w);
    }
}

// Closes the socket when fetchAll returns or throws.
struct Fd {
    int fd;
    ~Fd() { close(fd); }
};

}  // namespace

SinkTotals fetchAll(const std::string& host, int port, const std::vector<std::string>& ids,
                    std::atomic<std::size_t>& next, int depth) {
    Fd conn{connectTo(host, port)};
    std::vector<char> buf(1 << 18);
    // Greeting: one line.
    std::string greeting;
    while (greeting.find('\n') == std::string::npos) {
        const ssize_t r = recv(conn.fd, buf.data(), buf.size(), 0);
        if (r <= 0) throw std::runtime_error("no greeting");
        greeting.append(buf.data(), static_cast<std::size_t>(r));
    }
    // Any greeting that does not start with '2', such as a refusing server's 502, throws with the
    // greeting text.
    if (greeting[0] != '2') throw std::runtime_error("server refused: " + greeting);

    SinkTotals totals;
    ReplyScanner scanner;
    int inFlight = 0;
    bool drained = false;
    while (true) {
        std::string requests;
        while (!drained && inFlight < depth) {
            // fetch_add gives each id to exactly one connection. Once the counter is past the end,
            // this connection stops asking and only drains the replies it still has outstanding.
            const std::size_t i = next.fetch_add(1);
            if (i >= ids.size()) {
                drained = true;
                break;
            }
            requests += "BODY <" + ids[i] + ">\r\n";
            ++inFlight;
        }
        if (!requests.empty()) sendAll(conn.fd, requests);
        if (inFlight == 0) break;
        const ssize_t r = recv(conn.fd, buf.data(), buf.size(), 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw std::runtime_error("connection closed with replies outstanding");
        // The byte total counts everything received, status lines and headers included.
        totals.bytes += static_cast<std::uint64_t>(r);
        inFlight -= scanner.feed(buf.data(), static_cast<std::size_t>(r));
    }
    sendAll(conn.fd, "QUIT\r\n");
    totals.articles = scanner.bodies();
    totals.missing = scanner.others();
    return totals;
}

}  // namespace sink
