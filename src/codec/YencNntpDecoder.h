#pragma once
// yEnc decoding straight from the data of an NNTP multi-line reply as the server
// sends it (lines ended by CR LF, a leading dot doubled, the end line "." alone),
// in pieces as they arrive: dot-unstuffing, line ends and the keyword lines are
// handled in the same pass as the decoding, so each received byte is read once.
// The output and every keyword value equal those of DecodeYencPart on the reply's
// lines with their dots unstuffed, each followed by its CR LF.
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/YencDecoder.h"
#include "codec/YencKeywords.h"
#include "codec/Yencres.h"

namespace vexlo {

class YencNntpDecoder {
public:
    // Scalar, or AVX2 where the CPU has it (Auto and every vector choice).
    explicit YencNntpDecoder(YencKernel kernel = YencKernel::Auto);

    // Starts the next article: the reply's first data line comes next.
    void reset();

    // Takes the next received bytes. Decoded bytes go to out + size(): out holds the
    // article's output so far (it may move between calls, its contents kept) and needs
    // yencOutputRoom(n) bytes after size(). Returns the count of bytes taken: n, or
    // fewer once the end line was among them; ended() is then true and the bytes left
    // belong to the next reply. Output before a =ybegin line naming the file is
    // dropped when that line comes (size() falls back to 0), as DecodeYencPart does.
    std::size_t feed(const char* in, std::size_t n, char* out);

    bool ended() const { return ended_; }
    std::size_t size() const { return size_; }

    // The keyword values (CRCs normalised) and the CRC-32 of out[0, size()).
    Yencres result() const;

    // The kernel in use: "avx2" or "scalar".
    const char* kernelName() const { return vector_ ? "avx2" : "scalar"; }

private:
    enum class Dot : std::uint8_t { None, Seen, SeenCr };  // a line began with "." (and CR)

    void rawByte(unsigned char c, char* out);
    void dataByte(unsigned char c, char* out);
    void endKeyword();

    bool vector_ = false;
    const void* table_ = nullptr;
    YencScanState st_;
    Yencres res_;
    std::string keyword_;
    bool inKeyword_ = false;
    bool lineStart_ = true;
    bool afterCr_ = false;
    Dot dot_ = Dot::None;
    bool ended_ = false;
    std::size_t size_ = 0;
    std::size_t crcDone_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace vexlo
