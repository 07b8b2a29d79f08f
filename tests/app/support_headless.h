#pragma once
// The vexlo program in the headless end-to-end tests: its start, its settings and
// checks of what it downloaded.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestData.h"

namespace vexlo::test {

std::filesystem::path vexloProgram();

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

}  // namespace vexlo::test
