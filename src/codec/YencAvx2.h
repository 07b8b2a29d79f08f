#pragma once
// The AVX2 yEnc kernel shared by the article and the NNTP-reply decoders: 64
// input bytes a round, escapes taken from the byte before each one (an unaligned
// load one byte back), '=' and CR/LF dropped by one table-driven byte shuffle per
// 16-byte lane, no branch but the one that leaves rare blocks to the plain rules.
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vexlo::yenc {

// Shuffle controls that pack the bytes of a 16-byte lane whose bit is set in a
// 16-bit mask, one 16-byte control per mask (1 MiB, built on first use; blocks
// drop few bytes, so the masks met are few and their lines stay cached).
struct PackTable {
    alignas(64) std::uint8_t ctrl[65536][16];
};
const PackTable& packTable();

#define VEXLO_YENC_AVX2 "avx2,popcnt"

// Stores the bytes of v whose bit is set in keep, packed, at o (16 bytes per lane
// are written, so o needs 32 bytes of room), and moves o past them.
__attribute__((target(VEXLO_YENC_AVX2), always_inline)) inline void packStore(const PackTable& t, __m256i v,
                                                                             std::uint32_t keep, char*& o) {
    const __m256i ctrl =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.ctrl[keep & 0xFFFF]))),
                                _mm_load_si128(reinterpret_cast<const __m128i*>(t.ctrl[keep >> 16])), 1);
    const __m256i packed = _mm256_shuffle_epi8(v, ctrl);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
    o += std::popcount(keep & 0xFFFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_extracti128_si256(packed, 1));
    o += std::popcount(keep >> 16);
}

// Decodes the 64 bytes at in (in[-1] must be readable: it says whether in[0] is
// escaped) and returns true, or returns false without output when the block needs
// the plain rules: an escape before CR, LF or 'y' (a keyword line), and with
// `Nntp` also a '.' after LF (a doubled dot or the reply's end line). The caller
// knows the escape state equals in[-1] == '='.
template <bool Nntp>
__attribute__((target(VEXLO_YENC_AVX2), always_inline)) inline bool block64(const PackTable& t, const unsigned char* in, char*& o) {
    const __m256i eqC = _mm256_set1_epi8('='), crC = _mm256_set1_epi8('\r'), lfC = _mm256_set1_epi8('\n');
    const __m256i yC = _mm256_set1_epi8('y');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
    const __m256i ap = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 1));
    const __m256i bp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 31));
    const __m256i aEsc = _mm256_cmpeq_epi8(ap, eqC), bEsc = _mm256_cmpeq_epi8(bp, eqC);
    const __m256i aLine = _mm256_or_si256(_mm256_cmpeq_epi8(a, crC), _mm256_cmpeq_epi8(a, lfC));
    const __m256i bLine = _mm256_or_si256(_mm256_cmpeq_epi8(b, crC), _mm256_cmpeq_epi8(b, lfC));
    __m256i bad = _mm256_or_si256(_mm256_and_si256(aEsc, _mm256_or_si256(aLine, _mm256_cmpeq_epi8(a, yC))),
                                  _mm256_and_si256(bEsc, _mm256_or_si256(bLine, _mm256_cmpeq_epi8(b, yC))));
    if constexpr (Nntp) {
        const __m256i dotC = _mm256_set1_epi8('.');
        bad = _mm256_or_si256(
            bad, _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, dotC), _mm256_cmpeq_epi8(ap, lfC)),
                                 _mm256_and_si256(_mm256_cmpeq_epi8(b, dotC), _mm256_cmpeq_epi8(bp, lfC))));
    }
    if (_mm256_movemask_epi8(bad) != 0) return false;
    const std::uint32_t aKeep =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, eqC), aLine)));
    const std::uint32_t bKeep =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(b, eqC), bLine)));
    // Subtract 42, and 64 more after an escape: the compare's 0/-1 as 0/1 (abs), moved to
    // bit 6 by a 16-bit shift (a byte's bit 0 never reaches the next byte), so that no
    // further constant is held in a register.
    const __m256i c42 = _mm256_set1_epi8(42);
    const __m256i aOut = _mm256_sub_epi8(_mm256_sub_epi8(a, c42), _mm256_slli_epi16(_mm256_abs_epi8(aEsc), 6));
    const __m256i bOut = _mm256_sub_epi8(_mm256_sub_epi8(b, c42), _mm256_slli_epi16(_mm256_abs_epi8(bEsc), 6));
    packStore(t, aOut, aKeep, o);
    packStore(t, bOut, bKeep, o);
    return true;
}

// Whole blocks from in on while the kernel takes them, within len bytes; returns the
// bytes taken (a multiple of 64).
template <bool Nntp>
__attribute__((target(VEXLO_YENC_AVX2), always_inline)) inline std::size_t blockRun(const PackTable& t,
                                                                                  const unsigned char* in,
                                                                                  std::size_t len, char*& o) {
    char* w = o;
    std::size_t i = 0;
    while (len - i >= 64 && block64<Nntp>(t, in + i, w)) i += 64;
    o = w;
    return i;
}

}  // namespace vexlo::yenc
#endif
