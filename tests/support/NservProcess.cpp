/*
 * Starts the nserv test server of this build as a child process, either to serve a folder or,
 * through writeNzb, only to write that folder's NZB. start names its port and log files with the
 * process ID and a counter, then polls the port file until a port appears or the child ends. On
 * failure it keeps the output before stopping the child, so the message holds the server's own
 * words.
 */
#include "support/NservProcess.h"

#include <unistd.h>

#include <fstream>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vexlo::test {

fs::path NservProcess::binary() { return builtProgram(fs::path("tools") / "nserv" / "vexlo-nserv"); }

bool NservProcess::writeNzb(const fs::path& dir, const fs::path& nzb, const std::vector<std::string>& extra) {
    std::vector<std::string> argv{binary().string(), "--dir", dir.string(), "--nzb", nzb.string(), "--nzb-only"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ChildProcess writer;
    // When the 60 s wait runs out, writer's destructor kills the still-running process.
    return writer.start(argv, nzb.string() + ".log") && writer.wait(60s) && writer.exitCode() == 0;
}

::testing::AssertionResult NservProcess::start(const fs::path& workDir, const fs::path& dir, const fs::path& nzb,
                                               const std::vector<std::string>& options) {
    stop();
    static int serial = 0;
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const fs::path portFile = workDir / ("nserv-" + tag + ".port");
    std::vector<std::string> argv{binary().string(), "--dir", dir.string(), "--port", "0", "--port-file",
                                  portFile.string()};
    // With an empty `nzb` the server gets no --nzb option at all.
    if (!nzb.empty()) argv.insert(argv.end(), {"--nzb", nzb.string()});
    argv.insert(argv.end(), options.begin(), options.end());
    if (!child_.start(argv, workDir / ("nserv-" + tag + ".log")))
        return ::testing::AssertionFailure() << "cannot start " << binary();
    // The server writes the port file (by rename) once it listens.
    waitUntil(
        [&] {
            std::ifstream in(portFile);
            return (in >> port_ && port_ > 0) || !child_.running();
        },
        10s);
    if (port_ > 0) return ::testing::AssertionSuccess();
    // Read before stop, which ends the child; the log file itself stays on disk.
    const std::string log = output();
    stop();
    return ::testing::AssertionFailure() << "vexlo-nserv did not start: " << log;
}

bool NservProcess::stop() {
    port_ = 0;
    // Also false when no child was ever started, because the exit code is then still -1000.
    return child_.stop(5s) == 0;
}

}  // namespace vexlo::test
