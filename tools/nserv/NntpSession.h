#pragma once
// One client connection of the test news server.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "ArticleStore.h"
#include "NservOptions.h"

namespace vexlo::nserv {

// What every connection shares.
struct ServerContext {
    const NservOptions* options = nullptr;
    const ArticleStore* store = nullptr;
    SSL_CTX* tls = nullptr;
    std::atomic<std::int64_t> articleRequests{0};
    std::atomic<int> openConnections{0};
    // The sockets of running sessions, so that a stop can end them all. The
    // acceptor adds a socket before its session starts; the session removes it.
    std::mutex sessionsMutex;
    std::condition_variable sessionEnded;
    std::set<int> sessionFds;
    // Encoded bodies by article index (--cache), shared by the sessions.
    std::shared_ptr<const std::string> cachedBody(int index) {
        std::lock_guard<std::mutex> lock(cacheMutex);
        const auto it = bodies.find(index);
        return it == bodies.end() ? nullptr : it->second;
    }
    void keepBody(int index, std::shared_ptr<const std::string> body) {
        std::lock_guard<std::mutex> lock(cacheMutex);
        bodies.emplace(index, std::move(body));
    }
    std::mutex cacheMutex;
    std::unordered_map<int, std::shared_ptr<const std::string>> bodies;
};

class NntpSession {
public:
    // fd must be in ctx.sessionFds and counted in openConnections already.
    NntpSession(ServerContext& ctx, int fd);
    ~NntpSession();
    NntpSession(const NntpSession&) = delete;
    NntpSession& operator=(const NntpSession&) = delete;

    // Serves the connection until QUIT, a cut or the client hanging up.
    void run();

private:
    enum class Kind { Article, Head, Body, Stat };

    bool readLine(std::string& line);
    // Sends within the cut and stall budgets; false when the connection is to end.
    bool send(const std::string& data);
    bool reply(const std::string& line);
    void stall();
    void waitLatency();
    void pace(int sent);
    // With a latency on plain TCP: reads what has arrived without waiting and notes when.
    void takeArrived();
    void noteArrival();
    bool handle(const std::string& line);
    bool serveArticle(Kind kind, const std::string& arg);
    std::string header(const Article& a) const;

    ServerContext& ctx_;
    const NservOptions& opt_;
    int fd_;
    SSL* ssl_ = nullptr;
    std::string in_;
    std::size_t inPos_ = 0;
    // When the bytes of the last line read arrived: its reply leaves the latency after it.
    std::chrono::steady_clock::time_point lineArrived_ = std::chrono::steady_clock::now();
    // Arrival times of the bytes read: the end of each piece (counted from the first
    // byte of the connection) and when it came.
    std::deque<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> arrivals_;
    std::uint64_t inDropped_ = 0;  // bytes erased from the front of in_
    bool peerDone_ = false;        // the client closed its side
    std::string out_, raw_;
    std::int64_t bytesSent_ = 0;
    std::chrono::steady_clock::time_point paceStart_;  // --rate: bytes paced since then
    std::int64_t pacedBytes_ = 0;
    int articlesSent_ = 0;
    bool inGroup_ = false;
    std::int64_t current_ = 0;  // current article number, 0 = none
    std::string authUser_;
    bool authed_ = false;
};

}  // namespace vexlo::nserv
