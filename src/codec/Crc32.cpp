/*
 * Computes the CRC-32 of the header's polynomial either with eight lookup tables or by
 * carry-less-multiply folding on x86. The kernel is chosen once at startup as the widest the CPU
 * reports. Every kernel works on the bare register; the public entry points add the complements on
 * both sides. Each folding kernel reduces its input to one 128-bit value, then sends those 16
 * bytes and the unfolded tail through the table code. rawWith falls back to narrower kernels for
 * inputs too short for the chosen one. Off x86 every availability flag is false, so only the
 * tables run.
 */
#include "codec/Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEXLO_X86 1
#endif

namespace vexlo {

namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// t[0] is the bytewise table. t[s][i] is t[0][i] carried past s further zero bytes, so one lookup
// per byte in each of the eight tables handles eight bytes at once.
constexpr Tables makeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
}

constexpr Tables kTables = makeTables();

std::uint32_t rawTable(std::uint32_t reg, const unsigned char* p, std::size_t len) {
    // Single bytes until p is 8-aligned, then eight bytes per round.
    while (len && (reinterpret_cast<std::uintptr_t>(p) & 7)) {
        reg = (reg >> 8) ^ kTables[0][(reg ^ *p++) & 0xFF];
        --len;
    }
    while (len >= 8) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + 4, 4);
        // The register is XORed into the first four bytes, as the bytewise step does one byte at a
        // time. Each byte then indexes the table for the number of bytes that still follow it, so
        // the first byte uses t[7] and the last t[0].
        a ^= reg;
        reg = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
              kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
              kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
        p += 8;
        len -= 8;
    }
    while (len--) reg = (reg >> 8) ^ kTables[0][(reg ^ *p++) & 0xFF];
    return reg;
}

#ifdef VEXLO_X86
// Folding constants (x^n mod P, bit-reflected, shifted by one; n = distance + 32 for
// the low half, distance - 32 for the high) for 1024-, 512- and 128-bit distances.
constexpr std::uint64_t kFold8Lo = 0x1e88ef372ull, kFold8Hi = 0x14a7fe880ull;
constexpr std::uint64_t kFold4Lo = 0x154442bd4ull, kFold4Hi = 0x1c6e41596ull;
constexpr std::uint64_t kFold1Lo = 0x1751997d0ull, kFold1Hi = 0x0ccaa009eull;

// These target sets compile the functions below for those instructions whatever the build's
// baseline, so the functions may run only when the matching kHave flag is true.
#define VEXLO_CLMUL_SSE "pclmul,sse4.1"
#define VEXLO_CLMUL_AVX "pclmul,avx2"
#define VEXLO_CLMUL_VL "pclmul,avx2,avx512f,avx512vl"

// Multiplies x's low half by k's low constant and its high half by k's high constant, then XORs
// both with next. This carries x forward by the fold distance and adds in the data found there.
__attribute__((target(VEXLO_CLMUL_SSE))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i a = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i b = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(a, b), next);
}

// With AVX-512VL the two XORs are one three-way logic instruction, which leaves
// the shuffle port to the multiplies.
__attribute__((target(VEXLO_CLMUL_VL))) inline __m128i foldVl(__m128i x, __m128i k, __m128i next) {
    const __m128i a = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i b = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_ternarylogic_epi64(a, b, next, 0x96);  // a ^ b ^ next
}

