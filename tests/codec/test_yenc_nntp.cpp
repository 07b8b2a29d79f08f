// yEnc decoding straight from NNTP reply data against the line-by-line path: the
// connection's line buffer, end line and dot-unstuffing, then DecodeYencPart.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/YencDecoder.h"
#include "codec/YencNntpDecoder.h"
#include "nntp/DotUnstuff.h"
#include "nntp/LineBuffer.h"
#include "support/TestData.h"

using namespace vexlo;

namespace {

// Control characters spelled out, for failure messages.
std::string printable(std::string_view s) {
    std::string r;
    for (unsigned char c : s) {
        if (c == '\r') r += "\\r";
        else if (c == '\n') r += "\\n";
        else if (c < 32 || c > 126) r += "\\x" + hex8(c).substr(6);
        else r += static_cast<char>(c);
    }
    return r.size() > 200 ? r.substr(0, 200) + "..." : r;
}

struct Result {
    std::string out;
    Yencres res;
    std::size_t taken = 0;
    bool ended = false;
};

// What the client does today: lines ended by CR LF, "." alone ends the reply, the
// rest unstuffed and kept with their CR LF, the body decoded as one article.
Result lineByLine(std::string_view raw) {
    LineBuffer lines;
    lines.append(raw.data(), raw.size());
    std::string body;
    Result r;
    std::string_view line;
    while (lines.nextLine(line)) {
        r.taken += line.size() + 2;
        if (isTerminatorLine(line)) {
            r.ended = true;
            break;
        }
        line = dotUnstuff(line);
        body.append(line);
        body += "\r\n";
    }
    Md5 md5;
    DecodeYencPart(body, r.out, false, r.res, md5, YencKernel::Scalar);
    return r;
}

// Feeds raw in pieces ending at the given offsets (the last piece runs to the end),
// each piece from its own buffer so that nothing can be read around it.
Result streamed(std::string_view raw, const std::vector<std::size_t>& cuts, YencKernel k) {
    YencNntpDecoder d(k);
    d.reset();
    Result r;
    std::vector<char> out;
    std::size_t from = 0;
    for (std::size_t c = 0; c <= cuts.size() && !d.ended(); ++c) {
        const std::size_t to = c < cuts.size() ? cuts[c] : raw.size();
        const std::vector<char> piece(raw.begin() + static_cast<std::ptrdiff_t>(from),
                                      raw.begin() + static_cast<std::ptrdiff_t>(to));
        out.resize(d.size() + yencOutputRoom(piece.size()));
        const std::size_t took = d.feed(piece.data(), piece.size(), out.data());
        EXPECT_TRUE(took == piece.size() || d.ended()) << "stopped early without the end line";
        r.taken += took;
        from = to;
    }
    r.ended = d.ended();
    r.out.assign(out.data(), d.size());
    r.res = d.result();
    return r;
}

void expectSame(const Result& got, const Result& want, const std::string& what) {
    ASSERT_EQ(got.ended, want.ended) << what;
    ASSERT_EQ(got.taken, want.taken) << what;
    ASSERT_EQ(got.out, want.out) << what;
    const Yencres &a = got.res, &b = want.res;
    ASSERT_EQ(a.name, b.name) << what;
    ASSERT_EQ(a.line, b.line) << what;
    ASSERT_EQ(a.size, b.size) << what;
    ASSERT_EQ(a.endsize, b.endsize) << what;
    ASSERT_EQ(a.begin, b.begin) << what;
    ASSERT_EQ(a.end, b.end) << what;
    ASSERT_EQ(a.part, b.part) << what;
    ASSERT_EQ(a.total, b.total) << what;
    ASSERT_EQ(a.crc32, b.crc32) << what;
    ASSERT_EQ(a.pcrc32, b.pcrc32) << what;
    ASSERT_EQ(a.calccrc, b.calccrc) << what;
    ASSERT_EQ(a.multipart, b.multipart) << what;
}

// A raw reply: random lines from an alphabet heavy in what the rules care about,
// then the end line and the start of the next reply.
std::string randomReply(std::mt19937& rng, std::size_t len) {
    static const std::string heads[] = {"", "=ybegin part=1 line=128 size=99 name=a b.bin\r\n=ypart begin=1 end=99\r\n",
                                        "=ybegin size=7 line=64\r\n", ".\r\n"};
    static const std::string inserts[] = {"\r\n..", "\r\n.", "\r\n.\r", "\r\n.\n", "=\r\n", "=\r\n..", "=y",
                                          "\r\n=yend size=4 pcrc32=abc crc32=1\r\n", "\r\n=ybegin name=late\r\n",
                                          "\r\n=ypart begin=3 end=9 \r\n", "==", "\n.", "\r\r\n", "\r\n.\r\n"};
    std::string s = heads[rng() % std::size(heads)];
    const unsigned mode = rng() % 3;
    while (s.size() < len) {
        const unsigned r = rng() % 100;
        if (r < (mode == 0 ? 2u : 6u)) s += inserts[rng() % std::size(inserts)];
        else if (r < 12) s += "=.\r\ny"[rng() % 5];
        else if (r < 14) s += "\r\n";
        else s += static_cast<char>(rng());
    }
    return s + "\r\n.\r\n222 0 <next@x>\r\n";
}

class YencNntp : public ::testing::TestWithParam<YencKernel> {};

// Scalar, and AVX2 where the CPU runs it.
std::vector<YencKernel> kernelsOfThisCpu() {
    std::vector<YencKernel> k{YencKernel::Scalar};
    if (yencKernelAvailable(YencKernel::Avx2)) k.push_back(YencKernel::Avx2);
    return k;
}

TEST_P(YencNntp, RunsTheKernelAskedFor) {
    EXPECT_STREQ(YencNntpDecoder(GetParam()).kernelName(), GetParam() == YencKernel::Scalar ? "scalar" : "avx2");
}

TEST_P(YencNntp, EdgeCaseTable) {
    const std::string head = "=ybegin part=1 line=128 size=3 name=x\r\n";
    const std::string plain(100, 'k');  // long enough for a vector block on either side
    const std::vector<std::string> replies = {
        ".\r\n",                                              // empty reply
        head + "..abc\r\n.\r\n",                              // doubled dot
        head + "...\r\n" + plain + "\r\n.\r\n",               // three dots keep two
        head + ".abc\r\n.\r\n",                               // a single leading dot stays
        head + ".\rx\r\n.\r\n",                               // "." then CR without LF
        head + ".\n" + plain + "\r\n.\r\n",                   // "." then a bare LF
        head + plain + "\n.\r\n" + plain + "\r\n.\r\n",       // bare LF is no line end
        head + plain + "=\r\n..n" + plain + "\r\n.\r\n",      // escape over a line end and a dot
        head + plain + "=\r\n.\r\n",                          // escape before the end line
        head + plain + "\r\n=yend size=3 crc32=1a\r\njunk\r\n.\r\n",
        "=ybegin size=3\r\n" + plain + "\r\n.\r\n",           // no name: the whole reply decodes
        plain + "\r\n=ybegin name=late\r\n" + plain + "\r\n.\r\n",  // data before the header is dropped
        head + plain + "\r\n=ybegin name=second\r\n" + plain + "\r\n.\r\n",
        head + "=ypart begin=1 end=3\r\n" + plain + "\r\n..\r\n.\r\n",  // ".." alone is a dot
        head + plain + "\r\n.\r\n" + plain,                   // the next reply follows
        head + plain + "\r\n. \r\n" + plain + "\r\n.\r\n",    // ". " is no end line
    };
    for (const std::string& raw : replies) {
        const Result want = lineByLine(raw);
        for (std::size_t cut = 0; cut <= raw.size(); ++cut)
            expectSame(streamed(raw, {cut}, GetParam()), want, printable(raw) + " cut at " + std::to_string(cut));
    }
}

TEST_P(YencNntp, RandomRepliesInEverySplit) {
    std::mt19937 rng(35);
    for (int iter = 0; iter < 300; ++iter) {
        const std::string raw = randomReply(rng, rng() % (iter % 10 == 0 ? 2000 : 300));
        const Result want = lineByLine(raw);
        const std::string what = "iteration " + std::to_string(iter);
        expectSame(streamed(raw, {}, GetParam()), want, what);
        for (std::size_t cut = 1; cut < raw.size(); ++cut)
            expectSame(streamed(raw, {cut}, GetParam()), want, what + " cut " + std::to_string(cut));
        for (int k = 0; k < 20; ++k) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = rng() % 70; at < raw.size(); at += 1 + rng() % 70) cuts.push_back(at);
            expectSame(streamed(raw, cuts, GetParam()), want, what + " in " + std::to_string(cuts.size()) + " pieces");
        }
    }
}

