#pragma once
// Starts vexlo-nserv as a child process on a free loopback port and stops it again.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexlo::test {

class NservProcess {
public:
    NservProcess() = default;
    ~NservProcess() { stop(); }
    NservProcess(const NservProcess&) = delete;
    NservProcess& operator=(const NservProcess&) = delete;

    // The built server executable.
    static std::filesystem::path binary();

    // Starts the server with the given arguments plus a port of its own choosing;
    // returns once it listens (false with the server's error output otherwise).
    bool start(const std::filesystem::path& workDir, const std::vector<std::string>& args, std::string* error = nullptr);
    // Only writes the NZB of a folder (--nzb-only).
    static bool writeNzb(const std::filesystem::path& dir, const std::filesystem::path& nzb,
                         const std::vector<std::string>& extra = {});
    // Sends SIGTERM and waits; true when the server exited with status 0.
    bool stop();

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace vexlo::test
