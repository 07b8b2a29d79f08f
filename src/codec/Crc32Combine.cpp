#include "codec/Crc32Combine.h"

#include <array>
#include <cstddef>

namespace vexlo {

namespace {

constexpr std::uint32_t kPoly = 0xEDB88320u;  // reflected: bit 31 holds x^0
constexpr std::uint32_t kOne = 0x80000000u;   // the polynomial 1

// a * b mod P: b is multiplied by x once per bit of a, from x^0 upwards.
constexpr std::uint32_t mulMod(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = kOne; bit != 0 && a != 0; bit >>= 1) {
        if (a & bit) {
            product ^= b;
            a ^= bit;
        }
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return product;
}

// x^(2^k) mod P for k = 0..66: enough for 8n with any 64-bit n.
constexpr std::array<std::uint32_t, 67> makePowers() {
    std::array<std::uint32_t, 67> p{};
    p[0] = kOne >> 1;  // x
    for (std::size_t k = 1; k < p.size(); ++k) p[k] = mulMod(p[k - 1], p[k - 1]);
    return p;
}

constexpr std::array<std::uint32_t, 67> kPowers = makePowers();

}  // namespace

std::uint32_t Crc32MulMod(std::uint32_t a, std::uint32_t b) { return mulMod(a, b); }

std::uint32_t Crc32ShiftFactor(std::uint64_t n) {
    // x^(8n) is the product of x^(2^(k+3)) over the set bits k of n.
    std::uint32_t factor = kOne;
    for (std::size_t k = 0; n != 0; ++k, n >>= 1)
        if (n & 1) factor = mulMod(factor, kPowers[k + 3]);
    return factor;
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lenB) {
    return Crc32CombineWith(crcA, crcB, Crc32ShiftFactor(lenB));
}

std::uint32_t Crc32OfZeros(std::uint64_t n) {
    // The all-ones start carried past n zeros, then the final complement.
    return Crc32MulMod(0xFFFFFFFFu, Crc32ShiftFactor(n)) ^ 0xFFFFFFFFu;
}

}  // namespace vexlo
