/*
 * Tests DecodeYencPart, the yEnc article decoder, in its string form. The helpers build
 * single-part articles whose pcrc32 is the CRC32 of the data, and decode with a chosen kernel.
 * Tables pin down header and trailer parsing, CRC normalisation, escape and line-break handling,
 * and what is decoded when the header is missing or repeated. A parameterised suite then runs each
 * vector kernel this CPU supports against the scalar kernel on random and adversarial input, and
 * the scalar output is the reference.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/YencDecoder.h"
#include "support/ArticleEncoders.h"
#include "support/TestData.h"

using namespace vexlo;

namespace {

struct Decoded {
    std::string out;
    Yencres res;
};

// Always feeds MD5 (true), and returns the output together with the parsed header and trailer
// fields.
Decoded decode(std::string_view article, YencKernel k = YencKernel::Scalar) {
    Decoded d;
    Md5 md5;
    DecodeYencPart(article, d.out, true, d.res, md5, k);
    return d;
}

// Builds one part that covers the whole data, from 1 to its size, with pcrc32 set to hex8 of the
// data's CRC32 so that calccrc can be compared against it.
std::string article(std::string_view data, std::string_view name = "f.bin") {
    const std::string crc = hex8(Crc32Update(0, data.data(), data.size()));
    return "=ybegin part=1 line=128 size=" + std::to_string(data.size()) + " name=" + std::string(name) +
           "\r\n=ypart begin=1 end=" + std::to_string(data.size()) + "\r\n" + test::yencLines(data) +
           "=yend size=" + std::to_string(data.size()) + " part=1 pcrc32=" + crc + "\r\n";
}

// Gives 768 bytes, every value three times, which includes the values yEnc has to escape.
std::string allBytes() {
    std::string s;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

}  // namespace

TEST(Yenc, RoundTripOfEveryByteValueWithMatchingCrc) {
    const std::string data = allBytes();
    const Decoded d = decode(article(data));
    EXPECT_EQ(d.out, data);
    EXPECT_EQ(d.res.calccrc, d.res.pcrc32);
    // calccrc is always eight hex digits, even for CRCs with leading zero digits.
    EXPECT_EQ(d.res.calccrc.size(), 8u);
    EXPECT_EQ(d.res.name, "f.bin");
    EXPECT_EQ(d.res.begin, "1");
    EXPECT_EQ(d.res.end, std::to_string(data.size()));
    EXPECT_EQ(d.res.endsize, std::to_string(data.size()));
    // The article has part=1, so multipart is set; the second case below has no part= and is not
    // multipart.
    EXPECT_TRUE(d.res.multipart);
}

TEST(Yenc, HeaderFieldsWithBlankInName) {
    // The trailing blank after the name is dropped but the blank inside it is kept, so name
    // becomes "a b.bin".
    const Decoded d = decode("=ybegin part=1 line=128 size=5000 name=a b.bin \r\n=yend size=0\r\n");
    EXPECT_EQ(d.res.part, "1");
    EXPECT_EQ(d.res.line, "128");
    EXPECT_EQ(d.res.size, "5000");
    EXPECT_EQ(d.res.name, "a b.bin");
    EXPECT_TRUE(d.res.multipart);
    EXPECT_EQ(d.res.total, "");
    const Decoded single = decode("=ybegin line=128 size=3 total=7 name=x\r\nabc\r\n=yend size=3\r\n");
    EXPECT_FALSE(single.res.multipart);
    EXPECT_EQ(single.res.total, "7");
}

// One row per edge of the keyword and escape rules: article, expected output, check of the fields.
TEST(Yenc, EdgeCaseTable) {
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int c : v) s += static_cast<char>(c);
        return s;
    };
    struct Row {
        const char* what;
        std::string in;
        std::string out;
    };
    // Data bytes decode as the character minus 42; an escaped character is also reduced by 64
    // first, so "=J" gives 74 - 64 - 42 = -32, which wraps to 224, and "kl" gives 'A' 'B'.
    const std::vector<Row> rows = {
        {"escaped J is 224", "=ybegin size=1 name=x\r\n=J\r\n=yend size=1\r\n", bytes({224})},
        {"escape survives a line break", "=ybegin size=2 name=x\r\nk=\r\nJ\r\n=yend\r\n", bytes({'k' - 42, 224})},
        {"no header: whole article from the first byte", "kl\r\nmn", "ABCD"},
        {"header without name=: decoded from the first byte, keyword lines excepted",
         "kk\r\n=ybegin size=4 line=1\r\nlm\r\n=yend size=4\r\n", "AABC"},
        {"nothing after =yend", "=ybegin size=1 name=x\r\nk\r\n=yend size=1\r\nlmn\r\n", "A"},
        {"second =ybegin ends the decoding", "=ybegin size=1 name=x\r\nk\r\n=ybegin size=9 name=y\r\nlmn\r\n", "A"},
        {"CR and LF are skipped anywhere", "=ybegin name=x\r\n\r\nk\n\rl\r\r\n\nm\r\n=yend\r\n", "ABC"},
        {"keyword line at the very end without terminator", "=ybegin name=x\r\nkl\r\n=yend size=2", "AB"},
        {"y that is not escaped is data", "=ybegin name=x\r\ny\r\n=yend\r\n", bytes({'y' - 42})},
        {"empty article", "", ""},
    };
    for (const Row& r : rows) {
        // Every row runs under all four kernel values, and only the output and calccrc are
        // compared.
        for (YencKernel k : {YencKernel::Scalar, YencKernel::Sse2, YencKernel::Avx2, YencKernel::Avx512}) {
            const Decoded d = decode(r.in, k);
            EXPECT_EQ(d.out, r.out) << r.what << " / " << yencKernelName(k);
            // calccrc must match the CRC of the bytes actually written, not any size or CRC given
            // in the article.
            EXPECT_EQ(d.res.calccrc, hex8(Crc32Update(0, r.out.data(), r.out.size()))) << r.what;
        }
    }
}

// Without =ybegin, every parsed field stays empty and multipart stays false, yet calccrc still
// covers the decoded bytes.
TEST(Yenc, NoHeaderLeavesEveryFieldButCalccrcEmpty) {
    const Decoded d = decode("abc\r\ndef\r\n");
    const Yencres& r = d.res;
    for (const std::string* f : {&r.line, &r.size, &r.endsize, &r.name, &r.begin, &r.end, &r.part, &r.total,
                                 &r.crc32, &r.pcrc32})
        EXPECT_TRUE(f->empty());
    EXPECT_FALSE(r.multipart);
    EXPECT_EQ(r.calccrc, hex8(Crc32Update(0, d.out.data(), d.out.size())));
}

TEST(Yenc, TrailerCrcNormalisation) {
    struct Row {
        const char* trailer;
        const char* crc32;
        const char* pcrc32;
        const char* endsize;
    };
    // CRCs are left-padded with zeros to eight digits and upper-cased, and a value longer than
    // eight digits is kept as it is. size= at the end of the line is empty, while a CRC there is
    // still read.
    const Row rows[] = {
        {"=yend size=0 part=1 pcrc32=1a2b", "", "00001A2B", "0"},
        {"=yend size=0 crc32=abcdef01", "ABCDEF01", "", "0"},
        {"=yend size=0 pcrc32=ff crc32=0", "00000000", "000000FF", "0"},
        {"=yend size=0 crc32=123456789 pcrc32=deadbeef ", "123456789", "DEADBEEF", "0"},
        {"=yend size=0 ", "", "", "0"},
        {"=yend size=7", "", "", ""},  // a value with no blank behind it is empty
    };
    for (const Row& r : rows) {
        const Decoded d = decode(std::string("=ybegin name=x\r\n") + r.trailer + "\r\n");
        EXPECT_EQ(d.res.crc32, r.crc32) << r.trailer;
        EXPECT_EQ(d.res.pcrc32, r.pcrc32) << r.trailer;
        EXPECT_EQ(d.res.endsize, r.endsize) << r.trailer;
    }
    EXPECT_EQ(normaliseCrc(""), "");
    // Normalisation stops at the first blank: "a b" keeps only "a".
    EXPECT_EQ(normaliseCrc("a b"), "0000000A");
}

// In =ybegin, name runs to the end of the line, so a later size= becomes part of the name, and
// size has no blank behind it and stays empty.
TEST(Yenc, SizeAsLastFieldIsEmpty) {
    const Decoded d = decode("=ybegin line=128 name=x size=5000\r\n");
    EXPECT_EQ(d.res.size, "");
    EXPECT_EQ(d.res.name, "x size=5000");
}

// The same Yencres is reused for both calls; only the Md5 objects are compared.
TEST(Yenc, FeedsMd5OnlyWhenAsked) {
    const std::string data = allBytes();
    const std::string a = article(data);
    Md5 fed, unfed;
    std::string out1, out2;
    Yencres r;
    DecodeYencPart(a, out1, true, r, fed);
    DecodeYencPart(a, out2, false, r, unfed);
    EXPECT_EQ(fed.final(), Md5::of(data.data(), data.size()));
    // With the flag false the Md5 is never fed, so its digest equals that of empty input.
    EXPECT_EQ(unfed.final(), Md5::of("", 0));
}

// The vector kernels must give the scalar rules' bytes and fields on any input.
class YencKernels : public ::testing::TestWithParam<YencKernel> {};

// The vector kernels this CPU runs (each forced, whatever Auto would pick).
std::vector<YencKernel> kernelsOfThisCpu() {
    std::vector<YencKernel> k;
    for (YencKernel v : {YencKernel::Sse2, YencKernel::Avx2, YencKernel::Avx512})
        if (yencKernelAvailable(v)) k.push_back(v);
    return k;
}

// The fixed seed makes the 30000 iterations repeatable, so a failing iteration number can be
// rerun.
TEST_P(YencKernels, AgreeWithScalarOnRandomAndAdversarialInput) {
    const YencKernel k = GetParam();
    std::mt19937 rng(1234);
    const std::string specials = "==\r\n\r\nyy\0.";
    const std::string headers[] = {"", "=ybegin part=1 line=128 size=10 name=a\r\n=ypart begin=1 end=10\r\n",
                                   "=ybegin size=10\r\n"};
    const std::string inserts[] = {"=yend size=3 pcrc32=12\r\n", "=ybegin name=q\r\n", "=ypart begin=5 end=9\r\n",
                                   "=\r\n", "=y", "\r\n\r\n\r\n", "=="};
    for (int iter = 0; iter < 30000; ++iter) {
        // Each mode leans its input toward different content: raw bytes, specials, whole keyword
        // lines, or runs of CR or LF.
        const int mode = iter % 4;
        // Every 50th iteration allows up to 4999 bytes instead of 199, so that long vector paths
        // are covered.
        const std::size_t len = rng() % (iter % 50 == 0 ? 5000 : 200);
        std::string s = headers[rng() % 3];
        while (s.size() < len) {
            const unsigned r = rng() % 100;
            if (mode == 0) {
                s += static_cast<char>(rng());  // all byte values
            } else if (mode == 1 && r < 30) {
                s += specials[rng() % specials.size()];
            } else if (mode == 2 && r < 3) {
                s += inserts[rng() % std::size(inserts)];
            } else if (mode == 3 && r < 10) {
                s += std::string(rng() % 5 + 1, (rng() & 1) ? '\r' : '\n');
            } else {
                s += static_cast<char>(rng());
            }
        }
        // An escape character as the last byte has nothing after it to apply to; every kernel must
        // treat it as scalar does.
        if (rng() % 4 == 0) s += '=';  // escape at the very end
        const Decoded want = decode(s, YencKernel::Scalar);
        const Decoded got = decode(s, k);
        ASSERT_EQ(got.out, want.out) << "iteration " << iter;
        ASSERT_EQ(got.res.name, want.res.name);
        ASSERT_EQ(got.res.begin, want.res.begin);
        ASSERT_EQ(got.res.pcrc32, want.res.pcrc32);
        ASSERT_EQ(got.res.crc32, want.res.crc32);
        ASSERT_EQ(got.res.endsize, want.res.endsize);
        ASSERT_EQ(got.res.calccrc, want.res.calccrc);
    }
}

TEST_P(YencKernels, EscapeAtEveryBlockPosition) {
    const YencKernel k = GetParam();
    // Padding from 0 to 139 bytes of data moves each tail to every offset after the header, so the
    // escape, a line break inside an escape, or a =ypart line meets each position inside the
    // kernels' blocks.
    for (std::size_t pos = 0; pos < 140; ++pos) {
        for (const char* tail : {"=J", "=\r\nJ", "==J", "=y", "=\nJ", "\r\n=ypart begin=3 end=4\r\nab"}) {
            std::string s = "=ybegin name=x\r\n" + std::string(pos, 'k') + tail + std::string(70, 'm');
            ASSERT_EQ(decode(s, k).out, decode(s, YencKernel::Scalar).out) << pos << " " << tail;
        }
    }
}

TEST_P(YencKernels, RealArticleDecodes) {
    const YencKernel k = GetParam();
    // Checks that asking for this kernel really selects it and does not quietly fall back to
    // scalar.
    ASSERT_STRNE(yencKernelName(k), "scalar") << "the kernel asked for runs";
    const std::string data = test::randomBytes(300000, 5);
    const Decoded d = decode(article(data), k);
    EXPECT_EQ(d.out, data);
    EXPECT_EQ(d.res.calccrc, d.res.pcrc32);
}

// kernelsOfThisCpu only yields Sse2, Avx2 and Avx512, so the default branch names Avx512.
INSTANTIATE_TEST_SUITE_P(Kernels, YencKernels, ::testing::ValuesIn(kernelsOfThisCpu()),
                         [](const auto& info) {
                             switch (info.param) {
                             case YencKernel::Sse2: return std::string("Sse2");
                             case YencKernel::Avx2: return std::string("Avx2");
                             default: return std::string("Avx512");
                             }
                         });
