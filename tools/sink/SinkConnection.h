#pragma once
// One NNTP connection that asks for BODY after BODY, keeping several requests
// in flight, and counts the reply bytes without keeping them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sink {

struct SinkTotals {
    std::uint64_t bytes = 0;     // every byte received after the greeting
    std::uint64_t articles = 0;  // 220/221/222 replies read to their end
    std::uint64_t missing = 0;   // any other reply
};

// Fetches ids[next++] until the list is used up. Throws std::runtime_error
// when the server cannot be reached or the connection breaks.
SinkTotals fetchAll(const std::string& host, int port, const std::vector<std::string>& ids,
                    std::atomic<std::size_t>& next, int depth);

// Reply boundaries in a stream of BODY replies, fed in pieces of any size.
class ReplyScanner {
public:
    // Scans [p, p + n); returns how many replies ended in it.
    int feed(const char* p, std::size_t n);
    std::uint64_t bodies() const { return bodies_; }
    std::uint64_t others() const { return others_; }

private:
    bool inBody_ = false;
    std::string status_;  // the status line read so far
    char head_[3] = {};   // first bytes of the current body line
    int headLen_ = 0;
    bool lineStart_ = true;
    std::uint64_t bodies_ = 0, others_ = 0;
};

}  // namespace sink
