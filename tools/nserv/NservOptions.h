#pragma once
// Command-line settings of the test news server.
#include <cstdint>
#include <string>
#include <unordered_set>

namespace vexlo::nserv {

struct NservOptions {
    std::string dir;                    // folder whose files are served
    std::string bind = "127.0.0.1";
    int port = 119;
    std::string portFile;               // receives the listening port once ready
    std::string nzbFile;                // NZB written at start
    bool nzbOnly = false;               // write the NZB and exit
    std::string group = "alt.binaries.test";
    std::string poster = "vexlo-nserv <nserv@vexlo.invalid>";
    std::string domain = "nserv.vexlo";  // right side of the message-ids
    std::int64_t articleSize = 500000;  // raw bytes per article
    int lineLength = 128;

    int missingEvery = 0;               // every Nth article (1-based number) is missing ...
    int missingOffset = 0;              // ... namely those with number % N == offset
    std::unordered_set<std::string> missingIds;  // message-ids answered 430 (no brackets)
    int failEvery = 0;                  // every Nth BODY/ARTICLE request answers failCode
    int failCode = 502;
    int wrongIdEvery = 0;               // every Nth BODY/ARTICLE reply names another message-id
    bool cacheBodies = false;           // keep each encoded body in memory after its first request
    int latencyMs = 0;                  // a reply leaves this long after its command arrived
    int rateKB = 0;                     // each connection sends at most this many kB a second
    std::int64_t cutAfterBytes = 0;     // per connection: close after this many bytes sent
    int cutAfterArticles = 0;           // per connection: close after this many articles
    std::int64_t stallAfterBytes = 0;   // per connection: stop sending after this many bytes
    int stallAfterArticles = 0;         // per connection: no reply after this many articles
    int maxConnections = 0;             // more at once are greeted with 502 and closed
    bool refuse = false;                // greet every connection with 502
    std::string user, pass;             // AUTHINFO required when user is set
    std::string tlsCert, tlsKey;        // implicit TLS when both are set
    bool verbose = false;
};

// Parses argv; on error prints the reason and usage to stderr and returns false.
bool parseOptions(int argc, char** argv, NservOptions& out);
void printUsage();

}  // namespace vexlo::nserv
