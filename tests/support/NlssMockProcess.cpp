/*
 * Runs the nlss mock service as a child process on a port it picks itself, fed by a fixture file
 * the test writes. start writes the fixture, spawns the program with the test key and vector, then
 * polls a port file until it holds a port or the child has ended. stop ends the child only when a
 * port was seen, and log reads the service's own request log.
 */
#include "support/NlssMockProcess.h"

#include <unistd.h>

#include <fstream>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vexlo::test {

::testing::AssertionResult NlssMock::start(const fs::path& workDir, const std::string& fixture,
                                           const std::string& behave) {
    stop();
    static int serial = 0;
    // Process ID plus a per-process counter keeps the files of mocks that share a workDir apart.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const fs::path fixtureFile = workDir / ("nlss-" + tag + ".fixture");
    const fs::path portFile = workDir / ("nlss-" + tag + ".port");
    log_ = workDir / ("nlss-" + tag + ".log");
    writeFile(fixtureFile, fixture);
    const fs::path bin = builtProgram(fs::path("tools") / "nlss-mock" / "vexlo-nlss-mock");
    // Port 0 lets the service choose its port; it reports that port through the port file.
    if (!child_.start({bin.string(), "--port", "0", "--port-file", portFile.string(), "--key", kNlssTestKey, "--iv",
                       kNlssTestIv, "--fixture", fixtureFile.string(), "--log", log_.string(), "--behave", behave},
                      workDir / ("nlss-" + tag + ".out")))
        return ::testing::AssertionFailure() << "cannot start " << bin;
    waitUntil(
        [&] {
            std::ifstream in(portFile);
            // A missing file, or one not yet complete, fails the read, so polling goes on until a
            // positive port appears or the child exits.
            return (in >> port_ && port_ > 0) || !child_.running();
        },
        10s);
    if (port_ > 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vexlo-nlss-mock did not start: " << child_.output();
}

void NlssMock::stop() {
    if (port_ > 0) child_.stop(5s);
    port_ = 0;
}

std::string NlssMock::log() const {
    std::error_code ec;
    // A service that never created its log gives an empty string instead of a read error.
    return fs::exists(log_, ec) ? readFile(log_) : std::string();
}

}  // namespace vexlo::test
