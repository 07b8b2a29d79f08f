/*
 * Checks DetectEncoding, which reads a part file and reports its encoding as a string, plus a file
 * name and size taken from a yEnc header. detect() writes the content as part.1 and collects all
 * four results, so each table row states what is found for one input. That includes failures that
 * still name the encoding. Other tests cover a missing file, which resets the outputs, and a
 * deciding line far into the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec/EncodingDetector.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

namespace {

struct Detected {
    bool ok;
    std::string enc, name;
    std::int64_t size;
};

Detected detect(const TempDir& dir, const std::string& content) {
    writeFile(dir / "part.1", content);
    // Zero-initialised, so the fields hold defined values before DetectEncoding fills them.
    Detected d{};
    d.ok = DetectEncoding(dir / "part.1", d.enc, d.name, d.size);
    return d;
}

const std::string uuLine = "M" + std::string(60, 'B');  // 61 characters, no vowel
// Same shape as the UU line, with 'h' as the first character.
const std::string xxLine = "h" + std::string(60, 'B');
// A full 76-character line made only of Base64 alphabet characters.
const std::string b64Line(76, 'Q');

}  // namespace

TEST(DetectEncoding, Table) {
    TempDir dir;
    struct Row {
        const char* what;
        std::string content;
        bool ok;
        const char* enc;
        const char* name;
        std::int64_t size;
    };
    // Rows run in order over the same part file. A yEnc header with a bad or negative size fails
    // but still reports Yenc, and the last row shows the scan stops at the first line that
    // decides.
    const Row rows[] = {
        {"yEnc header", "=ybegin part=1 line=128 size=5000 name=My File.bin\r\n", true, "Yenc", "My File.bin", 5000},
        {"yEnc name untrimmed, size case-insensitive", "=ybegin SIZE=12 Name= a \r\n", true, "Yenc", " a ", 12},
        {"yEnc size not a number", "=ybegin size=12x name=a\r\n", false, "Yenc", "", 0},
        {"yEnc negative size", "=ybegin size=-5 name=a\r\n", false, "Yenc", "", 0},
        {"yEnc without size or name", "=ybegin line=128\r\n", true, "Yenc", "", 0},
        {"=ybegin is case-sensitive", "=YBEGIN size=5 name=a\r\n", true, "Unknown", "", 0},
        {"Base64 line", "\r\nheader: x\r\n" + b64Line + "\r\n", true, "Base64", "", 0},
        {"76 characters with a blank decide nothing", std::string(75, 'Q') + " \r\n", true, "Unknown", "", 0},
        {"UUencode line after begin", "begin 644 a.bin\r\n" + uuLine + "\r\n", true, "Uuencode", "", 0},
        {"M line with a vowel read on", "M" + std::string(59, 'B') + "e\r\n" + uuLine + "\r\n", true, "Uuencode", "", 0},
        {"XXencode line", xxLine + "\r\n", true, "Xxencode", "", 0},
        {"h line with a dot read on", "h" + std::string(59, 'B') + ".\r\n" + xxLine + "\r\n", true, "Xxencode", "", 0},
        {"no deciding line", "hello\r\nworld\r\n", true, "Unknown", "", 0},
        {"empty file", "", true, "Unknown", "", 0},
        {"first deciding line wins", uuLine + "\r\n=ybegin size=1 name=a\r\n", true, "Uuencode", "", 0},
    };
    for (const Row& r : rows) {
        const Detected d = detect(dir, r.content);
        EXPECT_EQ(d.ok, r.ok) << r.what;
        EXPECT_EQ(d.enc, r.enc) << r.what;
        EXPECT_EQ(d.name, r.name) << r.what;
        EXPECT_EQ(d.size, r.size) << r.what;
    }
}

TEST(DetectEncoding, MissingFileFailsAndResetsResults) {
    TempDir dir;
    std::string enc = "Yenc", name = "old";
    std::int64_t size = 9;
    EXPECT_FALSE(DetectEncoding(dir / "nothing", enc, name, size));
    // Values set before the call are overwritten with the Unknown defaults even though the call
    // failed.
    EXPECT_EQ(enc, "Unknown");
    EXPECT_EQ(name, "");
    EXPECT_EQ(size, 0);
}

TEST(DetectEncoding, DecidingLineBeyondTheFirstBuffer) {
    TempDir dir;
    std::string junk;
    while (junk.size() < 200000) junk += "some text line\r\n";
    const Detected d = detect(dir, junk + "=ybegin size=77 name=late.bin\r\n");
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.enc, "Yenc");
    EXPECT_EQ(d.name, "late.bin");
    EXPECT_EQ(d.size, 77);
}
