#include "support/NzbgetNserv.h"

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vexlo::test {

bool NzbgetNserv::writeNzbs(const fs::path& workDir, const fs::path& dir, int articleSize) {
    return runCommand("cd " + shellQuote(workDir.string()) + " && nzbget --nserv -d " + shellQuote(dir.string()) +
                      " -z " + std::to_string(articleSize) + " -q -v 0 >/dev/null 2>&1") == 0;
}

::testing::AssertionResult NzbgetNserv::start(const fs::path& dir, const std::vector<std::string>& options,
                                              const fs::path& log) {
    stop();
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freeLoopbackPort();
        std::vector<std::string> argv{"nzbget", "--nserv", "-d", dir.string(), "-b", "127.0.0.1",
                                      "-p",     std::to_string(port_), "-v", "0"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!child_.start(argv, log)) return ::testing::AssertionFailure() << "cannot start nzbget";
        if (child_.waitForPort(port_, 10s)) return ::testing::AssertionSuccess();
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
