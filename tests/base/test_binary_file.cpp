/*
 * Checks the binary writer and reader. AtomicFileWriter writes to a ".tmp" sibling and replaces
 * the target only on commit. Dropping the writer without commit keeps the old file and removes the
 * temporary one. BinaryReader reads fields back in the order they were written and throws
 * BinaryFormatError on short or inconsistent data. Other checks cover the byte layout, file modes,
 * the buffer size range and keepAside's naming of set-aside files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/BinaryFile.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;

TEST(BinaryFile, RoundTripAllFieldKinds) {
    TempDir dir;
    auto path = dir / "data.vex";
    {
        AtomicFileWriter w;
        ASSERT_TRUE(w.open(path));
        w.versionHeader(10);
        w.i64(-5);
        w.u32(0xDEADBEEF);
        w.f64(39358.5);
        w.str("hello");
        w.str("");
        std::string big(100000, 'x');
        w.str(big);
        ASSERT_TRUE(w.commit());
    }
    // A successful commit leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "data.vex.tmp"));
    BinaryReader r;
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.readVersionHeader(), 10);
    EXPECT_EQ(r.i64(), -5);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_DOUBLE_EQ(r.f64(), 39358.5);
    EXPECT_EQ(r.str(), "hello");
    EXPECT_EQ(r.str(), "");
    EXPECT_EQ(r.str().size(), 100000u);
    EXPECT_TRUE(r.atEnd());
    // Reading past the end throws instead of returning a zero value.
    EXPECT_THROW(r.u8(), BinaryFormatError);
}

TEST(BinaryFile, LittleEndianLayout) {
    TempDir dir;
    AtomicFileWriter w;
    ASSERT_TRUE(w.open(dir / "f"));
    w.versionHeader(3);
    w.u32(0x01020304);
    w.str("ab");
    ASSERT_TRUE(w.commit());
    // The expected bytes are "Ver", the version byte 3, the u32 stored low byte first, and the
    // length 2 as four little-endian bytes followed by "ab": 3+1+4+4+2 = 14 bytes.
    EXPECT_EQ(test::readFile(dir / "f"), std::string("Ver\x03\x04\x03\x02\x01\x02\x00\x00\x00" "ab", 14));
}

TEST(BinaryFile, MissingHeaderLeavesPosition) {
    BinaryReader r;
    r.openMemory(std::string("\x05\x00\x00\x00\x00\x00\x00\x00", 8));
    // Without the "Ver" prefix the result is -1 and nothing is consumed, so i64 still reads 5 from
    // the eight bytes.
    EXPECT_EQ(r.readVersionHeader(), -1);
    EXPECT_EQ(r.i64(), 5);
}

TEST(BinaryFile, HostileStringLengthIsAnError) {
    BinaryReader r;
    // The length prefix claims 0x7FFFFFFF bytes but only three follow, which must throw rather
    // than read past the data.
    r.openMemory(std::string("\xff\xff\xff\x7f" "abc", 7));
    EXPECT_THROW(r.str(), BinaryFormatError);
}

TEST(BinaryFile, FailedWriteKeepsOldFile) {
    TempDir dir;
    auto path = dir / "q.vex";
    ASSERT_TRUE(saveFileAtomic(path, "old"));
    {
        AtomicFileWriter w;
        ASSERT_TRUE(w.open(path));
        w.text("partial");
        // dropped without commit
    }
    EXPECT_EQ(test::readFile(path), "old");
    // Destroying an uncommitted writer also deletes its temporary file.
    EXPECT_FALSE(std::filesystem::exists(dir / "q.vex.tmp"));
}

TEST(BinaryFile, SecretModeIsApplied) {
    TempDir dir;
    ASSERT_TRUE(saveFileAtomic(dir / "s", "x", 0600));
    struct stat st{};
    ASSERT_EQ(::stat((dir / "s").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BinaryFile, BufferSizeRule) {
    TempDir dir;
    std::size_t n = binaryBufferSize(dir.path());
    EXPECT_GE(n, 32768u);
    // The size must lie in [32768, 32768 + 1 MiB).
    EXPECT_LT(n, 32768u + (1u << 20));
}

TEST(BinaryFile, KeepAsideRenames) {
    TempDir dir;
    ASSERT_TRUE(saveFileAtomic(dir / "queue.vex", "junk"));
    auto aside = keepAside(dir / "queue.vex");
    EXPECT_EQ(aside.filename(), "queue.vex.bad");
    EXPECT_FALSE(std::filesystem::exists(dir / "queue.vex"));
    ASSERT_TRUE(saveFileAtomic(dir / "queue.vex", "junk2"));
    // Because queue.vex.bad already exists, the second aside name gets the numeric suffix 1.
    EXPECT_EQ(keepAside(dir / "queue.vex").filename(), "queue.vex.bad1");
}
