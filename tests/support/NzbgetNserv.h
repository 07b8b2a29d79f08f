#pragma once
// nzbget's test news server (nzbget --nserv) serving a folder on a free loopback port.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vexlo::test {

class NzbgetNserv {
public:
    NzbgetNserv() = default;
    ~NzbgetNserv() { stop(); }
    NzbgetNserv(const NzbgetNserv&) = delete;
    NzbgetNserv& operator=(const NzbgetNserv&) = delete;

    // Writes one NZB per subfolder of `dir`, beside the subfolder, with articles of `articleSize` bytes;
    // runs in `workDir`. nzbget's output is kept in the test's peer log, and a failure quotes its end.
    static ::testing::AssertionResult writeNzbs(const std::filesystem::path& workDir, const std::filesystem::path& dir, int articleSize);

    // Serves `dir` with the further `options` ("-m", "-s CERT KEY", ...); the output goes to `log`
    // (the test's peer log when empty). Returns once the port accepts connections; a server that ends
    // first is started again on another port, five times at most.
    ::testing::AssertionResult start(const std::filesystem::path& dir, const std::vector<std::string>& options = {},
                                     const std::filesystem::path& log = {});
    // SIGTERM, SIGKILL after 5 s.
    void stop();
    int port() const { return port_; }

private:
    ChildProcess child_;
    int port_ = 0;
};

}  // namespace vexlo::test
