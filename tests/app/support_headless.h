#pragma once
// Child processes for the headless end-to-end tests: the vexlo program, vexlo-nserv,
// nzbget's test server and an INN2 sandbox, plus data folders and file checks.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace vexlo::test {

std::filesystem::path vexloProgram();
std::filesystem::path nservProgram();

// One child process; standard output and error go to a log file.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, const std::filesystem::path& log);
    bool running();
    // Waits until the child ends; false on time-out (the child keeps running).
    bool wait(std::chrono::milliseconds timeout);
    void signal(int sig);
    // SIGKILL and reap.
    void kill();
    pid_t pid() const { return pid_; }
    // Exit code, or -signal when a signal ended it; -1000 while unknown.
    int exitCode() const { return exit_; }
    std::string output() const;
    const std::filesystem::path& logPath() const { return log_; }

private:
    pid_t pid_ = -1;
    int exit_ = -1000;
    std::filesystem::path log_;
};

// vexlo-nserv serving a folder on a port of its own.
class VexloNserv {
public:
    // `nzb` (when not empty) receives the NZB of the folder.
    bool start(const std::filesystem::path& work, const std::filesystem::path& dir, const std::filesystem::path& nzb,
               const std::vector<std::string>& extra = {});
    void stop() { child_.signal(15), child_.wait(std::chrono::seconds(5)), child_.kill(); }
    int port() const { return port_; }
    std::string output() const { return child_.output(); }

private:
    ChildProcess child_;
    int port_ = 0;
};

// nzbget --nserv serving the subfolders of a folder (one NZB per subfolder, written beside it).
class NzbgetNserv {
public:
    bool start(const std::filesystem::path& work, const std::filesystem::path& dir, int articleSize);
    void stop() { child_.signal(15), child_.wait(std::chrono::seconds(5)), child_.kill(); }
    int port() const { return port_; }

private:
    ChildProcess child_;
    int port_ = 0;
};

// An INN2 instance through the shared inn-sandbox tool.
class InnSandbox {
public:
    ~InnSandbox() { stop(); }
    static std::filesystem::path tool();
    bool start(const std::filesystem::path& dir, std::string* error = nullptr);
    // Posts a file as yEnc articles and returns the NZB (empty on failure).
    std::string postYenc(const std::filesystem::path& file, int partSize);
    void stop();
    int port() const { return port_; }

private:
    std::filesystem::path dir_;
    int port_ = 0;
};

// Settings written to <data>/misc/config.vex: section -> key -> value.
using Settings = std::map<std::string, std::map<std::string, std::string>>;
// Server keys for a loopback server, short time-outs, no version check.
Settings serverSettings(int port, int connections);
void writeSettings(const std::filesystem::path& dataDir, const Settings& s);
// Changes keys of an existing config.vex (the program rewrites it at exit).
void patchSettings(const std::filesystem::path& dataDir, const Settings& s);

// vexlo --headless --data-dir DIR [--exit-when-done] args...
bool startVexlo(ChildProcess& child, const std::filesystem::path& dataDir, const std::vector<std::string>& args,
                bool exitWhenDone, const std::filesystem::path& log);
// vexlo --data-dir DIR extra... run to its end; returns the exit code and standard output.
int runVexlo(const std::filesystem::path& dataDir, const std::vector<std::string>& args, std::string* out);

// Every file of `originals` must appear under `downloads` (any depth) with the same bytes.
// Returns one line per difference; empty when all match.
std::string compareDownloads(const std::filesystem::path& originals, const std::filesystem::path& downloads);
// Relative paths of all regular files under a folder.
std::vector<std::string> listFiles(const std::filesystem::path& root);

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace vexlo::test
