#include "codec/YencDecoder.h"

#include <algorithm>
#include <bit>

#include "base/Strings.h"
#include "codec/Crc32.h"
#include "codec/YencAvx2.h"
#include "codec/YencKeywords.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXLO_X86 1
#endif

namespace vexlo {

namespace {

using ScanState = YencScanState;

// The CRC-32 register of the output up to `done`; the vector loops fold it forward
// every few KiB, while the bytes are still in the first-level cache.
struct OutputCrc {
    std::uint32_t reg = 0xFFFFFFFFu;
    const char* done = nullptr;
};
constexpr std::ptrdiff_t kCrcStep = 4096;

// One byte (or one keyword line) by the plain rules; returns the next index.
inline std::size_t step(const unsigned char* p, std::size_t i, std::size_t n, ScanState& st, Yencres& res,
                        char*& o) {
    const unsigned char c = p[i];
    if (c == 'y' && st.escape) {
        std::size_t j = i;
        while (j < n && p[j] != '\r' && p[j] != '\n') ++j;
        yencKeywordLine(std::string_view(reinterpret_cast<const char*>(p) + i, j - i), st, res);
        st.escape = false;
        if (j >= n) return n;
        ++j;
        if (j < n && p[j] == '\n') ++j;  // the LF of the CR LF pair
        return j;
    }
    if (c == '\r' || c == '\n') return i + 1;
    if (c == '=') {
        st.escape = true;
        return i + 1;
    }
    if (st.decoding()) {
        *o++ = static_cast<char>(st.escape ? c - 106 : c - 42);
        st.escape = false;
    }
    return i + 1;
}

#ifdef VEXLO_X86
// Decodes a run of plain bytes in front of the first '=', CR or LF; returns how many were taken.
__attribute__((target("sse2"))) std::size_t blockSse2(const void*, const unsigned char* in, char*& o, bool& escape) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (m & 1) return 0;
    const std::size_t k = m ? static_cast<std::size_t>(std::countr_zero(m)) : 16;
    __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(42));
    if (escape) {
        if (in[0] == 'y') return 0;  // keyword line
        d = _mm_sub_epi8(d, _mm_cvtsi32_si128(64));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), d);
    o += k;
    escape = false;
    return k;
}

// Whole 64-byte blocks holding any mix of plain bytes, '=' escapes and CR/LF, within
// len bytes; stops (returns the bytes taken) at a block that needs the plain rules: an
// escape before a CR, LF or 'y', or an escape state other than the one the byte before
// says (an escape carried over a line end).
__attribute__((target(VEXLO_YENC_AVX2))) inline std::size_t runAvx2(const void* table, const unsigned char* in,
                                                                    std::size_t len, char*& o, bool& escape) {
    if (escape != (in[-1] == '=')) return 0;
    const std::size_t k = yenc::blockRun<false>(*static_cast<const yenc::PackTable*>(table), in, len, o);
    if (k) escape = in[k - 1] == '=';
    return k;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");

#define VEXLO_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt"

// The same 64 bytes at a time: escapes as a mask subtract, the kept bytes packed
// with a VBMI2 compress and stored whole (the output has room to run ahead).
__attribute__((target(VEXLO_AVX512))) std::size_t blockAvx512(const void*, const unsigned char* in, char*& o, bool& escape) {
    const __m512i v = _mm512_loadu_si512(in);
    const std::uint64_t eq = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('='));
    const std::uint64_t crlf =
        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    const __m512i dec = _mm512_sub_epi8(v, _mm512_set1_epi8(42));
    if ((eq | crlf) == 0 && !escape) {
        _mm512_storeu_si512(o, dec);
        o += 64;
        return 64;
    }
    const std::uint64_t esc = (eq << 1) | (escape ? 1u : 0u);
    if (esc & (crlf | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('y')))) return 0;
    const __m512i out = _mm512_mask_sub_epi8(dec, esc, dec, _mm512_set1_epi8(64));
    const std::uint64_t keep = ~(eq | crlf);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(keep, out));
    o += std::popcount(keep);
    escape = (eq >> 63) != 0;
    return 64;
}

const bool kHaveAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
                         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#endif

// A one-block kernel run over len bytes: blocks while each is taken whole.
template <std::size_t (*block)(const void*, const unsigned char*, char*&, bool&), std::size_t width>
inline std::size_t repeatBlock(const void* table, const unsigned char* in, std::size_t len, char*& o, bool& escape) {
    std::size_t i = 0;
    while (len - i >= width) {
        const std::size_t k = block(table, in + i, o, escape);
        i += k;
        if (k != width) break;
    }
    return i;
}

std::size_t noRun(const void*, const unsigned char*, std::size_t, char*&, bool&) { return 0; }

