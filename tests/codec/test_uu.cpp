#include <gtest/gtest.h>

#include <string>

#include "codec/LineDecoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

namespace {

// UUencode lines of up to 45 bytes, count character first.
std::string uuLines(std::string_view data) {
    auto ch = [](unsigned v) { return static_cast<char>(v ? v + 32 : '`'); };
    std::string s;
    for (std::size_t off = 0; off < data.size(); off += 45) {
        const std::string_view chunk = data.substr(off, 45);
        s += static_cast<char>(32 + chunk.size());
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            const unsigned a = static_cast<unsigned char>(chunk[i]);
            const unsigned b = i + 1 < chunk.size() ? static_cast<unsigned char>(chunk[i + 1]) : 0;
            const unsigned c = i + 2 < chunk.size() ? static_cast<unsigned char>(chunk[i + 2]) : 0;
            s += ch(a >> 2);
            s += ch(((a & 3) << 4) | (b >> 4));
            s += ch(((b & 15) << 2) | (c >> 6));
            s += ch(c & 63);
        }
        s += "\r\n";
    }
    return s;
}

struct Result {
    std::string bytes, name;
    std::int64_t pos = 0;
};

Result decodeUU(const TempDir& dir, const std::string& part) {
    writeFile(dir / "part.1", part);
    Result r;
    Md5 md5;
    std::filesystem::remove(dir / "out");
    DecodeUUPart(dir / "part.1", dir / "out", true, r.name, r.pos, md5);
    r.bytes = readFile(dir / "out");
    return r;
}

}  // namespace

TEST(UUDecode, RoundTripAllByteValuesAndMd5) {
    TempDir dir;
    std::string data;
    for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
    writeFile(dir / "part.1", "begin 644 file.bin\r\n" + uuLines(data) + "`\r\nend\r\n");
    std::string name;
    std::int64_t pos = 0;
    Md5 md5;
    DecodeUUPart(dir / "part.1", dir / "out", true, name, pos, md5);
    EXPECT_EQ(readFile(dir / "out"), data);
    EXPECT_EQ(pos, 1000);
    EXPECT_EQ(name, "file.bin");
    EXPECT_EQ(md5.final(), Md5::of(data.data(), data.size()));
}

TEST(UUDecode, BeginLineNames) {
    TempDir dir;
    const std::pair<const char*, const char*> rows[] = {
        {"begin 644 file.bin", "file.bin"},  {"begin file.bin", "file.bin"},
        {"begin 0644 file.bin", "0644 file.bin"}, {"begin abc", "abc"},
        {"begin", ""},                        {"begin 644 a b", "a b"},
    };
    for (const auto& [line, name] : rows) EXPECT_EQ(decodeUU(dir, std::string(line) + "\r\n").name, name) << line;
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
    for (const Row& r : rows) EXPECT_EQ(decodeUU(dir, r.part).bytes, r.out) << r.what;
}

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
    EXPECT_EQ(pos, 0);
}
