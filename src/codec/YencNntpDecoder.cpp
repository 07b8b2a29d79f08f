#include "codec/YencNntpDecoder.h"

#include <algorithm>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/YencAvx2.h"

namespace vexlo {

namespace {

constexpr std::size_t kCrcStep = 4096;

#if defined(__x86_64__) || defined(__i386__)

// Whole 64-byte blocks from p[i] on while the kernel takes them; returns where it stopped.
__attribute__((target(VEXLO_YENC_AVX2))) std::size_t blocksAvx2(const void* table, const unsigned char* p,
                                                                std::size_t i, std::size_t n, char*& w) {
    return i + yenc::blockRun<true>(*static_cast<const yenc::PackTable*>(table), p + i, n - i, w);
}
#endif

}  // namespace

YencNntpDecoder::YencNntpDecoder(YencKernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    vector_ = kernel != YencKernel::Scalar && yencKernelAvailable(YencKernel::Avx2);
    if (vector_) table_ = &yenc::packTable();
#else
    (void)kernel;
#endif
}

void YencNntpDecoder::reset() {
    st_ = YencScanState{};
    res_.clear();
    keyword_.clear();
    inKeyword_ = false;
    lineStart_ = true;
    afterCr_ = false;
    dot_ = Dot::None;
    ended_ = false;
    size_ = crcDone_ = 0;
    crc_ = 0;
}

void YencNntpDecoder::endKeyword() {
    const bool begun = st_.begun;
    yencKeywordLine(keyword_, st_, res_);
    st_.escape = false;
    inKeyword_ = false;
    if (!begun && st_.begun) size_ = crcDone_ = 0, crc_ = 0;  // the file starts here
}

// One byte of the unstuffed body by the yEnc rules. Bytes before the first =ybegin
// naming a file are decoded too: they are the output when no such line comes.
inline void YencNntpDecoder::dataByte(unsigned char c, char* out) {
    if (st_.done) return;
    if (inKeyword_) {
        if (c == '\r' || c == '\n') endKeyword();
        else keyword_ += static_cast<char>(c);
        return;
    }
    if (c == 'y' && st_.escape) {
        inKeyword_ = true;
        keyword_.assign(1, 'y');
        return;
    }
    if (c == '\r' || c == '\n') return;
    if (c == '=') {
        st_.escape = true;
        return;
    }
    out[size_++] = static_cast<char>(c - (st_.escape ? 106 : 42));
    st_.escape = false;
}

// One received byte by the reply's line rules: a line ends at CR LF, a line of
// "." alone ends the reply, a line starting ".." loses its first dot.
inline void YencNntpDecoder::rawByte(unsigned char c, char* out) {
    if (dot_ == Dot::Seen) {
        dot_ = Dot::None;
        if (c == '.') {
            dataByte('.', out);
            return;
        }
        if (c == '\r') {
            dot_ = Dot::SeenCr;
            return;
        }
        dataByte('.', out);
    } else if (dot_ == Dot::SeenCr) {
        dot_ = Dot::None;
        if (c == '\n') {
            ended_ = true;
            return;
        }
        dataByte('.', out);
        dataByte('\r', out);
        afterCr_ = true;
    }
    if (lineStart_ && c == '.') {
        dot_ = Dot::Seen;
        lineStart_ = afterCr_ = false;
        return;
    }
    lineStart_ = afterCr_ && c == '\n';
    afterCr_ = c == '\r';
    dataByte(c, out);
}

std::size_t YencNntpDecoder::feed(const char* in, std::size_t n, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    std::size_t i = 0;
    std::size_t scalarTo = 1;  // the kernel reads the byte before its block
    while (i < n && !ended_) {
#if defined(__x86_64__) || defined(__i386__)
        // The kernel runs where the state is the one its bytes say: no dot, keyword
        // line or end pending, and the escape set exactly after '='.
        if (vector_ && i >= scalarTo && n - i >= 64 && dot_ == Dot::None && !inKeyword_ && !st_.done &&
            st_.escape == (p[i - 1] == '=')) {
            // A few KiB at a time, so that the CRC-32 reads output still in the first-level cache.
            char* w = out + size_;
            const std::size_t from = i, stop = i + std::min(n - i, kCrcStep);
            i = blocksAvx2(table_, p, i, stop, w);
            size_ = static_cast<std::size_t>(w - out);
            if (i != from) {
                st_.escape = p[i - 1] == '=';
                afterCr_ = p[i - 1] == '\r';
                lineStart_ = p[i - 1] == '\n' && p[i - 2] == '\r';
                crc_ = Crc32Update(crc_, out + crcDone_, size_ - crcDone_);
                crcDone_ = size_;
            }
            if (stop - i >= 64) scalarTo = i + 64;  // the block needs the plain rules
            continue;
        }
#endif
        if (dot_ == Dot::None && !lineStart_ && !inKeyword_ && !st_.done && !st_.escape) {
            // Plain bytes up to the next '=', CR or LF (a local pointer, which char stores cannot alias).
            char* w = out + size_;
            const std::size_t from = i;
            while (i < n && p[i] != '=' && p[i] != '\r' && p[i] != '\n') *w++ = static_cast<char>(p[i++] - 42);
            size_ = static_cast<std::size_t>(w - out);
            if (i != from) afterCr_ = false;
            if (i >= n) break;
        }
        rawByte(p[i++], out);
    }
    if (size_ > crcDone_) crc_ = Crc32Update(crc_, out + crcDone_, size_ - crcDone_);
    crcDone_ = size_;
    return i;
}

Yencres YencNntpDecoder::result() const {
    Yencres r = res_;
    r.crc32 = normaliseCrc(r.crc32);
    r.pcrc32 = normaliseCrc(r.pcrc32);
    r.calccrc = hex8(crc_);
    return r;
}

}  // namespace vexlo
