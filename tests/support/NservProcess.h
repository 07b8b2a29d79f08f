#pragma once
// vexlo-nserv, the test news server of this build, serving a folder on a loopback port of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vexlo::test {

class NservProcess {
public:
    NservProcess() = default;
    ~NservProcess() { stop(); }
    NservProcess(const NservProcess&) = delete;
    NservProcess& operator=(const NservProcess&) = delete;

    // The built server executable.
    static std::filesystem::path binary();
    // Only writes the NZB of a folder (--nzb-only); true when the server exited with status 0.
    static bool writeNzb(const std::filesystem::path& dir, const std::filesystem::path& nzb,
                         const std::vector<std::string>& extra = {});

    // Serves `dir` with the further `options`, writing its NZB to `nzb` unless that is empty.
    // The port and log files go to `workDir`. Returns once the server listens; a failure
    // carries the server's output.
    ::testing::AssertionResult start(const std::filesystem::path& workDir, const std::filesystem::path& dir,
                                     const std::filesystem::path& nzb, const std::vector<std::string>& options = {});
    // SIGTERM, SIGKILL after 5 s; true when the server exited with status 0.
    bool stop();

    int port() const { return port_; }
    bool running() { return child_.running(); }
    // The server's standard output and error so far.
    std::string output() const { return child_.output(); }

private:
    ChildProcess child_;
    int port_ = 0;
};

}  // namespace vexlo::test
