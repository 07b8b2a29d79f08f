#include "support/PeerLog.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace vexlo::test {

// Builds the path of a peer's log from the running test's suite, test name and a peer name.
fs::path peerLogPath(const std::string& name) {
    std::string test = "no-test";
    // Outside a running test the name is "no-test".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized test names contain "/", which would otherwise split the file name into
    // folders.
    for (char& c : test)
        if (c == '/') c = '_';
    const fs::path dir = binaryDir() / "Testing" / "peer-logs";
    std::error_code ec;
    // Errors are ignored; a folder that cannot be made shows up later as a failed write.
    fs::create_directories(dir, ec);
    return dir / (test + "-" + name + ".log");
}

}  // namespace vexlo::test
