// The block size of a set already in a folder, read from its index file made by par2 c.
#include <gtest/gtest.h>

#include "codec/par2/Par2BlockSize.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

TEST(Par2BlockSize, FromTheSmallestPar2FileOfTheFolder) {
    TempDir dir;
    EXPECT_EQ(Par2BlockSizeInFolder(dir.path()), 0);  // no .par2 file
    EXPECT_EQ(Par2BlockSizeInFolder(dir / "missing"), 0);
    if (!test::haveProgram("par2")) FAIL() << "the par2 tool is not installed";
    test::writeFile(dir / "a.bin", test::randomBytes(500000, 1));
    ASSERT_TRUE(test::par2Create(dir.path(), "-s100000 -c3 -n1", "a.bin"));
    EXPECT_EQ(Par2BlockSizeInFolder(dir.path()), 100000);
    // A smaller .par2 file that holds no main packet tells nothing.
    test::writeFile(dir / "junk.PAR2", "PAR2\\0PKT but nothing else");
    EXPECT_EQ(Par2BlockSizeInFolder(dir.path()), 0);
}
