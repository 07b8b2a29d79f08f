/*
 * Tests DecodeXXPart through decodeLinePart: a round trip over every byte value that keeps the
 * begin-line name, and a table of which lines count as data.
 */
#include <gtest/gtest.h>

#include <string>

#include "DecodeLinePart.h"
#include "support/ArticleEncoders.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::decodeLinePart;
using vexlo::test::TempDir;
using vexlo::test::xxLines;

TEST(XXDecode, RoundTripAllByteValues) {
    TempDir dir;
    std::string data;
    // This gives 769 bytes, each value three times plus one more, so the last encoded group is
    // only partly filled.
    for (int i = 0; i < 3 * 256 + 1; ++i) data += static_cast<char>(i);
    const auto r = decodeLinePart(dir, "begin 644 x.dat\r\n" + xxLines(data) + "+\r\nend\r\n", DecodeXXPart);
    EXPECT_EQ(r.bytes, data);
    EXPECT_EQ(r.name, "x.dat");
}

TEST(XXDecode, LineRules) {
    TempDir dir;
    const std::string abc = xxLines("abc");
    struct Row {
        const char* what;
        std::string part;
        std::string out;
    };
    // Each row puts a bad or unusual line before the good one, so the expected output shows what
    // the bad line added.
    const Row rows[] = {
        {"count character above h is no data line", "i" + abc.substr(1) + abc, "abc"},
        {"bad length dropped whole", abc.substr(0, 5) + "x\r\n" + abc, "abc"},
        {"count '-' is one byte", "-" + abc.substr(1), "a"},
        {"nothing after end", abc + "end\r\n" + abc, "abc"},
    };
    for (const Row& r : rows) EXPECT_EQ(decodeLinePart(dir, r.part, DecodeXXPart).bytes, r.out) << r.what;
}
