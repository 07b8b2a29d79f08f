#include <gtest/gtest.h>

#include <string>

#include "DecodeLinePart.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::decodeLinePart;
using vexlo::test::TempDir;

namespace {

// The decoded bytes; the running position must have moved past all of them.
std::string decodeB64(const TempDir& dir, const std::string& part, std::string* name = nullptr) {
    const auto r = decodeLinePart(dir, part, DecodeBase64Part);
    EXPECT_EQ(r.pos, static_cast<std::int64_t>(r.bytes.size()));
    if (name) *name = r.name;
    return r.bytes;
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
    const auto r = decodeLinePart(dir, part, DecodeBase64Part);
    EXPECT_EQ(r.bytes, std::string(28000 * 57, '\0'));
    EXPECT_EQ(r.md5, Md5::of(r.bytes.data(), r.bytes.size()));
}
