#include "ScriptServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/TestSupport.h"

namespace vexlo::test {

ScriptConn::~ScriptConn() { close(); }

void ScriptConn::close() {
    if (ssl_) {
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

bool ScriptConn::send(const std::string& data) {
    if (fd_ < 0) return false;
    // With TLS the whole buffer goes in one SSL_write; anything but a full write returns false.
    if (ssl_) return SSL_write(ssl_, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
    std::size_t off = 0;
    while (off < data.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        const ssize_t w = ::send(fd_, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (w <= 0) return false;
        off += static_cast<std::size_t>(w);
    }
    return true;
}

bool ScriptConn::fill() {
    if (fd_ < 0) return false;
    char tmp[16384];
    // Reads up to 16 KiB of whatever has arrived; zero or a negative result (end of stream or
    // error) ends reading.
    const int n = ssl_ ? SSL_read(ssl_, tmp, sizeof tmp) : static_cast<int>(::recv(fd_, tmp, sizeof tmp, 0));
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
}

bool ScriptConn::readLine(std::string& line) {
    for (;;) {
        const auto p = buf_.find("\r\n");
        if (p != std::string::npos) {
            line = buf_.substr(0, p);
            // Removes the line and its CR LF, so the bytes after it stay buffered for the next
            // read.
            buf_.erase(0, p + 2);
            return true;
        }
        if (!fill()) return false;
    }
}

bool ScriptConn::readBytes(std::string& out, std::size_t n) {
    while (buf_.size() < n)
        if (!fill()) return false;
    out = buf_.substr(0, n);
    buf_.erase(0, n);
    return true;
}

ScriptServer::ScriptServer(Script script, const std::string& certFile, const std::string& keyFile, bool ipv6)
    : script_(std::move(script)) {
    if (!certFile.empty()) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(ctx_, certFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load test certificate");
    }
    listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed address keeps port 0, so the kernel picks a free port, read back with getsockname
    // below.
    sockaddr_storage st{};
    // len is set to the family's address size and then reused as the in/out length for
    // getsockname.
    socklen_t len;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&st);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&st);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&st), len) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&st), &len);
    port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&st)->sin6_port)
                 : ntohs(reinterpret_cast<sockaddr_in*>(&st)->sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptServer::~ScriptServer() {
    // stop_ ends run()'s loop within one 100 ms poll; the listening socket is shut down before the
    // join.
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    // Only the run thread adds to conns_, so it is read only after that thread has been joined.
    for (auto& t : conns_)
        if (t.joinable()) t.join();
    ::close(listenFd_);
    if (ctx_) SSL_CTX_free(ctx_);
}

void ScriptServer::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 100 ms timeout lets the loop check stop_ even when no client connects.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        conns_.emplace_back([this, fd] {
            SSL* ssl = nullptr;
            if (ctx_) {
                ssl = SSL_new(ctx_);
                SSL_set_fd(ssl, fd);
                // A failed handshake closes the connection before the script runs; accepted_ has
                // already counted it.
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::close(fd);
                    return;
                }
            }
            // conn owns fd and ssl from here and closes them when the script returns.
            ScriptConn conn(fd, ssl);
            script_(conn);
        });
    }
}

TestCert makeSelfSignedCert(const std::filesystem::path& dir, const std::string& name) {
    TestCert c{(dir / (name + "-cert.pem")).string(), (dir / (name + "-key.pem")).string()};
    const std::string san = name == "localhost" ? "DNS:localhost,IP:127.0.0.1" : "DNS:" + name;
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name +
                            " -addext subjectAltName=" + san + " -keyout '" + c.key + "' -out '" + c.cert +
                            "' >/dev/null 2>&1";
    if (runCommand(cmd) != 0) throw std::runtime_error("openssl could not make a test certificate");
    return c;
}

}  // namespace vexlo::test
