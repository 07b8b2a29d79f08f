// UUencode, XXencode and Base64 part decoders. Any part file: the running
// position must end at the size of the output file, and the MD5 and the chunk
// CRCs fed must be those of the bytes written. A part written by the reference encoder must decode to
// its payload and name.
#include <string>

#include "Encoders.h"
#include "FuzzSupport.h"
#include "codec/ChunkCrcs.h"
#include "codec/Crc32.h"
#include "codec/LineDecoders.h"

using namespace vexlo;

namespace {

using DecodeFn = void (*)(const std::filesystem::path&, const std::filesystem::path&, bool, std::string&, std::int64_t&,
                          Md5&, ChunkCrcs*);

// A data line the decoders would read as a "begin" or "end" line whatever it
// encodes (only XXencode lines can start with those letters).
bool hasControlLine(std::string_view part) {
    const std::size_t trailer = sizeof("+\r\nend\r\n") - 1;
    std::size_t at = part.find("\r\n") + 2;
    while (at < part.size() - trailer) {
        const std::size_t e = part.find("\r\n", at);
        const std::string_view line = part.substr(at, e - at);
        if (line.substr(0, 5) == "begin" || line == "end") return true;
        at = e + 2;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const DecodeFn kDecoders[] = {DecodeUUPart, DecodeXXPart, DecodeBase64Part};
    const int which = (data[0] & 0x7F) % 3;
    const bool roundTrip = data[0] & 0x80;
    const std::string_view rest = fuzz::asText(data + 1, size - 1);

    std::string part;
    if (roundTrip) {
        if (which == 0) part = fuzz::uuPart(rest, "name.bin");
        else if (which == 1) part = fuzz::xxPart(rest, "name.bin");
        else part = fuzz::base64Part(rest, "name.bin");
    } else {
        part.assign(rest);
    }
    const auto partFile = fuzz::scratchDir() / "part.1";
    const auto outFile = fuzz::scratchDir() / "out.bin";
    fuzz::writeFile(partFile, part);
    std::filesystem::remove(outFile);

    std::string name = "stale";
    std::int64_t position = 0;
    Md5 md5;
    ChunkCrcs crcs;
    kDecoders[which](partFile, outFile, true, name, position, md5, &crcs);
    const std::string written = fuzz::readFile(outFile);
    FUZZ_CHECK(position == static_cast<std::int64_t>(written.size()),
               "position " + std::to_string(position) + ", file " + std::to_string(written.size()));
    FUZZ_CHECK(md5.final() == Md5::of(written.data(), written.size()), "MD5 fed differs from the bytes written");
    const auto crc = crcs.crc(0, static_cast<std::int64_t>(written.size()));
    FUZZ_CHECK(written.empty() || (crc && *crc == Crc32Update(0, written.data(), written.size())),
               "chunk CRCs differ from the bytes written");
    if (roundTrip && !(which == 1 && hasControlLine(part))) {
        FUZZ_CHECK(written == rest, "round trip lost bytes");
        FUZZ_CHECK(name == "name.bin", "name " + name);
    }

    // A second part continues at the running position.
    const std::int64_t before = position;
    kDecoders[which](partFile, outFile, false, name, position, md5, &crcs);
    FUZZ_CHECK(position == before * 2, "second part did not continue at the running position");
    FUZZ_CHECK(fuzz::readFile(outFile) == written + written, "second part overwrote the first");
    return 0;
}
