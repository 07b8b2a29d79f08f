/*
 * Tests DecodeUUPart, the uuencode part decoder, in two ways: through the decodeLinePart helper,
 * which returns the decoded bytes, name, position and MD5 for a part, and by direct calls on files
 * in a temporary directory. The tables check begin-line names and which lines count as data. The
 * direct calls check that output goes into an existing file at the running position and that file
 * errors reach the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "DecodeLinePart.h"
#include "support/ArticleEncoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::decodeLinePart;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::uuLines;
using vexlo::test::writeFile;

TEST(UUDecode, RoundTripAllByteValuesAndMd5) {
    TempDir dir;
    std::string data;
    // Multiplying by the odd number 7 reaches every residue mod 256, so the 1000 bytes hold every
    // byte value; for example i = 37 gives 259, which is stored as byte 3.
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
    const auto r = decodeLinePart(dir, "begin 644 file.bin\r\n" + uuLines(data) + "`\r\nend\r\n", DecodeUUPart);
    EXPECT_EQ(r.bytes, data);
    EXPECT_EQ(r.pos, 1000);
    EXPECT_EQ(r.name, "file.bin");
    EXPECT_EQ(r.md5, Md5::of(data.data(), data.size()));
}

TEST(UUDecode, BeginLineNames) {
    TempDir dir;
    const std::pair<const char*, const char*> rows[] = {
        {"begin 644 file.bin", "file.bin"},  {"begin file.bin", "file.bin"},
        {"begin 0644 file.bin", "0644 file.bin"}, {"begin abc", "abc"},
        {"begin", ""},                        {"begin 644 a b", "a b"},
    };
    for (const auto& [line, name] : rows) EXPECT_EQ(decodeLinePart(dir, std::string(line) + "\r\n", DecodeUUPart).name, name) << line;
}

TEST(UUDecode, LineRules) {
    TempDir dir;
    const std::string abc = uuLines("abc");  // "#86)C\r\n"
    struct Row {
        const char* what;
        std::string part;
        std::string out;
    };
    const Row rows[] = {
        {"plain", abc, "abc"},
        {"length minus one not a multiple of 4: dropped", "#86)C9\r\n" + abc, "abc"},
        {"count shorter than the group: rest dropped", "!86)C\r\n", "a"},
        {"nothing after end", abc + "end\r\n" + abc, "abc"},
        {"empty and other lines ignored", "\r\nhello there\r\n`\r\n" + abc, "abc"},
        {"lone LF ends a line too", "#86)C\n#86)C\n", "abcabc"},
    };
    for (const Row& r : rows) EXPECT_EQ(decodeLinePart(dir, r.part, DecodeUUPart).bytes, r.out) << r.what;
}

// The existing 10-byte file is overwritten in place and not truncated: the three bytes land at
// offsets 2 to 4, and pos advances from 2 to 5.
TEST(UUDecode, WritesAtTheRunningPositionOfAnExistingFile) {
    TempDir dir;
    writeFile(dir / "out", "0123456789");
    writeFile(dir / "part.1", uuLines("abc"));
    std::string name;
    std::int64_t pos = 2;
    Md5 md5;
    DecodeUUPart(dir / "part.1", dir / "out", true, name, pos, md5);
    EXPECT_EQ(readFile(dir / "out"), "01abc56789");
    EXPECT_EQ(pos, 5);
}

TEST(UUDecode, FileErrorsPropagate) {
    TempDir dir;
    std::string name;
    std::int64_t pos = 0;
    Md5 md5;
    EXPECT_THROW(DecodeUUPart(dir / "missing", dir / "out", true, name, pos, md5), std::system_error);
    writeFile(dir / "part.1", uuLines("abc"));
    EXPECT_THROW(DecodeUUPart(dir / "part.1", dir / "no" / "out", true, name, pos, md5), std::system_error);
    // Neither failed open (a missing source, or a target in a missing directory) moves pos from 0.
    EXPECT_EQ(pos, 0);
}
