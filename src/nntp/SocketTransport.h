#pragma once
// The byte stream under TNntpCli: TCP (IPv4 and IPv6), an optional SOCKS
// tunnel, an optional TLS channel (OpenSSL, system trust store, host-name
// check, SNI). All waits are blocking under poll() and end at once when
// interrupt() is called from any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "nntp/SocksSettings.h"

struct addrinfo;
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vexlo {

class SocketTransport {
public:
    SocketTransport();
    ~SocketTransport();
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    // Resolves and connects (through the proxy when socks.Server is set).
    // onResolved runs once the target address is known. 0 or an error code.
    std::uint16_t connect(const std::string& host, const std::string& port, const TSocksSettings& socks,
                          const std::function<void()>& onResolved);
    // Runs the TLS handshake and checks the certificate against the system
    // store (plus caFile) and `host`. Ends early when `failed` becomes true.
    std::uint16_t startTls(const std::string& host, const std::string& caFile, const std::atomic<bool>& failed);

    // Sends every byte (through TLS when on). 0 or an error code.
    std::uint16_t send(const char* data, std::size_t n);
    // Waits for data and reads what is there (up to cap). >0: bytes read;
    // 0: connection ended, `err` tells why (0 for an orderly close).
    std::size_t receive(char* buf, std::size_t cap, std::uint16_t& err);
    // Sleeps up to ms milliseconds; false when interrupted. A nudge ends it early.
    bool sleep(int ms);
    // Thread-safe: ends the current (or next) sleep early without closing anything.
    void nudge();

    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Thread-safe: shuts the socket down and wakes every wait.
    void interrupt();
    void clearInterrupt();
    bool interrupted() const { return interrupted_.load(); }
    // Why the last connect, handshake, send or receive failed.
    const std::string& errorText() const { return errorText_; }

    // Plain (pre-TLS) exchanges used by the SOCKS negotiation.
    std::uint16_t sendRaw(const char* data, std::size_t n);
    std::uint16_t receiveExact(char* buf, std::size_t n);

private:
    // 1 ready, 0 timed out, -1 interrupted.
    int waitFor(short events, int timeoutMs);
    std::uint16_t connectTo(const std::string& host, int port, const std::function<void()>& onResolved);
    // getaddrinfo on a helper thread; kLookupAborted when interrupted first.
    static constexpr int kLookupAborted = 1 << 20;
    int lookup(const std::string& host, int port, addrinfo*& out);
    std::uint16_t fail(std::uint16_t code, std::string text);

    int fd_ = -1;
    int wakeFd_ = -1;
    int nudgeFd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::mutex fdMutex_;
    std::atomic<bool> interrupted_{false};
    std::string errorText_;
};

// Port text ("119", "nntp", "nntps") to a number; 0 when unknown.
int resolvePort(const std::string& port);

}  // namespace vexlo
