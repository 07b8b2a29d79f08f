// The NNTP client's reply handling end to end: a loopback server greets, reads
// the BODY command and answers with the input, then closes. The client's
// result (error code, and the dot-unstuffed body on success) must match a plain
// reading of the reply: status line, data lines up to ".", line length limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "nntp/NntpClient.h"
#include "nntp/StatusLine.h"

using namespace vexlo;

namespace {

// Made once per process and kept in statics, so every run reuses one socket; port 0 in the zeroed
// address lets the system pick one, read back with getsockname.
int listener(int& port) {
    static int fd = -1, boundPort = 0;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            fuzz::checkFailed("listen", __FILE__, __LINE__, "no loopback listener");
        boundPort = ntohs(a.sin_port);
    }
    port = boundPort;
    return fd;
}

void sendAll(int fd, std::string_view s) {
    while (!s.empty()) {
        // MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE; on error or close the rest is
        // dropped.
        const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One connection: greeting, one command line, the reply, then close once the client has gone.
void serve(int lfd, std::string reply) {
    pollfd p{lfd, POLLIN, 0};
    // Waits at most ten seconds; if no client comes, the thread just returns.
    if (::poll(&p, 1, 10000) != 1) return;
    const int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    sendAll(c, "200 fuzz server ready\r\n");
    std::string got;
    char buf[512];
    // Reads until the command line's CR LF has arrived, so the reply is not sent before the
    // command.
    while (got.find("\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    // After the reply only the write side is shut, giving the client end of stream, and the socket
    // is drained until the client disconnects.
    sendAll(c, reply);
    ::shutdown(c, SHUT_WR);
    while (::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
}

// Codes after which the reference reading expects data lines.
bool multiLineOk(std::int64_t code) {
    return code == 100 || code == 215 || (code >= 220 && code <= 224) || code == 231;
}

struct Expected {
    std::uint16_t err = 0;
    std::string body;
};

// Reference result: e.g. with limit 16, a 17-byte first line gives NntpErrLineTooLong; "500 x"
// gives 500; "223 ok" ends at once with an empty body.
Expected expected(std::string_view reply, std::size_t limit) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    for (std::size_t at; (at = reply.find("\r\n", begin)) != std::string_view::npos; begin = at + 2)
        lines.push_back(reply.substr(begin, at - begin));
    const std::size_t tail = reply.size() - begin;
    Expected e;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = lines[i];
        if (l.size() > limit) return {NntpErrLineTooLong, {}};
        if (i == 0) {
            std::size_t pos = 0;
            const std::int64_t code = parseStatusNumber(l, pos);
            // Codes outside 100..599 become NntpErrBadReply.
            if (!multiLineOk(code))
                return {static_cast<std::uint16_t>(code >= 100 && code <= 599 ? code : NntpErrBadReply), {}};
            if (code == 223) return e;
            continue;
        }
        if (l == ".") return e;
        // A leading ".." loses one dot and each kept line gets its CR LF back.
        e.body.append(l.substr(l.substr(0, 2) == ".." ? 1 : 0)).append("\r\n");
    }
    // With no "." line, an unterminated tail longer than the limit counts as a too-long line,
    // anything else as an early close.
    return {tail > limit ? NntpErrLineTooLong : NntpErrConnectionClosed, {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The limit runs from 16 to 2056 in steps of 8; first byte 3 gives 40.
    const int limit = 16 + data[0] * 8;
    const std::string reply(fuzz::asText(data + 1, size - 1));
    int port = 0;
    const int lfd = listener(port);
    std::thread server(serve, lfd, reply);
    // The prefix shows whether the client appends to the buffer or replaces it.
    std::string body = "kept:";
    std::uint16_t err = 0;
    {
        // The client lives only in this scope, so it is destroyed before the server thread is
        // joined.
        TNntpCli cli;
        cli.SetHost("127.0.0.1");
        cli.SetPort(std::to_string(port));
        cli.Connect();
        FUZZ_CHECK(cli.WaitDone() == 0, "connect: " + cli.ErrorText());
        cli.SetLineLimit(limit);
        cli.BodyByID("a@b", &body);
        err = cli.WaitDone();
    }
    server.join();
    fuzz::drainLog();

    const Expected e = expected(reply, static_cast<std::size_t>(limit));
    FUZZ_CHECK(err == e.err, "error " + std::to_string(err) + ", expected " + std::to_string(e.err));
    FUZZ_CHECK(body.compare(0, 5, "kept:") == 0, "the body buffer lost what it held");
    // The body is compared only when no error is expected.
    if (e.err == 0) FUZZ_CHECK(body.substr(5) == e.body, "body differs:\n" + body.substr(5) + "\nexpected:\n" + e.body);
    return 0;
}
