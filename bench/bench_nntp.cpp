// Receive path of the NNTP client: line scan, dot-unstuffing and the body
// buffer, in memory and through a loopback server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "nntp/DotUnstuff.h"
#include "nntp/LineBuffer.h"
#include "nntp/NntpClient.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

using namespace vexlo;


namespace {

// A yEnc-like body: 128-byte lines of printable bytes, some dot-stuffed.
std::string makeWireBody(std::size_t bytes) {
    // A fixed seed gives the same body on every run.
    std::mt19937 rng(42);
    std::string wire;
    // bytes / 64 covers the two CRLF bytes per 128-byte line, plus a little for stuffing dots.
    wire.reserve(bytes + bytes / 64);
    while (wire.size() < bytes) {
        std::string line(128, ' ');
        // Bytes are 33 to 122, printable, and a '.' can appear at the start of a line by chance.
        for (auto& c : line) c = static_cast<char>(33 + rng() % 90);
        // About one line in 64 gets a leading dot added.
        if (rng() % 64 == 0) line.insert(0, ".");
        // Any line that starts with a single dot gets a second one, so both added and random
        // leading dots are stuffed; a line that already starts with ".." is left as it is.
        if (line[0] == '.' && line[1] != '.') line.insert(0, ".");
        wire += line;
        // The loop stops once the size reaches bytes, so the body can exceed it by up to one line.
        wire += "\r\n";
    }
    return wire;
}

void BM_LineScanUnstuff(benchmark::State& state) {
    const std::string wire = makeWireBody(768 * 1024) + ".\r\n";
    LineBuffer buf;
    std::string body;
    body.reserve(wire.size());
    for (auto _ : state) {
        body.clear();
        std::size_t off = 0;
        bool done = false;
        while (!done) {
            // The wire is appended in 128 KiB chunks, as socket reads would deliver it.
            const std::size_t n = std::min<std::size_t>(128 * 1024, wire.size() - off);
            buf.append(wire.data() + off, n);
            off += n;
            std::string_view line;
            while (buf.nextLine(line)) {
                // The terminator line ends the body; nothing after it is read.
                if (isTerminatorLine(line)) {
                    done = true;
                    break;
                }
                const std::string_view data = dotUnstuff(line);
                body.append(data.data(), data.size() + 2);  // CR LF follows in the buffer
            }
        }
        // clear drops anything left in the buffer before the next pass.
        buf.clear();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wire.size()));
}
BENCHMARK(BM_LineScanUnstuff);

