// vexlo-nlss-mock: answers NL SS requests on a loopback port from a fixture file.
//   --port N (0: any) --port-file FILE --key K --iv HEX --fixture FILE
//   --log FILE        appends every request (CR as line breaks) and each connection's time
//   --behave MODE     normal | gzip | hangup:N (drop the first N requests unanswered) |
//                     silent (never answer) | garbage (a body that is no zlib stream) |
//                     bomb:G (a stream of G gigabytes of zeros) | base64 (the body Base64-encoded) |
//                     truncated (half of the body)
#include <arpa/inet.h>
#include <gcrypt.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "Fixture.h"
#include "MockWire.h"

namespace {

// Set by the SIGTERM/SIGINT handler and read by the accept loop; sig_atomic_t lets the handler
// write it.
volatile sig_atomic_t g_stop = 0;
void onStop(int) { g_stop = 1; }

// Loops over partial sends. MSG_NOSIGNAL makes a closed peer return an error instead of raising
// SIGPIPE.
bool sendAll(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the request's end marker; false when the peer closed first.
bool readRequest(int fd, std::string& wire) {
    char buf[65536];
    // Reads until the buffer ends with the marker, so a marker split across two reads is still
    // found.
    while (wire.size() < 8 || wire.compare(wire.size() - 8, 8, "<SS_EOF>") != 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        wire.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string portFile, key, iv, fixturePath, logPath, behave = "normal";
    int port = 0;
    // Options come in name/value pairs; a trailing name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--port") port = std::stoi(v);
        else if (a == "--port-file") portFile = v;
        else if (a == "--key") key = v;
        else if (a == "--iv") iv = v;
        else if (a == "--fixture") fixturePath = v;
        else if (a == "--log") logPath = v;
        else if (a == "--behave") behave = v;
        else {
            std::fprintf(stderr, "vexlo-nlss-mock: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    nlssmock::Fixture fixture;
    if (!nlssmock::Fixture::load(fixturePath, fixture)) {
        std::fprintf(stderr, "vexlo-nlss-mock: cannot read fixture %s\n", fixturePath.c_str());
        return 2;
    }
    // libgcrypt is initialised once here, before decodeRequest opens any cipher.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    // sa_flags stays 0, so there is no SA_RESTART. A signal interrupts a blocked accept4, which
    // fails, and the loop test then sees g_stop and exits.
    struct sigaction sa{};
    sa.sa_handler = onStop;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Listens on loopback only. Port 0 lets the kernel choose, and getsockname below reads the
    // chosen port back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 16) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("vexlo-nlss-mock: listen");
        return 1;
    }
    if (!portFile.empty()) {
        // The port is written under a temporary name and then renamed, so a reader polling the
        // port file sees either no file or the complete number.
        const std::string tmp = portFile + ".tmp";
        std::ofstream(tmp) << ntohs(addr.sin_port) << "\n";
        std::rename(tmp.c_str(), portFile.c_str());
    }
    std::ofstream log;
    if (!logPath.empty()) log.open(logPath, std::ios::app);
    // Number of requests still to drop; it is 0 for every other mode.
    int hangups = behave.rfind("hangup:", 0) == 0 ? std::stoi(behave.substr(7)) : 0;

    while (!g_stop) {
        const int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Steady-clock milliseconds have an arbitrary origin, so only differences between logged
        // connections mean anything.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
        std::string wire, text, error;
        // Connections that close before a full request are neither logged nor answered.
        if (!readRequest(fd, wire)) {
            ::close(fd);
            continue;
        }
        if (log) log << "connection " << ms << "\n";
        if (!nlssmock::decodeRequest(wire, key, iv, text, error)) {
            if (log) log << "error " << error << "\n----\n" << std::flush;
            ::close(fd);
            continue;
        }
        if (log) {
            std::string shown = text;
            for (char& c : shown)
                if (c == '\r') c = '\n';
            log << shown << "----\n" << std::flush;
        }
        // Dropped after decoding and logging, so the log still shows each unanswered request.
        if (hangups > 0) {
            --hangups;
            ::close(fd);
            continue;
        }
        // Holds the connection open and unanswered until the client closes it. g_stop is only
        // checked between reads.
        if (behave == "silent") {
            char buf[256];
            while (!g_stop && ::recv(fd, buf, sizeof buf, 0) > 0) {}
            ::close(fd);
            continue;
        }
        std::string body;
        if (behave == "garbage") body = "this is no zlib stream at all";
        else if (behave.rfind("bomb:", 0) == 0) body = nlssmock::zeroBomb(std::stoi(behave.substr(5)));
        else if (behave == "base64") body = nlssmock::base64Encode(nlssmock::compressReply(fixture.answer(text), false));
        else if (behave == "truncated") {
            body = nlssmock::compressReply(fixture.answer(text), false);
            body.resize(body.size() / 2);
        } else body = nlssmock::compressReply(fixture.answer(text), behave == "gzip");
        // The end marker follows every body, including the garbage, bomb and truncated ones.
        sendAll(fd, body + "<SS_EOF>");
        ::shutdown(fd, SHUT_WR);
        char buf[256];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {}
        ::close(fd);
    }
    ::close(ls);
    return 0;
}
