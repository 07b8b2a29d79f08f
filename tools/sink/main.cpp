// vexlo-sink --host H --port P --connections N [--depth D] file.nzb
// Downloads every article of the NZB over N connections, D requests in flight
// on each, discards the bytes and prints "articles missing bytes seconds".
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NzbIds.h"
#include "SinkConnection.h"

namespace {

int usage() {
    std::cerr << "usage: vexlo-sink --host H --port P --connections N [--depth D] file.nzb\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", nzbPath;
    int port = 119, connections = 1, depth = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--host" && hasValue) host = argv[++i];
        else if (a == "--port" && hasValue) port = std::atoi(argv[++i]);
        else if (a == "--connections" && hasValue) connections = std::atoi(argv[++i]);
        else if (a == "--depth" && hasValue) depth = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && nzbPath.empty()) nzbPath = a;
        else return usage();
    }
    // std::atoi gives 0 for text that is not a number, so "--port abc" becomes port 0 and is
    // rejected here along with any zero or negative value.
    if (nzbPath.empty() || port <= 0 || connections <= 0 || depth <= 0) return usage();
    // The file is read in binary mode and copied whole into a string, so sink::segmentIds sees the
    // raw bytes at once.
    std::ifstream in(nzbPath, std::ios::binary);
    if (!in) {
        std::cerr << "vexlo-sink: cannot read " << nzbPath << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> ids = sink::segmentIds(text.str());
    if (ids.empty()) {
        std::cerr << "vexlo-sink: no segments in " << nzbPath << "\n";
        return 1;
    }

    // This is the cursor that all connections share: each fetchAll takes ids[next++], so each id
    // is claimed by only one connection and the threads stop once the list runs out.
    std::atomic<std::size_t> next{0};
    std::mutex m;
    sink::SinkTotals sum;
    std::string error;
    // The clock starts before the threads are created, so the printed seconds include connecting
    // and the greeting as well as the downloads.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c)
        threads.emplace_back([&] {
            // A thread that throws adds nothing to sum; the totals of the threads that did finish
            // are still merged under the same mutex.
            try {
                const sink::SinkTotals t = sink::fetchAll(host, port, ids, next, depth);
                std::lock_guard<std::mutex> lock(m);
                sum.bytes += t.bytes;
                sum.articles += t.articles;
                sum.missing += t.missing;
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(m);
                // Each failure overwrites the previous message, so when several connections fail
                // only the last one written is reported.
                error = e.what();
            }
        });
    for (auto& t : threads) t.join();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A single failed connection makes the run fail: the totals are not printed even if other
    // connections finished.
    if (!error.empty()) {
        std::cerr << "vexlo-sink: " << error << "\n";
        return 1;
    }
    std::printf("%llu %llu %llu %.3f\n", static_cast<unsigned long long>(sum.articles),
                static_cast<unsigned long long>(sum.missing), static_cast<unsigned long long>(sum.bytes), secs);
    // The run succeeds only if every id got a reply that was counted, either as an article or as
    // missing; for 100 ids, 97 articles and 3 missing give exit 0.
    return sum.articles + sum.missing == ids.size() ? 0 : 1;
}
