/*
 * Starts a console program with fork and execve, standard input and error on /dev/null and output
 * on a pipe, and feeds that pipe through LineSplitter until it closes. A second close-on-exec pipe
 * carries errno back from a child that could not start, so a start failure is told apart from a
 * running program. pid_ holds the child while it runs so stop() can signal it from another thread;
 * once the output closes, the child is waited for and killed if it lingers.
 */
#include "postproc/ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/Strings.h"

extern char** environ;

namespace vexlo {

// With append false the last line is overwritten instead; the callback sees every ended line,
// overwritten ones too.
void ToolRunner::LineSplitter::end(bool append) {
    if (append || lines_.empty())
        lines_.push_back(cur_);
    else
        lines_.back() = cur_;
    if (onLine_) onLine_(cur_);
    cur_.clear();
}

// From the start, "10%\r20%\rdone\n" pushes "10%", then overwrites it with "20%" and then "done",
// since lfSinceCr_ stays false until the LF.
void ToolRunner::LineSplitter::feed(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r') {
            end(lfSinceCr_);
            lfSinceCr_ = false;
            prevCr_ = true;
            continue;
        }
        if (c == '\n') {
            // CR LF is one line end; a bare LF ends the line too.
            if (!prevCr_) end(lfSinceCr_);
            lfSinceCr_ = true;
            prevCr_ = false;
            continue;
        }
        prevCr_ = false;
        cur_.push_back(c);
        // An overlong line is cut here and its rest starts a new line.
        if (cur_.size() >= kMaxLine) end(true);
    }
}

void ToolRunner::LineSplitter::flush() {
    // Nothing is reported when the output ended right after a CR or LF.
    if (!cur_.empty()) end(lfSinceCr_);
}

std::string ToolRunner::findProgram(const std::string& program) {
    if (program.empty()) return {};
    auto executable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    // A name with a slash is checked as it stands; otherwise each PATH entry is tried in order, an
    // empty entry meaning the current directory.
    if (program.find('/') != std::string::npos) return executable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    for (const auto& dir : split(path ? path : "/usr/local/bin:/usr/bin:/bin", ':')) {
        std::string p = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executable(p)) return p;
    }
    return {};
}

ToolRunner::Result ToolRunner::RunConsole(const std::string& program, const std::vector<std::string>& args,
                                          std::vector<std::string>& lines, const LineCallback& onLine) {
    Result result;
    const std::string exe = findProgram(program);
    if (exe.empty()) {
        result.error = "Could not find file " + program;
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("Cannot create a pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    // argv points into exe and args, which stay alive until execve replaces the child.
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child reports a failed exec through this pipe; it closes unread on success.
    int errFds[2];
    if (::pipe2(errFds, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.error = std::string("Cannot create a pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls here. The tool dies with this program: a killed
        // program must not leave it writing the files the next start works on.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the child was already adopted and would
        // never get the signal, so it exits.
        if (::getppid() != parent) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int err = ::open("/dev/null", O_WRONLY);
        if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(fds[1], 1) < 0 || ::dup2(err, 2) < 0) {
            const int e = errno;
            [[maybe_unused]] const ssize_t n = ::write(errFds[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execve(exe.c_str(), argv.data(), environ);
        const int e = errno;
        [[maybe_unused]] const ssize_t n = ::write(errFds[1], &e, sizeof e);
        ::_exit(127);
    }
    const int forkErr = pid < 0 ? errno : 0;
    ::close(fds[1]);
    ::close(errFds[1]);
    int execErr = forkErr;
    if (pid > 0) {
        ssize_t got;
        // The read returns 0 once execve has closed the write end through O_CLOEXEC, or the
        // child's errno when exec or a dup2 failed; a short read counts as a start.
        do got = ::read(errFds[0], &execErr, sizeof execErr);
        while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof execErr)) execErr = 0;
        // A child that failed to start is reaped here, as its output is never read.
        if (execErr != 0) ::waitpid(pid, nullptr, 0);
    }
    ::close(errFds[0]);
    if (execErr != 0) {
        ::close(fds[0]);
        result.error = "Cannot run " + exe + ": " + std::strerror(execErr);
        return result;
    }
    result.started = true;
    pid_ = pid;
    // Checked after pid_ is set, so a stop that came just before the start still reaches the
    // program.
    if (cancel_ && cancel_->load()) ::kill(pid, SIGTERM);

    LineSplitter splitter(lines, onLine);
    std::vector<char> buf(kReadBlock);
    for (;;) {
        ssize_t got = ::read(fds[0], buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        splitter.feed(buf.data(), static_cast<std::size_t>(got));
    }
    ::close(fds[0]);

    // The output has closed: give the program up to 5 seconds to end.
    int status = 0;
    pid_t done = 0;
    // 100 polls 50 ms apart make the 5 seconds; then SIGKILL and a blocking wait.
    for (int i = 0; i < 100 && (done = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (done < 0) {
        status = -1;
    }
    pid_ = 0;
    // A child ended by a signal, or a failed waitpid, leaves exitCode at -1.
    if (done > 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    splitter.flush();
    return result;
}

bool ToolRunner::stop() {
    const pid_t pid = pid_.load();
    return pid > 0 && ::kill(pid, SIGTERM) == 0;
}

}  // namespace vexlo
