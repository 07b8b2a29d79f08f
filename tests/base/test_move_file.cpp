/*
 * Checks moveFile. It must rename within a folder, replacing an existing target, and return false
 * while leaving the source intact when the source or the target folder is missing. A move across
 * file systems must copy the data intact, remove the source and leave no ".tmp" file; it runs only
 * when /dev/shm is on a different device than the temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "base/MoveFile.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;
namespace fs = std::filesystem;

namespace {
dev_t deviceOf(const fs::path& p) {
    struct stat st {};
    // Returns 0 when stat fails, so an unreadable path never matches a real device.
    return ::stat(p.c_str(), &st) == 0 ? st.st_dev : 0;
}
}  // namespace

TEST(MoveFile, RenamesReplacesAndKeepsTheSourceOnFailure) {
    test::TempDir dir;
    test::writeFile(dir / "a", "one");
    test::writeFile(dir / "b", "old");
    EXPECT_TRUE(moveFile(dir / "a", dir / "b"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(test::readFile(dir / "b"), "one");
    // No such source, or a target folder that does not exist.
    EXPECT_FALSE(moveFile(dir / "missing", dir / "c"));
    test::writeFile(dir / "d", "two");
    EXPECT_FALSE(moveFile(dir / "d", dir / "no" / "such" / "d"));
    EXPECT_EQ(test::readFile(dir / "d"), "two");
}

TEST(MoveFile, AcrossFileSystemsCopiesUnderATemporaryNameFirst) {
    const fs::path shm = "/dev/shm";
    test::TempDir dir;
    if (!fs::is_directory(shm) || deviceOf(shm) == deviceOf(dir.path())) GTEST_SKIP() << "no second file system";
    // The process id in the name keeps concurrent test runs from sharing a file.
    const fs::path from = shm / ("vexlo-move-" + std::to_string(::getpid()));
    const std::string data = test::randomBytes(300000, 5);
    test::writeFile(from, data);
    EXPECT_TRUE(moveFile(from, dir / "x.nzb"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(test::readFile(dir / "x.nzb"), data);
    // The copy goes to a temporary name that must be gone once the move succeeds.
    EXPECT_FALSE(fs::exists(dir / "x.nzb.tmp"));
}
