#pragma once
// Runs one of the UU, XX and Base64 part decoders on a part written to a scratch folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "codec/ChunkCrcs.h"
#include "codec/Crc32.h"
#include "codec/LineDecoders.h"
#include "codec/Md5.h"
#include "support/TestSupport.h"

namespace vexlo::test {

struct DecodedPart {
    std::string bytes, name;
    std::int64_t pos = 0;
    Md5::Digest md5{};
};

using LinePartDecoder = decltype(&DecodeUUPart);

// Writes `part` as part.1 in `dir` and decodes it from position 0 into a new "out";
// the CRCs the decoder gathers on the way must be those of the bytes written.
inline DecodedPart decodeLinePart(const TempDir& dir, const std::string& part, LinePartDecoder decoder) {
    writeFile(dir / "part.1", part);
    std::filesystem::remove(dir / "out");
    DecodedPart r;
    Md5 md5;
    ChunkCrcs crcs;
    decoder(dir / "part.1", dir / "out", true, r.name, r.pos, md5, &crcs);
    r.bytes = readFile(dir / "out");
    EXPECT_EQ(crcs.crc(0, r.pos), Crc32Update(0, r.bytes.data(), r.bytes.size()));
    r.md5 = md5.final();
    return r;
}

}  // namespace vexlo::test