// Folds whole 16-byte blocks down to one, then finishes the rest with the tables.
// Long inputs fold eight registers at a time, enough to hide the multiply's latency.
// Built three times: legacy SSE, VEX (no transition stalls next to AVX code) and AVX-512VL.
template <__m128i (*F)(__m128i, __m128i, __m128i)>
__attribute__((always_inline)) inline std::uint32_t rawFold(std::uint32_t reg, const unsigned char* p, std::size_t len) {
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    // Needs at least 64 bytes, since four blocks are loaded unconditionally; rawWith calls it only
    // with 128 or more. The register enters by XOR into the low 32 bits of the first block.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    len -= 64;
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4Hi), static_cast<long long>(kFold4Lo));
    // The eight-register path runs only when 256 bytes or more were given. For 300 bytes: 236
    // remain after the first load, 172 after the second, and 44 after one round. The eight
    // registers fold to four and then to one. Two 16-byte steps follow, and 12 bytes go to the
    // table.
    if (len >= 192) {
        __m128i x4 = load(p), x5 = load(p + 16), x6 = load(p + 32), x7 = load(p + 48);
        p += 64;
        len -= 64;
        const __m128i k8 = _mm_set_epi64x(static_cast<long long>(kFold8Hi), static_cast<long long>(kFold8Lo));
        while (len >= 128) {
            x0 = F(x0, k8, load(p));
            x1 = F(x1, k8, load(p + 16));
            x2 = F(x2, k8, load(p + 32));
            x3 = F(x3, k8, load(p + 48));
            x4 = F(x4, k8, load(p + 64));
            x5 = F(x5, k8, load(p + 80));
            x6 = F(x6, k8, load(p + 96));
            x7 = F(x7, k8, load(p + 112));
            p += 128;
            len -= 128;
        }
        // The first four onto the last four, 64 bytes on.
        x0 = F(x0, k4, x4);
        x1 = F(x1, k4, x5);
        x2 = F(x2, k4, x6);
        x3 = F(x3, k4, x7);
    }
    // Four registers, 64 bytes apart, each advanced by one 64-byte round.
    while (len >= 64) {
        x0 = F(x0, k4, load(p));
        x1 = F(x1, k4, load(p + 16));
        x2 = F(x2, k4, load(p + 32));
        x3 = F(x3, k4, load(p + 48));
        p += 64;
        len -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1Hi), static_cast<long long>(kFold1Lo));
    // The four registers sit at consecutive 16-byte positions, so they fold into one in that
    // order.
    __m128i x = F(x0, k1, x1);
    x = F(x, k1, x2);
    x = F(x, k1, x3);
    while (len >= 16) {
        x = F(x, k1, load(p));
        p += 16;
        len -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    // Running the folded 16 bytes through the table from a zero register reduces them to the
    // 32-bit register, which then continues over the remaining 0 to 15 bytes.
    return rawTable(rawTable(0, rest, 16), p, len);
}


// Three builds of the same template. Each target lets the inlined fold use that instruction
// encoding.
__attribute__((target(VEXLO_CLMUL_SSE))) std::uint32_t rawClmul(std::uint32_t reg, const unsigned char* p,
                                                                 std::size_t len) {
    return rawFold<fold>(reg, p, len);
}
__attribute__((target(VEXLO_CLMUL_AVX))) std::uint32_t rawClmulAvx(std::uint32_t reg, const unsigned char* p,
                                                                   std::size_t len) {
    return rawFold<fold>(reg, p, len);
}
__attribute__((target(VEXLO_CLMUL_VL))) std::uint32_t rawClmulVl(std::uint32_t reg, const unsigned char* p,
                                                                 std::size_t len) {
    return rawFold<foldVl>(reg, p, len);
}

// Checked at static initialisation. Each flag requires the one before it, so only the widest flag
// needs testing.
const bool kHaveClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
const bool kHaveClmulAvx = kHaveClmul && __builtin_cpu_supports("avx2");
const bool kHaveClmulVl = kHaveClmulAvx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");

// The same folding four 512-bit registers at a time (256 bytes a round, 2048-bit
// distance), then the four down to one 128-bit value; the rest as above.
constexpr std::uint64_t kFold16Lo = 0x11542778aull, kFold16Hi = 0x1322d1430ull;
#define VEXLO_VCLMUL "avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1"

// The same fold applied independently in each of the four 128-bit lanes.
__attribute__((target(VEXLO_VCLMUL))) inline __m512i fold512(__m512i x, __m512i k, __m512i next) {
    const __m512i a = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i b = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(a, b, next, 0x96);  // a ^ b ^ next
}

// The pair of folding constants in each 128-bit lane.
__attribute__((target(VEXLO_VCLMUL))) inline __m512i lanes(std::uint64_t lo, std::uint64_t hi) {
    const auto l = static_cast<long long>(lo), h = static_cast<long long>(hi);
    // _mm512_set_epi64 lists the highest element first, so each lane holds lo in its low half and
    // hi in its high half, as fold expects.
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

__attribute__((target(VEXLO_VCLMUL))) std::uint32_t rawVclmul(std::uint32_t reg, const unsigned char* p,
                                                                std::size_t len) {
    // Needs at least 256 bytes; rawWith calls it only with 512 or more.
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i x1 = _mm512_loadu_si512(p + 64), x2 = _mm512_loadu_si512(p + 128), x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    len -= 256;
    const __m512i k16 = lanes(kFold16Lo, kFold16Hi);
    while (len >= 256) {
        x0 = fold512(x0, k16, _mm512_loadu_si512(p));
        x1 = fold512(x1, k16, _mm512_loadu_si512(p + 64));
        x2 = fold512(x2, k16, _mm512_loadu_si512(p + 128));
        x3 = fold512(x3, k16, _mm512_loadu_si512(p + 192));
        p += 256;
        len -= 256;
    }
    const __m512i k4 = lanes(kFold4Lo, kFold4Hi);
    // Consecutive 512-bit registers lie 64 bytes apart, so the 64-byte constant, repeated in every
    // lane, folds them into one.
    __m512i x = fold512(x0, k4, x1);
    x = fold512(x, k4, x2);
    x = fold512(x, k4, x3);
    while (len >= 64) {
        x = fold512(x, k4, _mm512_loadu_si512(p));
        p += 64;
        len -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1Hi), static_cast<long long>(kFold1Lo));
    // The four lanes lie at consecutive 16-byte positions and fold to one in that order with the
    // 16-byte constant.
    alignas(64) __m128i lane[4];
    _mm512_store_si512(lane, x);
    __m128i y = fold(lane[0], k1, lane[1]);
    y = fold(y, k1, lane[2]);
    y = fold(y, k1, lane[3]);
    while (len >= 16) {
        y = fold(y, k1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        len -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), y);
    return rawTable(rawTable(0, rest, 16), p, len);
}

