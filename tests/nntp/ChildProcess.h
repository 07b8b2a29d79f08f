#pragma once
// A test peer run as a child process, stopped (SIGTERM, then SIGKILL) on destruction.
#include <sys/types.h>

#include <string>
#include <vector>

namespace vexlo::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool running() const { return pid_ > 0; }
    // Waits until 127.0.0.1:port accepts connections; false after timeoutMs.
    bool waitForPort(int port, int timeoutMs) const;

private:
    pid_t pid_ = -1;
};

}  // namespace vexlo::test
