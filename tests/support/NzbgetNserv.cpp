/*
 * Wraps nzbget's built-in news server for tests, in two uses: writing NZBs of a folder and serving
 * that folder on a loopback port. writeNzbs judges success by the files on disk, not by exit
 * status, and retries up to three times. start picks a fresh free port for each of up to five
 * attempts and waits for it to accept connections. Output of both uses goes to the test's peer
 * log, so failures can be diagnosed afterwards.
 */
#include "support/NzbgetNserv.h"

#include "support/PeerLog.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vexlo::test {

namespace {
// True when every subfolder of dir has its complete NZB beside it.
bool nzbsWritten(const fs::path& dir) {
    std::error_code ec;
    bool any = false;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_directory()) continue;
        // A folder with no subfolders, or one that cannot be read, yields false, so an empty tree
        // never counts as done.
        any = true;
        const fs::path nzb = dir / (e.path().filename().string() + ".nzb");
        // "</nzb>" marks a file nzbget finished writing; a file cut short fails the check.
        if (!fs::is_regular_file(nzb, ec) || readFile(nzb).find("</nzb>") == std::string::npos) return false;
    }
    return any;
}
}  // namespace

::testing::AssertionResult NzbgetNserv::writeNzbs(const fs::path& workDir, const fs::path& dir, int articleSize) {
    // nzbget often crashes at exit after writing the NZBs, so its exit status says nothing:
    // the files decide, and a run that left them incomplete is repeated.
    const fs::path log = peerLogPath("nzbget-write-nzbs");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int status = runCommand("cd " + shellQuote(workDir.string()) + " && nzbget --nserv -d " + shellQuote(dir.string()) +
                                      " -z " + std::to_string(articleSize) + " -q -v 2 >>" + shellQuote(log.string()) + " 2>&1");
        if (nzbsWritten(dir)) return ::testing::AssertionSuccess();
        // Rewrites the whole log to add a note, so each attempt's exit status is kept beside its
        // output.
        writeFile(log, readFile(log) + "\n[attempt " + std::to_string(attempt + 1) + " exit status " + std::to_string(status) +
                           ": NZBs incomplete]\n");
    }
    const std::string out = readFile(log);
    return ::testing::AssertionFailure() << "nzbget did not write the NZBs of " << dir << "; its output (" << log
                                         << ") ends with:\n"
                                         << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
}

::testing::AssertionResult NzbgetNserv::start(const fs::path& dir, const std::vector<std::string>& options,
                                              const fs::path& log) {
    stop();
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt asks for a new port, so a retry is not bound to the port that just failed.
        port_ = freeLoopbackPort();
        std::vector<std::string> argv{"nzbget", "--nserv", "-d", dir.string(), "-b", "127.0.0.1",
                                      "-p",     std::to_string(port_), "-v", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!child_.start(argv, log.empty() ? peerLogPath("nzbget-nserv") : log))
            return ::testing::AssertionFailure() << "cannot start nzbget";
        if (child_.waitForPort(port_, 10s)) return ::testing::AssertionSuccess();
        // Killed before the next attempt, so no half-started server keeps running beside the new
        // one.
        child_.kill();
    }
    port_ = 0;
    return ::testing::AssertionFailure() << "nzbget --nserv did not start " << child_.output();
}

void NzbgetNserv::stop() {
    child_.stop(5s);
    port_ = 0;
}

}  // namespace vexlo::test
