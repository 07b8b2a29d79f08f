#pragma once
// Where a peer started by the running test keeps its output, so a failure can be
// diagnosed after the test's scratch folders are gone.
#include <filesystem>
#include <string>

namespace vexlo::test {

// <build>/Testing/peer-logs/<suite>.<test>-<name>.log; the folder is created.
std::filesystem::path peerLogPath(const std::string& name);

}  // namespace vexlo::test
