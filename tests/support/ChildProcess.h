#pragma once
// One child process of a test: a program under test or a test peer.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vexlo::test {

class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is killed (SIGKILL).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs argv[0] (looked up on the PATH when it has no slash) with standard input from
    // /dev/null; standard output and error are appended to `log`, or discarded when it is empty.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& log = {});
    bool running();
    // Waits until the child ends; false on time-out (the child keeps running).
    bool wait(std::chrono::milliseconds timeout);
    void signal(int sig);
    // SIGKILL and reap.
    void kill();
    // SIGTERM, then SIGKILL when the child has not ended after `timeout`; returns exitCode().
    int stop(std::chrono::milliseconds timeout);
    // Waits until 127.0.0.1:port accepts connections; false on time-out or when the child ended.
    bool waitForPort(int port, std::chrono::milliseconds timeout);

    pid_t pid() const { return pid_; }
    // Exit code, or -signal when a signal ended it; -1000 while unknown.
    int exitCode() const { return exit_; }
    // What the child wrote to its log so far.
    std::string output() const;
    const std::filesystem::path& logPath() const { return log_; }

private:
    void reaped(int status);

    pid_t pid_ = -1;
    int exit_ = -1000;
    std::filesystem::path log_;
};

}  // namespace vexlo::test