// The same with 256-bit VPCLMULQDQ and no AVX-512 (AMD Zen 3, Intel Alder Lake and
// later): eight registers (256 bytes a round, 2048-bit distance), folded to four,
// then 128 bytes a round; the last two registers end as four 128-bit values.
#define VEXLO_VCLMUL256 "avx2,vpclmulqdq,pclmul,sse4.1"

__attribute__((target(VEXLO_VCLMUL256))) inline __m256i fold256(__m256i x, __m256i k, __m256i next) {
    const __m256i a = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i b = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(a, b), next);
}

__attribute__((target(VEXLO_VCLMUL256))) inline __m256i lanes256(std::uint64_t lo, std::uint64_t hi) {
    return _mm256_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo), static_cast<long long>(hi),
                             static_cast<long long>(lo));
}

__attribute__((target(VEXLO_VCLMUL256))) inline __m256i load256(const unsigned char* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// Needs at least 256 bytes; rawWith calls it only with 512 or more.
__attribute__((target(VEXLO_VCLMUL256))) std::uint32_t rawVclmul256(std::uint32_t reg, const unsigned char* p,
                                                                   std::size_t len) {
    __m256i x[8];
    for (int r = 0; r < 8; ++r) x[r] = load256(p + 32 * r);
    x[0] = _mm256_xor_si256(x[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
    p += 256;
    len -= 256;
    const __m256i k16 = lanes256(kFold16Lo, kFold16Hi);
    while (len >= 256) {
        for (int r = 0; r < 8; ++r) x[r] = fold256(x[r], k16, load256(p + 32 * r));
        p += 256;
        len -= 256;
    }
    // x[r + 4] lies 128 bytes after x[r], so the 128-byte constant merges eight registers into
    // four.
    const __m256i k8 = lanes256(kFold8Lo, kFold8Hi);
    for (int r = 0; r < 4; ++r) x[r] = fold256(x[r], k8, x[r + 4]);  // 128 bytes on
    while (len >= 128) {
        for (int r = 0; r < 4; ++r) x[r] = fold256(x[r], k8, load256(p + 32 * r));
        p += 128;
        len -= 128;
    }
    const __m256i k4 = lanes256(kFold4Lo, kFold4Hi);
    const __m256i a = fold256(x[0], k4, x[2]), b = fold256(x[1], k4, x[3]);  // 64 bytes on
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1Hi), static_cast<long long>(kFold1Lo));
    // After the previous step, a's low lane, a's high lane, b's low lane and b's high lane sit at
    // consecutive 16-byte positions, so they fold in that order.
    __m128i y = fold(_mm256_castsi256_si128(a), k1, _mm256_extracti128_si256(a, 1));
    y = fold(y, k1, _mm256_castsi256_si128(b));
    y = fold(y, k1, _mm256_extracti128_si256(b, 1));
    while (len >= 16) {
        y = fold(y, k1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        len -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), y);
    return rawTable(rawTable(0, rest, 16), p, len);
}

const bool kHaveVclmul256 = kHaveClmulAvx && __builtin_cpu_supports("vpclmulqdq");
// The 512-bit kernel also needs AVX-512 BW and VL. The 256-bit kernel needs only AVX2 and
// VPCLMULQDQ.
const bool kHaveVclmul = kHaveClmul && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
#else
const bool kHaveVclmul = false;
const bool kHaveVclmul256 = false;
const bool kHaveClmulVl = false;
const bool kHaveClmulAvx = false;
const bool kHaveClmul = false;
#endif

Crc32Kernel resolve(Crc32Kernel k) {
    // An explicit kernel is kept only when the CPU has it, otherwise the table is used. Auto takes
    // the first available kernel, from widest to narrowest.
    if (k != Crc32Kernel::Auto) return crc32KernelAvailable(k) ? k : Crc32Kernel::Table;
    if (kHaveVclmul) return Crc32Kernel::Vclmul512;
    if (kHaveVclmul256) return Crc32Kernel::Vclmul256;
    if (kHaveClmulVl) return Crc32Kernel::ClmulVl;
    if (kHaveClmulAvx) return Crc32Kernel::ClmulAvx;
    if (kHaveClmul) return Crc32Kernel::Clmul;
    return Crc32Kernel::Table;
}

// Resolved once at static initialisation, after the flags above in the same file; Crc32UpdateRaw
// always uses it.
const Crc32Kernel kAuto = resolve(Crc32Kernel::Auto);

// Each fold needs a few registers' worth of input; shorter ones take the next narrower way.
std::uint32_t rawWith(Crc32Kernel k, std::uint32_t reg, const unsigned char* p, std::size_t len) {
#ifdef VEXLO_X86
    // Kernels are picked by length. A wide kernel with fewer than 512 bytes falls through to its
    // 128-bit sibling, and fewer than 128 bytes go to the table. Vclmul512 with 300 bytes runs
    // rawClmulVl; with 100 bytes it runs the table.
    switch (k) {
    case Crc32Kernel::Vclmul512:
        if (len >= 512) return rawVclmul(reg, p, len);
        [[fallthrough]];
    case Crc32Kernel::ClmulVl:
        if (len >= 128) return rawClmulVl(reg, p, len);
        break;
    case Crc32Kernel::Vclmul256:
        if (len >= 512) return rawVclmul256(reg, p, len);
        [[fallthrough]];
    case Crc32Kernel::ClmulAvx:
        if (len >= 128) return rawClmulAvx(reg, p, len);
        break;
    case Crc32Kernel::Clmul:
        if (len >= 128) return rawClmul(reg, p, len);
        break;
    // Table, and Auto if it arrives unresolved, go to the table code.
    default: break;
    }
#else
    (void)k;
#endif
    return rawTable(reg, p, len);
}

}  // namespace