// Answers every command with the same body until the client goes away.
class BodyServer {
public:
    explicit BodyServer(std::string reply) : reply_(std::move(reply)) {
        // The socket is bound to loopback with port 0, so the system picks a free port, which
        // getsockname reads back.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    void serve() {
        // Only one connection is ever accepted.
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        sendAll(c, "200 bench\r\n");
        char buf[4096];
        std::string pending;
        for (;;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t p;
            // Every complete CRLF line gets the full reply, whatever the command; a partial line
            // stays in pending until its end arrives.
            while ((p = pending.find("\r\n")) != std::string::npos) {
                pending.erase(0, p + 2);
                if (!sendAll(c, reply_)) break;
            }
        }
        ::close(c);
    }
    static bool sendAll(int c, const std::string& s) {
        std::size_t off = 0;
        while (off < s.size()) {
            // MSG_NOSIGNAL makes a closed peer give an error return instead of raising SIGPIPE.
            const ssize_t w = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (w <= 0) return false;
            off += static_cast<std::size_t>(w);
        }
        return true;
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void BM_ClientBodyLoopback(benchmark::State& state) {
    const std::string wire = makeWireBody(static_cast<std::size_t>(state.range(0)));
    // The reply is a 222 status line, the stuffed body and the terminator, sent again for every
    // command.
    BodyServer server("222 0 <bench@x>\r\n" + wire + ".\r\n");
    TNntpCli cli;
    cli.SetHost("127.0.0.1");
    cli.SetPort(std::to_string(server.port()));
    cli.Connect();
    // A nonzero WaitDone ends the benchmark before any timing.
    if (cli.WaitDone() != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    std::string body;
    body.reserve(wire.size());
    for (auto _ : state) {
        body.clear();
        cli.BodyByID("bench@x", &body);
        if (cli.WaitDone() != 0) {
            state.SkipWithError("BODY failed");
            break;
        }
        benchmark::DoNotOptimize(body.data());
    }
    cli.Abort();
    // Bytes counted are the wire size on each pass, stuffing dots and CRLFs included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(wire.size()));
}
BENCHMARK(BM_ClientBodyLoopback)->Arg(768 * 1024)->Arg(16 * 1024 * 1024)->UseRealTime();

// The same through nzbget's test news server (nzbget --nserv, in-memory
// article cache): 750000-byte yEnc segments of a served file.
void BM_ClientBodyNserv(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps concurrent runs apart.
    const fs::path dir = fs::temp_directory_path() / ("vexlo-bench-nserv-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    {
        std::mt19937 rng(7);
        // Four 750,000-byte segments of random bytes.
        std::string data(4 * 750000, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        std::ofstream(dir / "data" / "payload.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    const int port = vexlo::test::freeLoopbackPort();
    const std::string ps = std::to_string(port);
    vexlo::test::ChildProcess server;
    const bool started = server.start({"nzbget", "--nserv", "-d", (dir / "data").string(), "-b", "127.0.0.1", "-p", ps,
                                       "-m", "-v", "0"});
    TNntpCli cli;
    cli.SetHost("127.0.0.1");
    cli.SetPort(ps);
    bool connected = false;
    // Up to 100 tries 50 ms apart, about 5 seconds, for the server to come up; none are made if it
    // failed to start.
    for (int i = 0; started && i < 100 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cli.Connect();
        connected = cli.WaitDone() == 0;
    }
    std::int64_t bytes = 0;
    if (!connected) {
        state.SkipWithError("nzbget --nserv is not available");
    } else {
        std::string body;
        int part = 0;
        for (auto _ : state) {
            body.clear();
            const int p = part++ % 4;
            // The parts are cycled 0 to 3; p = 2 builds the id "payload.bin?3=1500000:750000".
            cli.BodyByID("payload.bin?" + std::to_string(p + 1) + "=" + std::to_string(p * 750000) + ":750000", &body);
            if (cli.WaitDone() != 0) {
                state.SkipWithError("BODY failed");
                break;
            }
            // Bytes counted are what actually arrived in body, not a fixed size.
            bytes += static_cast<std::int64_t>(body.size());
        }
        cli.Abort();
    }
    // The server gets up to 5 seconds to stop, then the data folder is removed.
    server.stop(std::chrono::seconds(5));
    fs::remove_all(dir);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ClientBodyNserv)->UseRealTime();

// Sixteen 750,000-byte articles over one connection to vexlo-nserv with 50 ms of
// reply latency, with 1 (one at a time) or more BODY requests in flight.
void BM_ClientBodiesOverLatency(benchmark::State& state) {
    namespace fs = std::filesystem;
    // The most BODY requests in flight at once: the current one plus those sent ahead.
    const std::size_t depth = static_cast<std::size_t>(state.range(0));
    const fs::path dir = fs::temp_directory_path() / ("vexlo-bench-latency-" + std::to_string(::getpid()));
    fs::create_directories(dir / "data");
    {
        std::mt19937 rng(9);
        std::string data(16 * 750000, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        std::ofstream(dir / "data" / "payload.bin", std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    const int port = vexlo::test::freeLoopbackPort();
    const std::string ps = std::to_string(port);
    const fs::path nserv = vexlo::test::builtProgram("tools/nserv/vexlo-nserv");
    vexlo::test::ChildProcess server;
    const bool started = server.start({nserv.string(), "--dir", (dir / "data").string(), "--port", ps, "--article-size",
                                       "750000", "--latency", "50", "--nzb", (dir / "p.nzb").string()});
    TNntpCli cli;
    cli.SetHost("127.0.0.1");
    cli.SetPort(ps);
    bool connected = false;
    for (int i = 0; started && i < 100 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cli.Connect();
        connected = cli.WaitDone() == 0;
    }
    std::vector<std::string> ids;
    const std::string nzb = vexlo::test::readFile(dir / "p.nzb");
    // Each "<segment " element's text, between the next '>' and the following '<', is taken as a
    // message-id.
    for (std::size_t p = nzb.find("<segment "); p != std::string::npos; p = nzb.find("<segment ", p + 1)) {
        const std::size_t b = nzb.find('>', p) + 1;
        ids.push_back(nzb.substr(b, nzb.find('<', b) - b));
    }
    std::int64_t bytes = 0;
    if (!connected || ids.empty()) {
        state.SkipWithError("vexlo-nserv is not available");
    } else {
        std::string body;
        for (auto _ : state) {
            // next starts at 1 because ids[0] is requested by the first BodyByID.
            std::size_t next = 1;
            for (const std::string& id : ids) {
                body.clear();
                cli.BodyByID(id, &body);
                // After each request, more are sent ahead while BodiesAhead() + 1 < depth: none at
                // depth 1, up to 7 at depth 8.
                for (; next < ids.size() && cli.BodiesAhead() + 1 < depth; ++next) cli.SendBodyAhead(ids[next]);
                if (cli.WaitDone() != 0) {
                    state.SkipWithError("BODY failed");
                    break;
                }
                bytes += static_cast<std::int64_t>(body.size());
            }
        }
        cli.Abort();
    }
    server.stop(std::chrono::seconds(5));
    fs::remove_all(dir);
    state.SetBytesProcessed(bytes);
}
// Two iterations of 16 articles each; with 50 ms per reply, depth 1 takes at least 0.8 seconds per
// iteration.
BENCHMARK(BM_ClientBodiesOverLatency)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
