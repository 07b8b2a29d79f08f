#pragma once
// A loopback TCP server for client tests: each accepted connection runs a
// script (a function) on its own thread. Optional TLS with a given
// certificate and key.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace vexlo::test {

class ScriptConn {
public:
    ScriptConn(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    ~ScriptConn();
    // Sends bytes as they are (each call is one write, one TLS record).
    bool send(const std::string& data);
    // Reads one line without CR LF; false at end of stream.
    bool readLine(std::string& line);
    // Reads exactly n bytes; false at end of stream.
    bool readBytes(std::string& out, std::size_t n);
    void close();
    int fd() const { return fd_; }

private:
    bool fill();
    int fd_;
    SSL* ssl_;
    std::string buf_;
};

class ScriptServer {
public:
    using Script = std::function<void(ScriptConn&)>;
    // certFile/keyFile empty: plain TCP.
    explicit ScriptServer(Script script, const std::string& certFile = {}, const std::string& keyFile = {},
                          bool ipv6 = false);
    ~ScriptServer();
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    void run();
    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> conns_;
};

// A self-signed certificate made with the openssl command: for "localhost" and
// 127.0.0.1, or for `name` alone.
struct TestCert {
    std::string cert, key;
};
TestCert makeSelfSignedCert(const std::filesystem::path& dir, const std::string& name = "localhost");

}  // namespace vexlo::test
