/*
 * Starts and stops vexlo-nserv processes for tests through posix_spawn, with each child's stdout
 * and stderr written to a log file. start launches a server on port 0 and waits until it writes
 * the port it chose to a file. writeNzb runs the tool once in --nzb-only mode and waits for it to
 * exit, and stop sends SIGTERM and reaps the child.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "NservProcess.h"
#include "support/TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vexlo::test {

// Prefers the binary under binaryDir(); the fallback below is for a test executable started by
// hand.
fs::path NservProcess::binary() {
    const fs::path rel = fs::path("tools") / "nserv" / "vexlo-nserv";
    std::error_code ec;
    if (fs::exists(binaryDir() / rel, ec)) return binaryDir() / rel;
    // Run by hand: the test executable sits in <build>/tests.
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / rel;
}

// Returns the child's pid, or -1 when posix_spawn fails; the child's fd 1 is opened on log,
// truncated, and fd 2 duplicated onto it. argv points into args, which must stay alive until the
// spawn returns.
static pid_t spawn(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    // argv[0] is used as the path itself: posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

bool NservProcess::start(const fs::path& workDir, const std::vector<std::string>& args, std::string* error) {
    stop();
    static int serial = 0;
    // The pid plus a per-process counter gives each start its own port and log file, so servers in
    // one test or in parallel test processes never read each other's files.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const fs::path portFile = workDir / ("nserv-" + tag + ".port");
    const fs::path log = workDir / ("nserv-" + tag + ".log");
    std::vector<std::string> all{binary().string(), "--port", "0", "--port-file", portFile.string()};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = spawn(all, log);
    if (pid_ <= 0) {
        if (error) *error = "cannot start " + binary().string();
        return false;
    }
    // Waits up to about 10 s (1000 tries, 10 ms apart) for a positive port in the file; if the
    // child exits first it is reaped and the wait ends early.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(portFile);
        if (in >> port_ && port_ > 0) return true;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error) *error = "vexlo-nserv did not start: " + readFile(log);
    // Still needed after a timeout, to kill the child that never wrote its port.
    stop();
    return false;
}

bool NservProcess::writeNzb(const fs::path& dir, const fs::path& nzb, const std::vector<std::string>& extra) {
    std::vector<std::string> all{binary().string(), "--dir", dir.string(), "--nzb", nzb.string(), "--nzb-only"};
    all.insert(all.end(), extra.begin(), extra.end());
    const pid_t pid = spawn(all, nzb.string() + ".log");
    int st = 0;
    // True only when the child started, was reaped and exited with status 0.
    return pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

bool NservProcess::stop() {
    int st = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // A child ended by a signal, the SIGTERM included, makes stop return false; true needs
        // nserv to exit with status 0.
        if (::waitpid(pid_, &st, 0) != pid_) st = -1;
    }
    pid_ = -1;
    port_ = 0;
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace vexlo::test
