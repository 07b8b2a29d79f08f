// DetectEncoding over any part file, and over parts written by the reference
// encoders, whose encoding it must name once a full line decides it, and
// whose yEnc size and name it must read.
#include <string>

#include "Encoders.h"
#include "FuzzSupport.h"
#include "codec/EncodingDetector.h"

using namespace vexlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest = fuzz::asText(data + 1, size - 1);
    const int mode = data[0] % 5;  // 0 raw, 1 yEnc, 2 UU, 3 XX, 4 Base64
    std::string part;
    switch (mode) {
        case 1: part = fuzz::yencArticle(rest, 128, "file.bin"); break;
        case 2: part = fuzz::uuPart(rest, "file.bin"); break;
        case 3: part = fuzz::xxPart(rest, "file.bin"); break;
        case 4: part = fuzz::base64Part(rest, "file.bin"); break;
        default: part.assign(rest); break;
    }
    const auto partFile = fuzz::scratchDir() / "part.1";
    fuzz::writeFile(partFile, part);

    std::string encoding = "stale", name = "stale";
    std::int64_t fileSize = -7;
    const bool ok = DetectEncoding(partFile, encoding, name, fileSize);
    const std::string got = encoding + " '" + name + "' " + std::to_string(fileSize);
    FUZZ_CHECK(encoding == Encoding::Yenc || encoding == Encoding::Uuencode || encoding == Encoding::Xxencode ||
                   encoding == Encoding::Base64 || encoding == Encoding::Unknown,
               got);
    FUZZ_CHECK(fileSize >= 0, got);
    if (encoding != Encoding::Yenc) FUZZ_CHECK(ok && name.empty() && fileSize == 0, got);

    switch (mode) {
        case 1:
            FUZZ_CHECK(ok && encoding == Encoding::Yenc && name == "file.bin" &&
                           fileSize == static_cast<std::int64_t>(rest.size()),
                       got);
            break;
        // Full lines (45 bytes) decide; neither alphabet has the letters that veto them.
        case 2: FUZZ_CHECK(encoding == (rest.size() >= 45 ? Encoding::Uuencode : Encoding::Unknown), got); break;
        case 3: FUZZ_CHECK(encoding == (rest.size() >= 45 ? Encoding::Xxencode : Encoding::Unknown), got); break;
        case 4:
            // 19 groups (55 bytes or more) fill a 76-character line.
            FUZZ_CHECK(encoding == (rest.size() >= 55 ? Encoding::Base64 : Encoding::Unknown), got);
            break;
        default: break;
    }
    return 0;
}
