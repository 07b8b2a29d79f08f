#include <gtest/gtest.h>

#include <filesystem>

#include "engine/PartFile.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

TEST(PartFile, WritesTheBodyUnderItsNameAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path folder = dir / "0123456789abcdef0123456789abcdef";  // created on first use
    const std::string body = "=ybegin part=1 line=128 size=3 name=a\\r\\nabc\r\n=yend size=3\r\n";
    ASSERT_TRUE(writePartFile(folder, 7, body));
    EXPECT_EQ(readFile(folder / "part.7"), body);
    EXPECT_FALSE(fs::exists(folder / "part.7.tmp"));
    // A fetched-again article replaces the old part; an empty body is an empty part.
    ASSERT_TRUE(writePartFile(folder, 7, "x\r\n"));
    EXPECT_EQ(readFile(folder / "part.7"), "x\r\n");
    ASSERT_TRUE(writePartFile(folder, 8, ""));
    EXPECT_TRUE(fs::exists(folder / "part.8"));
    EXPECT_EQ(fs::file_size(folder / "part.8"), 0u);
}

TEST(PartFile, FailureLeavesNeitherPartNorTemporaryFile) {
    TempDir dir;
    writeFile(dir / "blocked", "a file where the folder should be");
    EXPECT_FALSE(writePartFile(dir / "blocked", 1, "body\r\n"));
    // The target name taken by a folder: the rename fails and the temporary file goes.
    fs::create_directories(dir / "id" / "part.2");
    EXPECT_FALSE(writePartFile(dir / "id", 2, "body\r\n"));
    EXPECT_FALSE(fs::exists(dir / "id" / "part.2.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "id" / "part.2"));
}
