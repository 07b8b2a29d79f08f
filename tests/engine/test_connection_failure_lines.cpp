// A worker's failed connection names the address and the port it tried, whatever
// made it fail: nobody listening, a TLS handshake with a plain server, a server
// that closes at once, a server that greets with 502.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineRig.h"

using namespace vexlo;
using namespace vexlo::test;

namespace {

// A loopback listener that accepts every connection and closes it without a word.
class ClosingServer {
public:
    // Binds to port 0 on loopback and reads back the port the kernel chose through getsockname.
    ClosingServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
        // poll with a 50 ms timeout lets the loop notice stop_ without blocking in accept.
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                if (const int c = ::accept(fd_, nullptr, nullptr); c >= 0) ::close(c);
            }
        });
    }
    // Flag, then join, then close: the thread has stopped polling before the descriptor is closed.
    ~ClosingServer() {
        stop_.store(true);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST(ConnectionFailureLines, NameTheAddressAndPort) {
    ASSERT_TRUE(std::filesystem::exists(NservProcess::binary())) << "vexlo-nserv is not built";
    enum class Peer { Nobody, PlainServerForTls, ClosesAtOnce, Refuses };
    // reason is text the logged line must contain before the address.
    const struct {
        const char* what;
        Peer peer;
        const char* reason;  // in the line before the address
    } cases[] = {
        {"nobody listens", Peer::Nobody, "refused"},
        {"TLS handshake with a plain server", Peer::PlainServerForTls, ""},
        {"server closes at once", Peer::ClosesAtOnce, ""},
        {"server greets with 502", Peer::Refuses, "502 Service unavailable"},
    };
    // Each case gets a fresh rig, so servers and log lines of one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        rig.options.ConnectionRetryDelay = 1;
        rig.addSourceFile("one.bin", 50'000, 3);
        std::unique_ptr<ClosingServer> closing;
        Tservers s;
        switch (c.peer) {
            case Peer::Nobody:
                // nserv is still started to fill in the server entry, but the port is swapped for
                // one from freeLoopbackPort where nothing listens.
                s = rig.startServer("main", {}, 1);
                s.ServerPort = std::to_string(freeLoopbackPort());
                break;
            case Peer::PlainServerForTls:
                s = rig.startServer("main", {}, 1);
                // The server stays plain nserv; only the client side turns TLS on.
                s.UseSSL = true;
                break;
            case Peer::ClosesAtOnce:
                s = rig.startServer("main", {}, 1);
                // startServer fills in name and address; only the port is swapped for
                // ClosingServer's.
                closing = std::make_unique<ClosingServer>();
                s.ServerPort = std::to_string(closing->port());
                break;
            case Peer::Refuses: s = rig.startServer("main", {"--refuse"}, 1); break;
        }
        rig.servers.push_back({s});
        ASSERT_NE(rig.importNzb(100000), nullptr);
        rig.connect();
        const std::string where = " [127.0.0.1:" + s.ServerPort + "]";
        std::string line;
        // Polls up to 100 times, 50 ms apart (about 5 s), keeping the text from the first "Could
        // not connect (main) " onward.
        for (int i = 0; i < 100 && line.empty(); ++i) {
            for (const auto& l : rig.logLines())
                if (const auto at = l.find("Could not connect (main) "); at != std::string::npos) line = l.substr(at);
            if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(line.empty()) << "no failed connection logged";
        EXPECT_TRUE(line.ends_with(where)) << line;
        // An empty reason passes any line, since find of an empty string returns 0.
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // A reason stands between the server's name and the address.
        EXPECT_GT(line.size(), std::string("Could not connect (main) ").size() + where.size() + 1) << line;
        rig.disconnect();
    }
}
