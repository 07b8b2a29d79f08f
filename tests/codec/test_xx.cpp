#include <gtest/gtest.h>

#include <string>

#include "codec/LineDecoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::readFile;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

namespace {

const char kXX[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string xxLines(std::string_view data) {
    std::string s;
    for (std::size_t off = 0; off < data.size(); off += 45) {
        const std::string_view chunk = data.substr(off, 45);
        s += kXX[chunk.size()];
        for (std::size_t i = 0; i < chunk.size(); i += 3) {
            const unsigned a = static_cast<unsigned char>(chunk[i]);
            const unsigned b = i + 1 < chunk.size() ? static_cast<unsigned char>(chunk[i + 1]) : 0;
            const unsigned c = i + 2 < chunk.size() ? static_cast<unsigned char>(chunk[i + 2]) : 0;
            s += kXX[a >> 2];
            s += kXX[((a & 3) << 4) | (b >> 4)];
            s += kXX[((b & 15) << 2) | (c >> 6)];
            s += kXX[c & 63];
        }
        s += "\r\n";
    }
    return s;
}

std::string decodeXX(const TempDir& dir, const std::string& part, std::string* name = nullptr) {
    writeFile(dir / "part.1", part);
    std::filesystem::remove(dir / "out");
    std::string n;
    std::int64_t pos = 0;
    Md5 md5;
    DecodeXXPart(dir / "part.1", dir / "out", true, n, pos, md5);
    if (name) *name = n;
    return readFile(dir / "out");
}

}  // namespace

TEST(XXDecode, RoundTripAllByteValues) {
    TempDir dir;
    std::string data;
    for (int i = 0; i < 3 * 256 + 1; ++i) data += static_cast<char>(i);
    std::string name;
    EXPECT_EQ(decodeXX(dir, "begin 644 x.dat\r\n" + xxLines(data) + "+\r\nend\r\n", &name), data);
    EXPECT_EQ(name, "x.dat");
}

TEST(XXDecode, LineRules) {
    TempDir dir;
    const std::string abc = xxLines("abc");
    struct Row {
        const char* what;
        std::string part;
        std::string out;
    };
    const Row rows[] = {
        {"count character above h is no data line", "i" + abc.substr(1) + abc, "abc"},
        {"bad length dropped whole", abc.substr(0, 5) + "x\r\n" + abc, "abc"},
        {"count '-' is one byte", "-" + abc.substr(1), "a"},
        {"nothing after end", abc + "end\r\n" + abc, "abc"},
    };
    for (const Row& r : rows) EXPECT_EQ(decodeXX(dir, r.part), r.out) << r.what;
}
