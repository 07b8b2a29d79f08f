#pragma once
// Helpers shared by the tests: scratch folders, fixture locations, child processes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexlo::test {

// A fresh folder under the system temp folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The shared folder with test peers and fixtures (VEXLO_SHARED_DIR), or empty when absent.
std::filesystem::path sharedDir();
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
// A program of this build, `rel` below the build folder (e.g. "tools/nserv/vexlo-nserv").
std::filesystem::path builtProgram(const std::filesystem::path& rel);

std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& data);

// Runs a shell command, returns its exit status and captures standard output.
int runCommand(const std::string& cmd, std::string* out = nullptr);
// `s` as one single-quoted shell word.
std::string shellQuote(const std::string& s);

// Polls `done` every 20 ms; false when it is still false after `timeout`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// True when an executable of that name is on the PATH.
bool haveProgram(const std::string& name);

}  // namespace vexlo::test