TEST_P(YencNntp, SequenceAtEveryBlockPosition) {
    const std::string head = "=ybegin name=x\r\n";
    for (std::size_t pos = 0; pos < 140; ++pos)
        for (const char* seq : {"\r\n..J", "\r\n.\r\n", "=\r\n..J", "=\r\nJ", "\r\n=ypart begin=3 end=4\r\nab",
                                "==J", "\n.J", "=y", "\r\n.\rJ"}) {
            const std::string raw = head + std::string(pos, 'k') + seq + std::string(150, 'm') + "\r\n.\r\n";
            const Result want = lineByLine(raw);
            expectSame(streamed(raw, {}, GetParam()), want, std::to_string(pos) + " " + printable(seq));
            expectSame(streamed(raw, {head.size() + pos + 1}, GetParam()), want,
                       std::to_string(pos) + " split " + printable(seq));
        }
}

// A posted article whose lines start with unescaped dots, stuffed as a server sends it.
TEST_P(YencNntp, RealArticleInReceiveSizedPieces) {
    const std::string data = test::randomBytes(400000, 9);
    std::string body = "=ybegin part=1 line=128 size=400000 name=real.bin\r\n=ypart begin=1 end=400000\r\n";
    std::size_t col = 0;
    for (unsigned char b : data) {
        const unsigned char c = static_cast<unsigned char>(b + 42);
        if (c == 0 || c == '\r' || c == '\n' || c == '=') {
            body += '=';
            body += static_cast<char>(c + 64);
            col += 2;
        } else {
            body += static_cast<char>(c);
            ++col;
        }
        if (col >= 128) body += "\r\n", col = 0;
    }
    if (col) body += "\r\n";
    body += "=yend size=400000 part=1 pcrc32=" + hex8(Crc32Update(0, data.data(), data.size())) + "\r\n";
    std::string raw;
    std::size_t dots = 0;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = body.find("\r\n", at) + 2;
        if (body[at] == '.') raw += '.', ++dots;
        raw.append(body, at, end - at);
        at = end;
    }
    ASSERT_GT(dots, 0u) << "the fixture needs lines starting with a dot";
    raw += ".\r\n";
    std::mt19937 rng(7);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 65536; at < raw.size(); at += 1 + rng() % 65536) cuts.push_back(at);
    const Result got = streamed(raw, cuts, GetParam());
    ASSERT_TRUE(got.ended);
    EXPECT_EQ(got.taken, raw.size());
    EXPECT_TRUE(got.out == data);
    EXPECT_EQ(got.res.calccrc, got.res.pcrc32);
    EXPECT_EQ(got.res.name, "real.bin");
}

INSTANTIATE_TEST_SUITE_P(Kernels, YencNntp, ::testing::ValuesIn(kernelsOfThisCpu()),
                         [](const auto& info) {
                             return std::string(info.param == YencKernel::Scalar ? "Scalar" : "Avx2");
                         });

}  // namespace