std::uint32_t Crc32UpdateRaw(std::uint32_t reg, const void* data, std::size_t len) {
    return rawWith(kAuto, reg, static_cast<const unsigned char*>(data), len);
}

std::uint32_t Crc32UpdateWith(Crc32Kernel kernel, std::uint32_t crc, const void* data, std::size_t len) {
    // Resolved on each call, so asking for a kernel the CPU lacks quietly uses the table.
    return ~rawWith(resolve(kernel), ~crc, static_cast<const unsigned char*>(data), len);
}

bool crc32KernelAvailable(Crc32Kernel k) {
    switch (k) {
    case Crc32Kernel::Auto:
    // Auto resolves to a kernel that is always present, and the table needs no CPU support.
    case Crc32Kernel::Table: return true;
    case Crc32Kernel::Clmul: return kHaveClmul;
    case Crc32Kernel::ClmulAvx: return kHaveClmulAvx;
    case Crc32Kernel::ClmulVl: return kHaveClmulVl;
    case Crc32Kernel::Vclmul256: return kHaveVclmul256;
    case Crc32Kernel::Vclmul512: return kHaveVclmul;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

const char* crc32KernelName(Crc32Kernel k) {
    // Names the resolved kernel, so an unavailable kernel reports "table".
    switch (resolve(k)) {
    case Crc32Kernel::Vclmul512: return "vpclmulqdq-512";
    case Crc32Kernel::Vclmul256: return "vpclmulqdq-256";
    case Crc32Kernel::ClmulVl: return "pclmul-avx512vl";
    case Crc32Kernel::ClmulAvx: return "pclmul-avx";
    case Crc32Kernel::Clmul: return "pclmul";
    default: return "table";
    }
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t len) {
    // The complement on entry starts the register at all ones when crc is 0. The complement on
    // exit undoes the entry complement of a previous result passed back in, so the chained calls
    // continue that register.
    return ~Crc32UpdateRaw(~crc, data, len);
}

std::uint32_t Crc32UpdateTable(std::uint32_t crc, const void* data, std::size_t len) {
    // The same complements around the table path alone.
    return ~rawTable(~crc, static_cast<const unsigned char*>(data), len);
}

}  // namespace vexlo
