// The buffer form of the yEnc decoder, as the decoder thread uses it: one buffer that
// keeps its size (and the bytes of the previous part) from part to part.
#include <gtest/gtest.h>

#include <string>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/Md5.h"
#include "codec/YencDecoder.h"
#include "support/ArticleEncoders.h"
#include "support/TestData.h"

using namespace vexlo;

namespace {

// Without a header the body is decoded as a whole, so both forms of the decoder handle raw yEnc
// lines as well.
std::string article(std::string_view data, bool withHeader) {
    const std::string body = test::yencLines(data);
    if (!withHeader) return body;  // no "=ybegin ... name=": the second pass decodes everything
    return "=ybegin part=1 line=128 size=" + std::to_string(data.size()) + " name=f.bin\r\n" + body +
           "=yend size=" + std::to_string(data.size()) + " pcrc32=" + hex8(Crc32Update(0, data.data(), data.size())) +
           "\r\n";
}

}  // namespace

TEST(YencBuffer, ReusedDirtyBufferGivesTheStringFormsBytesForEveryKernel) {
    struct Case {
        std::size_t size;
        bool header;
    };
    // The sizes include 0, 1 and one case without a header, and a 5000-byte case follows a
    // 100000-byte one, so stale bytes lie beyond its output.
    const Case cases[] = {{0, true}, {1, true}, {31, true}, {100000, true}, {5000, false}, {70000, true}};
    for (YencKernel k : {YencKernel::Scalar, YencKernel::Sse2, YencKernel::Avx2}) {
        if (!yencKernelAvailable(k)) continue;
        // The buffer is sized once and never cleared between cases, so only the first n bytes can
        // be trusted.
        std::string buffer(yencOutputRoom(200000), '\xAA');  // left over from a "previous part"
        for (const Case& c : cases) {
            const std::string data = test::randomBytes(c.size, static_cast<unsigned>(c.size) + 3);
            const std::string a = article(data, c.header);
            Yencres viaString, viaBuffer;
            Md5 md5String, md5Buffer;
            std::string out;
            DecodeYencPart(a, out, true, viaString, md5String, k);
            // The caller is responsible for room: yencOutputRoom of the article size must fit in
            // the buffer before the pointer form is called.
            ASSERT_GE(buffer.size(), yencOutputRoom(a.size()));
            // The pointer form returns the number of bytes it wrote, and that is the only way to
            // know where the output ends.
            const std::size_t n = DecodeYencPart(a, buffer.data(), true, viaBuffer, md5Buffer, k);
            const std::string what = std::to_string(c.size) + " bytes / " + yencKernelName(k);
            // The bytes, calccrc, name and MD5 must match the string form for every case and
            // kernel.
            EXPECT_EQ(std::string(buffer.data(), n), data) << what;
            EXPECT_EQ(out, data) << what;
            EXPECT_EQ(viaBuffer.calccrc, viaString.calccrc) << what;
            EXPECT_EQ(viaBuffer.calccrc, hex8(Crc32Update(0, data.data(), data.size()))) << what;
            EXPECT_EQ(viaBuffer.name, viaString.name) << what;
            EXPECT_EQ(md5Buffer.final(), md5String.final()) << what;
        }
    }
}

// The string form appends and keeps "kept" in front of the data.
TEST(YencBuffer, StringFormAppendsBehindWhatTheStringHolds) {
    const std::string data = test::randomBytes(3000, 9);
    std::string out = "kept";
    Yencres res;
    Md5 md5;
    DecodeYencPart(article(data, true), out, false, res, md5);
    EXPECT_EQ(out, "kept" + data);
    // calccrc covers only the newly decoded bytes and not the text already in the string.
    EXPECT_EQ(res.calccrc, hex8(Crc32Update(0, data.data(), data.size())));
}
