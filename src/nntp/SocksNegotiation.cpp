/*
 * Builds and reads the SOCKS handshakes over a transport already connected to the proxy, using
 * only its plain sendRaw and receiveExact. negotiateSocks picks socks4 or socks5 from the Level
 * text. Each one assembles its request bytes, sends them, reads a fixed-size reply and turns a
 * refusal into NntpErrSocks, NntpErrSocksAuth or NntpErrHostNotFound. errorText is filled on every
 * failure, taking the transport's own text for I/O errors. On success the transport carries the
 * target's stream from its next byte.
 */
#include "nntp/SocksNegotiation.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "nntp/NntpClient.h"
#include "nntp/SocketTransport.h"

namespace vexlo {

namespace {

// Plain SOCKS 4 can only carry an IPv4 address, so a name is resolved locally here. 4a (v4a) sends
// the name itself instead, and an IPv4 literal is sent as an address under both.
std::uint16_t socks4(SocketTransport& t, const TSocksSettings& socks, const std::string& host, int port, bool v4a,
                     std::string& errorText) {
    in_addr addr{};
    const bool literal = inet_pton(AF_INET, host.c_str(), &addr) == 1;
    if (!literal && !v4a) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) {
            errorText = "SOCKS 4: cannot resolve " + host + " to an IPv4 address";
            return NntpErrHostNotFound;
        }
        // Only the first IPv4 result is used.
        addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
        freeaddrinfo(list);
    }
    std::string req;
    // Version 4 and command 1 (connect), then the port in network byte order: 119 gives 0x00 0x77.
    req += char(4);
    req += char(1);
    req += char((port >> 8) & 0xFF);
    req += char(port & 0xFF);
    if (literal || !v4a) {
        req.append(reinterpret_cast<const char*>(&addr), 4);
    } else {
        req.append("\0\0\0\1", 4);  // 0.0.0.x: the proxy resolves the name
    }
    // The user id field is empty unless Authentication is on, and it always ends in a zero byte.
    req += socks.Authentication ? socks.Usercode : std::string();
    req += '\0';
    if (!literal && v4a) {
        req += host;
        req += '\0';
    }
    if (std::uint16_t e = t.sendRaw(req.data(), req.size())) return errorText = t.errorText(), e;
    char reply[8];
    if (std::uint16_t e = t.receiveExact(reply, sizeof reply)) return errorText = "SOCKS 4: " + t.errorText(), e;
    // The reply is always 8 bytes. Only its second byte, the status, is checked, and 90 is the one
    // success value.
    if (static_cast<unsigned char>(reply[1]) != 90) {
        errorText = "SOCKS 4: request rejected (code " + std::to_string(static_cast<unsigned char>(reply[1])) + ")";
        return NntpErrSocks;
    }
    return 0;
}

