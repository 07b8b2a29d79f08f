/*
 * Runs par2 to create a PAR2 set named set.par2 in a folder and turns a nonzero exit into a gtest
 * failure carrying the tool's output.
 */
#include "support/Par2Command.h"

#include "support/TestSupport.h"

namespace vexlo::test {

::testing::AssertionResult par2Create(const std::filesystem::path& dir, const std::string& options,
                                      const std::string& files) {
    std::string out;
    // `options` and `files` are inserted without quoting, so a caller can pass several words in
    // one argument; only dir is quoted.
    const int rc = runCommand("cd '" + dir.string() + "' && par2 c -q -q " + options + " set.par2 " + files + " 2>&1", &out);
    if (rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "par2 c " << options << " exited with " << rc << ":\n" << out;
}

}  // namespace vexlo::test