// One pass over the article; the kernel (a run over at most len bytes, returning the
// bytes taken) is a template argument so that it is inlined, table its lookup table
// (if it has one).
template <std::size_t (*run)(const void*, const unsigned char*, std::size_t, char*&, bool&), std::size_t width>
void runPass(const void* table, const unsigned char* p, std::size_t n, ScanState& st, Yencres& res, char*& o,
             OutputCrc& crc) {
    std::size_t i = 0;
    while (i < n && !st.done) {
        if constexpr (width > 0) {
            if (st.decoding() && i > 0) {  // kernels may read the byte before
                // Locals, so that the output pointer and the escape stay in registers.
                char* w = o;
                bool escape = st.escape;
                while (n - i >= width) {
                    const std::size_t len = std::min<std::size_t>(n - i, kCrcStep);
                    const std::size_t k = run(table, p + i, len, w, escape);
                    i += k;
                    if (w - crc.done >= kCrcStep) {
                        crc.reg = Crc32UpdateRaw(crc.reg, crc.done, static_cast<std::size_t>(w - crc.done));
                        crc.done = w;
                    }
                    if (k < len - len % width) break;  // a block for the plain rules
                }
                o = w;
                st.escape = escape;
                if (i >= n) break;
            }
        }
        if (st.decoding() && !st.escape) {
            // Plain bytes up to the next '=', CR or LF (a local pointer, which char stores cannot alias).
            char* w = o;
            while (i < n) {
                const unsigned char c = p[i];
                if (c == '=' || c == '\r' || c == '\n') break;
                *w++ = static_cast<char>(c - 42);
                ++i;
            }
            o = w;
            if (i >= n) break;
        }
        i = step(p, i, n, st, res, o);
    }
}

using PassFn = void (*)(const void*, const unsigned char*, std::size_t, ScanState&, Yencres&, char*&, OutputCrc&);

#ifdef VEXLO_X86
// The passes built for their kernel's instruction set, with the kernel inlined.
__attribute__((target(VEXLO_AVX512), flatten)) void passAvx512(const void* table, const unsigned char* p, std::size_t n, ScanState& st,
                                                                Yencres& res, char*& o, OutputCrc& crc) {
    runPass<repeatBlock<blockAvx512, 64>, 64>(table, p, n, st, res, o, crc);
}
__attribute__((target("avx2,popcnt"), flatten)) void passAvx2(const void* table, const unsigned char* p, std::size_t n, ScanState& st,
                                                               Yencres& res, char*& o, OutputCrc& crc) {
    runPass<runAvx2, 64>(table, p, n, st, res, o, crc);
}
__attribute__((target("sse2"), flatten)) void passSse2(const void* table, const unsigned char* p, std::size_t n, ScanState& st,
                                                       Yencres& res, char*& o, OutputCrc& crc) {
    runPass<repeatBlock<blockSse2, 16>, 16>(table, p, n, st, res, o, crc);
}
#endif

YencKernel resolve(YencKernel k) {
    if (k != YencKernel::Auto) return yencKernelAvailable(k) ? k : YencKernel::Scalar;
    if (yencKernelAvailable(YencKernel::Avx512)) return YencKernel::Avx512;
    if (yencKernelAvailable(YencKernel::Avx2)) return YencKernel::Avx2;
    if (yencKernelAvailable(YencKernel::Sse2)) return YencKernel::Sse2;
    return YencKernel::Scalar;
}

}  // namespace

bool yencKernelAvailable(YencKernel k) {
    switch (k) {
    case YencKernel::Auto:
    case YencKernel::Scalar: return true;
#ifdef VEXLO_X86
    case YencKernel::Sse2: return true;
    case YencKernel::Avx2: return kHaveAvx2;
    case YencKernel::Avx512: return kHaveAvx512;
#else
    default: return false;
#endif
    }
    return false;
}

const char* yencKernelName(YencKernel k) {
    switch (resolve(k)) {
    case YencKernel::Avx512: return "avx512vbmi2";
    case YencKernel::Avx2: return "avx2";
    case YencKernel::Sse2: return "sse2";
    default: return "scalar";
    }
}

std::string normaliseCrc(std::string_view value) {
    std::string v(value.substr(0, value.find(' ')));
    if (v.empty()) return v;
    if (v.size() < 8) v.insert(0, 8 - v.size(), '0');
    return toUpper(v);
}

std::size_t DecodeYencPart(std::string_view article, char* out, bool feedMd5, Yencres& res, Md5& md5,
                           YencKernel kernel) {
    res.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(article.data());
    const std::size_t n = article.size();
    PassFn pass = runPass<noRun, 0>;
    const void* table = nullptr;
#ifdef VEXLO_X86
    switch (resolve(kernel)) {
    case YencKernel::Avx512: pass = passAvx512; break;
    case YencKernel::Avx2:
        pass = passAvx2;
        table = &yenc::packTable();
        break;
    case YencKernel::Sse2: pass = passSse2; break;
    default: break;
    }
#endif
    char* o = out;
    ScanState st;
    OutputCrc crc{.done = out};
    pass(table, p, n, st, res, o, crc);
    if (!st.begun) {
        o = out;
        st = ScanState{};
        st.decodeAll = true;
        crc = OutputCrc{.done = out};
        pass(table, p, n, st, res, o, crc);
    }
    const std::size_t count = static_cast<std::size_t>(o - out);
    res.calccrc = hex8(~Crc32UpdateRaw(crc.reg, crc.done, static_cast<std::size_t>(o - crc.done)));
    if (feedMd5) md5.update(out, count);
    res.crc32 = normaliseCrc(res.crc32);
    res.pcrc32 = normaliseCrc(res.pcrc32);
    return count;
}

void DecodeYencPart(std::string_view article, std::string& out, bool feedMd5, Yencres& res, Md5& md5,
                    YencKernel kernel) {
    const std::size_t base = out.size();
    out.resize(base + yencOutputRoom(article.size()));
    out.resize(base + DecodeYencPart(article, out.data() + base, feedMd5, res, md5, kernel));
}

}  // namespace vexlo