std::uint16_t socks5(SocketTransport& t, const TSocksSettings& socks, const std::string& host, int port,
                     std::string& errorText) {
    // The greeting is version 5 and the offered methods: 0 (none) alone, or 0 and 2 (user code and
    // password) when Authentication is set.
    const std::string hello = socks.Authentication ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
    if (std::uint16_t e = t.sendRaw(hello.data(), hello.size())) return errorText = t.errorText(), e;
    unsigned char choice[2];
    if (std::uint16_t e = t.receiveExact(reinterpret_cast<char*>(choice), 2))
        return errorText = "SOCKS 5: " + t.errorText(), e;
    if (choice[0] != 5) {
        errorText = "SOCKS 5: not a SOCKS 5 proxy";
        return NntpErrSocks;
    }
    // Method 2 is only run when credentials were offered. Each credential travels behind a
    // one-byte length, hence the 255-byte limit.
    if (choice[1] == 0x02 && socks.Authentication) {
        if (socks.Usercode.size() > 255 || socks.Password.size() > 255) {
            errorText = "SOCKS 5: user code or password longer than 255 bytes";
            return NntpErrSocksAuth;
        }
        std::string auth;
        auth += char(1);
        auth += char(socks.Usercode.size());
        auth += socks.Usercode;
        auth += char(socks.Password.size());
        auth += socks.Password;
        if (std::uint16_t e = t.sendRaw(auth.data(), auth.size())) return errorText = t.errorText(), e;
        unsigned char status[2];
        if (std::uint16_t e = t.receiveExact(reinterpret_cast<char*>(status), 2))
            return errorText = "SOCKS 5: " + t.errorText(), e;
        if (status[1] != 0) {
            errorText = "SOCKS 5: user code or password rejected";
            return NntpErrSocksAuth;
        }
    } else if (choice[1] != 0x00) {
        // Method 0 goes on with no sub-negotiation. Method 2 or 0xFF without credentials is
        // reported as a missing login.
        if (!socks.Authentication && (choice[1] == 0x02 || choice[1] == 0xFF)) {
            errorText = "SOCKS 5: the proxy requires authentication";
            return NntpErrSocksAuth;
        }
        errorText = choice[1] == 0xFF ? "SOCKS 5: no acceptable authentication method"
                                      : "SOCKS 5: unexpected authentication method";
        return NntpErrSocks;
    }

    // The connect request is version 5, command 1 and reserved 0, then the address type: 1 for an
    // IPv4 literal, 4 for an IPv6 literal, or 3 for a name the proxy resolves.
    std::string req("\x05\x01\x00", 3);
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
        req += char(1);
        req.append(reinterpret_cast<const char*>(&a4), 4);
    } else if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) {
        req += char(4);
        req.append(reinterpret_cast<const char*>(&a6), 16);
    } else {
        // The name length must fit one byte, so an empty name or one over 255 bytes fails before
        // anything is sent.
        if (host.empty() || host.size() > 255) {
            errorText = "SOCKS 5: bad host name";
            return NntpErrHostNotFound;
        }
        req += char(3);
        req += char(host.size());
        req += host;
    }
    req += char((port >> 8) & 0xFF);
    req += char(port & 0xFF);
    if (std::uint16_t e = t.sendRaw(req.data(), req.size())) return errorText = t.errorText(), e;
    unsigned char head[4];
    if (std::uint16_t e = t.receiveExact(reinterpret_cast<char*>(head), 4))
        return errorText = "SOCKS 5: " + t.errorText(), e;
    if (head[0] != 5 || head[1] != 0) {
        errorText = "SOCKS 5: connect rejected (code " + std::to_string(head[1]) + ")";
        return NntpErrSocks;
    }
    // The bound address in the reply is read and dropped: 4 or 16 bytes, or a length byte and then
    // that many bytes, plus 2 port bytes. A 255-byte name needs 257 bytes, which fits in skip.
    std::size_t rest = 0;
    if (head[3] == 1) rest = 4;
    else if (head[3] == 4) rest = 16;
    else if (head[3] == 3) {
        unsigned char len;
        if (std::uint16_t e = t.receiveExact(reinterpret_cast<char*>(&len), 1))
            return errorText = "SOCKS 5: " + t.errorText(), e;
        rest = len;
    } else {
        errorText = "SOCKS 5: bad address type in reply";
        return NntpErrSocks;
    }
    char skip[260];
    if (std::uint16_t e = t.receiveExact(skip, rest + 2)) return errorText = "SOCKS 5: " + t.errorText(), e;
    return 0;
}

}  // namespace

std::uint16_t negotiateSocks(SocketTransport& t, const TSocksSettings& socks, const std::string& host, int port,
                             std::string& errorText) {
    // Level is matched exactly. "4a" and "4A" are the only spellings taken for 4a, and any other
    // value fails before a byte is sent.
    if (socks.Level == "4") return socks4(t, socks, host, port, false, errorText);
    if (socks.Level == "4a" || socks.Level == "4A") return socks4(t, socks, host, port, true, errorText);
    if (socks.Level == "5") return socks5(t, socks, host, port, errorText);
    errorText = "unknown SOCKS level \"" + socks.Level + "\"";
    return NntpErrSocks;
}

}  // namespace vexlo
