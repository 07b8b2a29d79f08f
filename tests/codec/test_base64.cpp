#include <gtest/gtest.h>

#include <string>

#include "codec/LineDecoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

namespace {

std::string decodeB64(const TempDir& dir, const std::string& part, std::string* name = nullptr) {
    writeFile(dir / "part.1", part);
    std::filesystem::remove(dir / "out");
    std::string n;
    std::int64_t pos = 0;
    Md5 md5;
    DecodeBase64Part(dir / "part.1", dir / "out", true, n, pos, md5);
    EXPECT_EQ(pos, static_cast<std::int64_t>(readFile(dir / "out").size()));
    if (name) *name = n;
    return readFile(dir / "out");
}

}  // namespace

TEST(Base64Decode, LineTable) {
    TempDir dir;
    const std::pair<std::string, std::string> rows[] = {
        {"QUJD\r\n", "ABC"},
        {"QUI=\r\n", "AB"},
        {"QQ==\r\n", "A"},
        {"QUJDRA==\r\nQUJD\r\n", "ABCDABC"},  // padding counts per line
        {"Content-Type: application/octet-stream\r\nQUJD\r\n", "ABC"},
        {"QUJDR\r\nQUJD\r\n", "ABC"},          // length not a multiple of 4
        {"--=_boundary\r\nQUJD\r\n", "ABC"},   // first character not in the alphabet
        {"+/+/\r\n", "\xfb\xff\xbf"},
        {"\r\n\r\nAAEC/w==\r\n", std::string("\x00\x01\x02\xff", 4)},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(decodeB64(dir, in), out) << in;
}

TEST(Base64Decode, FileNameFromTheQuotedFilename) {
    TempDir dir;
    std::string name;
    EXPECT_EQ(decodeB64(dir,
                        "Content-Disposition: attachment; filename=\"pic 1.jpg\"\r\n\r\nQUJD\r\n", &name),
              "ABC");
    EXPECT_EQ(name, "pic 1.jpg");
    EXPECT_EQ(decodeB64(dir, "QUJD\r\n", &name), "ABC");
    EXPECT_EQ(name, "");
}

TEST(Base64Decode, LargePartCrossesTheOutputBuffer) {
    TempDir dir;
    // 76-character lines of "AAAA" decode to zero bytes: 1.5 MiB of output.
    const std::string line = std::string(76, 'A') + "\r\n";
    std::string part;
    for (int i = 0; i < 28000; ++i) part += line;
    Md5 md5;
    std::string name;
    std::int64_t pos = 0;
    writeFile(dir / "part.1", part);
    DecodeBase64Part(dir / "part.1", dir / "out", true, name, pos, md5);
    const std::string out = readFile(dir / "out");
    EXPECT_EQ(out, std::string(28000 * 57, '\0'));
    EXPECT_EQ(md5.final(), Md5::of(out.data(), out.size()));
}
