/*
 * Starts, watches and ends one child process with POSIX calls. start spawns it with its output
 * sent to a log or discarded. running and kill reap it through waitpid, and both pass the wait
 * status to reaped, which records the exit code. wait and waitForPort poll running through
 * waitUntil. stop chains SIGTERM, a timed wait and then kill. Every path that sees the child end
 * sets pid_ to -1, so later signals and kills do nothing.
 */
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vexlo::test {

namespace {
bool canConnect(int port) {
    // SOCK_CLOEXEC keeps this probe socket out of children spawned at the same time.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}
}  // namespace

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::vector<std::string>& args, const fs::path& log) {
    // Any earlier child is killed and reaped first, so one object never tracks two processes.
    kill();
    log_ = log;
    exit_ = -1000;
    std::vector<char*> argv;
    // The argv pointers point into `args`, which must stay alive until posix_spawnp has returned.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (log.empty())
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Runs after descriptor 1 is opened, so standard error goes to the same log or /dev/null.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // On a spawn failure pid_ stays -1, and running, signal and kill all do nothing.
    pid_ = rc == 0 ? pid : -1;
    return pid_ > 0;
}

void ChildProcess::reaped(int status) {
    // Exit status 3 gives 3 and SIGKILL gives -9; -999 covers any other status.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -999;
    pid_ = -1;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) reaped(st);
    // Also reached when waitpid fails. exit_ is then left as it was, -1000 when the child was
    // never reaped.
    pid_ = -1;
    return false;
}

bool ChildProcess::wait(std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !running(); }, timeout);
}

void ChildProcess::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    // A blocking wait, which cannot hang once SIGKILL has been sent.
    if (::waitpid(pid_, &st, 0) == pid_) reaped(st);
    pid_ = -1;
}

int ChildProcess::stop(std::chrono::milliseconds timeout) {
    signal(SIGTERM);
    if (!wait(timeout)) kill();
    // Stays -1000 when no child was running or the child's status was never collected.
    return exit_;
}

bool ChildProcess::waitForPort(int port, std::chrono::milliseconds timeout) {
    // The trailing running() turns "the child ended" into false, even though the wait itself
    // finished.
    return waitUntil([&] { return !running() || canConnect(port); }, timeout) && running();
}

std::string ChildProcess::output() const { return log_.empty() ? std::string() : readFile(log_); }

}  // namespace vexlo::test
