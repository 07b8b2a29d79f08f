#pragma once
// Joining CRC-32s of adjacent pieces without their bytes: a CRC is carried past n
// bytes by multiplying it with x^(8n) modulo the CRC polynomial.
#include <cstdint>

namespace vexlo {

// x^(8n) mod P in the reflected bit order of the CRC.
std::uint32_t Crc32ShiftFactor(std::uint64_t n);

// a * b mod P, both in the reflected bit order.
std::uint32_t Crc32MulMod(std::uint32_t a, std::uint32_t b);

// The CRC-32 of A followed by B, from the CRC-32 of A, that of B and B's length.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lenB);

// The same with the factor of B's length already at hand (Crc32ShiftFactor(lenB)).
inline std::uint32_t Crc32CombineWith(std::uint32_t crcA, std::uint32_t crcB, std::uint32_t factor) {
    return Crc32MulMod(crcA, factor) ^ crcB;
}

// The CRC-32 of n zero bytes.
std::uint32_t Crc32OfZeros(std::uint64_t n);

}  // namespace vexlo
