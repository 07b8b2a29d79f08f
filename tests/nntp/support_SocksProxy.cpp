#include "SocksProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vexlo::test {

// Returns a connected socket, or -1 after closing the one that failed; the caller closes a
// returned socket.
static int connectLoopback(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

static void relay(int a, int b) {
    char buf[16384];
    for (;;) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // Five seconds without traffic either way, or a poll error, ends the relay.
        if (::poll(p, 2, 5000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            // Bytes from the client side a go to b and the other way round; a short send ends the
            // relay.
            if (::send(i == 0 ? b : a, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) return;
        }
    }
}

ScriptServer::Script socksProxy(SocksSeen& seen, ProxyRules rules) {
    // seen is captured by reference, so it must outlive the server running this script; rules is
    // copied.
    return [&seen, rules](ScriptConn& c) {
        std::string b;
        if (!c.readBytes(b, 1)) return;
        // A test that locks seen.m waits until the request has been parsed; the lock is released
        // before the reply and relay.
        std::unique_lock<std::mutex> lock(seen.m);
        seen.version = b[0];
        int targetPort = 0;
        if (b[0] == 4) {
            std::string head;
            // After the version come the command, the port (2 bytes, big-endian, so 0x00 0x77 is
            // 119) and a 4-byte IPv4 address, then a zero-terminated user id.
            if (!c.readBytes(head, 7)) return;
            targetPort = (static_cast<unsigned char>(head[1]) << 8) | static_cast<unsigned char>(head[2]);
            char ip[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, head.data() + 3, ip, sizeof ip);
            std::string ch;
            while (c.readBytes(ch, 1) && ch[0] != '\0') seen.user += ch;
            seen.host = ip;
            // An address 0.0.0.x with x not zero marks SOCKS 4a: a zero-terminated host name
            // follows the user id and replaces the dotted address.
            if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) {
                seen.host.clear();
                while (c.readBytes(ch, 1) && ch[0] != '\0') seen.host += ch;
            }
        } else {
            std::string n, methods;
            c.readBytes(n, 1);
            c.readBytes(methods, static_cast<unsigned char>(n[0]));
            seen.methods = methods;
            // Method 2 is user/password; a proxy that requires login answers 0xFF, no acceptable
            // method, when the client does not offer it.
            const bool offersAuth = methods.find('\x02') != std::string::npos;
            if (rules.requireAuth && !offersAuth) {
                c.send(std::string("\x05\xFF", 2));
                return;
            }
            if (rules.requireAuth) {
                c.send(std::string("\x05\x02", 2));
                std::string v, len, user, plen, pass;
                c.readBytes(v, 1);
                c.readBytes(len, 1);
                c.readBytes(user, static_cast<unsigned char>(len[0]));
                c.readBytes(plen, 1);
                c.readBytes(pass, static_cast<unsigned char>(plen[0]));
                seen.user = user;
                seen.password = pass;
                const bool ok = user == rules.user && pass == rules.password;
                // Sub-negotiation reply: version 1, then status 0 on a match or 1 otherwise; a
                // mismatch ends the connection.
                c.send(std::string(ok ? "\x01\x00" : "\x01\x01", 2));
                if (!ok) return;
            } else {
                c.send(std::string("\x05\x00", 2));
            }
            std::string head;
            c.readBytes(head, 4);
            // Address type 1 is four IPv4 bytes and type 3 is a name with a one-byte length in
            // front.
            if (head[3] == 1) {
                std::string ip4;
                c.readBytes(ip4, 4);
                char ip[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, ip4.data(), ip, sizeof ip);
                seen.host = ip;
            } else if (head[3] == 3) {
                std::string len;
                c.readBytes(len, 1);
                c.readBytes(seen.host, static_cast<unsigned char>(len[0]));
            }
            std::string port;
            c.readBytes(port, 2);
            targetPort = (static_cast<unsigned char>(port[0]) << 8) | static_cast<unsigned char>(port[1]);
        }
        seen.port = targetPort;
        lock.unlock();
        // A nonzero connectReply refuses the request without trying the loopback connect.
        const bool allowed = rules.connectReply == 0;
        const int up = allowed ? connectLoopback(targetPort) : -1;
        if (seen.version == 4) {
            // SOCKS 4 reply: a zero byte, 0x5A granted or 0x5B rejected, then six zero bytes for
            // port and address.
            c.send(std::string(up >= 0 ? "\x00\x5A" : "\x00\x5B", 2) + std::string(6, '\0'));
        } else {
            std::string reply("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x00", 10);
            reply[1] = static_cast<char>(up >= 0 ? 0 : (rules.connectReply ? rules.connectReply : 5));
            c.send(reply);
        }
        if (up < 0) return;
        relay(c.fd(), up);
        ::close(up);
    };
}

}  // namespace vexlo::test
