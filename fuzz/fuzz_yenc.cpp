// yEnc decoder: every kernel (scalar, SSE2, AVX2) must give the same bytes and
// keyword values for any article, and an article written by the reference
// encoder must decode to its payload with a matching CRC.
#include <string>

#include "Encoders.h"
#include "FuzzSupport.h"
#include "codec/YencDecoder.h"

using namespace vexlo;

namespace {

// Output and keyword values of one decode, kept so kernels can be compared field by field.
struct Decoded {
    std::string out;
    Yencres res;
};

// The six-byte "prefix" comes before the decoded bytes; the check looks at those six bytes, so a
// kernel that overwrites them instead of appending fails here.
Decoded decode(std::string_view article, YencKernel k) {
    Decoded d;
    Md5 md5;
    d.out = "prefix";  // output is appended behind existing bytes
    DecodeYencPart(article, d.out, true, d.res, md5, k);
    FUZZ_CHECK(d.out.compare(0, 6, "prefix") == 0, "existing output bytes were overwritten");
    return d;
}

// Every keyword field, including the computed calccrc, must agree, so kernels must read the header
// and trailer lines the same way.
bool sameRes(const Yencres& a, const Yencres& b) {
    return a.line == b.line && a.size == b.size && a.endsize == b.endsize && a.name == b.name && a.begin == b.begin &&
           a.end == b.end && a.part == b.part && a.total == b.total && a.crc32 == b.crc32 && a.pcrc32 == b.pcrc32 &&
           a.calccrc == b.calccrc && a.multipart == b.multipart;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzz::asText(data + 1, size - 1);
    std::string article;
    std::string_view payload;
    // With bit 0 set the rest is a payload encoded with line length (data[0] >> 1) + 1, from 1 to
    // 128, e.g. 0x7f gives 64; with it clear the rest is decoded as the article itself.
    const bool roundTrip = data[0] & 1;
    if (roundTrip) {
        payload = rest;
        article = fuzz::yencArticle(payload, (data[0] >> 1) + 1, "file.bin");
    } else {
        article.assign(rest);
    }

    // Scalar is the reference; kernels this CPU lacks are skipped, Auto included.
    const Decoded scalar = decode(article, YencKernel::Scalar);
    for (YencKernel k : {YencKernel::Sse2, YencKernel::Avx2, YencKernel::Auto}) {
        if (!yencKernelAvailable(k)) continue;
        const Decoded v = decode(article, k);
        FUZZ_CHECK(v.out == scalar.out, std::string("kernel ") + yencKernelName(k) + " decodes other bytes than scalar");
        FUZZ_CHECK(sameRes(v.res, scalar.res), std::string("kernel ") + yencKernelName(k) + " reads other keyword values");
    }
    if (roundTrip) {
        // substr(6) drops "prefix" before the comparison with the payload.
        FUZZ_CHECK(scalar.out.substr(6) == payload, "round trip lost bytes");
        FUZZ_CHECK(scalar.res.crc32 == scalar.res.calccrc, "crc32 " + scalar.res.crc32 + " vs " + scalar.res.calccrc);
        // The size keyword is compared as text with the decimal payload length.
        FUZZ_CHECK(scalar.res.size == std::to_string(payload.size()), "size " + scalar.res.size);
        FUZZ_CHECK(scalar.res.name == "file.bin", "name " + scalar.res.name);
    }
    return 0;
}
