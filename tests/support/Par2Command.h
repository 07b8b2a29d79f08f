#pragma once
// PAR2 sets made by the par2 tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vexlo::test {

// Runs "par2 c -q -q <options> set.par2 <files>" in `dir`; fails with the tool's output.
::testing::AssertionResult par2Create(const std::filesystem::path& dir, const std::string& options,
                                      const std::string& files);

}  // namespace vexlo::test
