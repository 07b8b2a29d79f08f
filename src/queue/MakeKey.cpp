/*
 * Computes the 32-bit subject keys as CRC-32 values over filtered text. The lookup table is built
 * at compile time.
 */
#include "queue/MakeKey.h"

#include <array>
#include <string>

namespace vexlo {

namespace {

constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Eight shift rounds per byte value give that value's table entry for the reflected
        // polynomial.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = makeTable();

inline std::uint32_t step(std::uint32_t crc, unsigned char b) { return kTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

std::uint32_t MakeKey(std::string_view text) {
    std::uint32_t crc = 0;
    for (char ch : text) {
        if (ch == '"' || ch == ' ') continue;
        crc = step(crc, static_cast<unsigned char>(ch));
    }
    return crc;
}

std::uint32_t fileKey(std::string_view name, std::uint32_t segmentTotal) {
    std::uint32_t crc = 0;
    for (char ch : name) {
        if (ch == '"' || ch == ' ') continue;
        // Only ASCII A to Z are lowered. Every other byte, including the bytes of UTF-8 sequences,
        // passes unchanged.
        const char lower = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
        crc = step(crc, static_cast<unsigned char>(lower));
    }
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + segmentTotal % 10);
        segmentTotal /= 10;
    } while (segmentTotal);
    while (n) crc = step(crc, static_cast<unsigned char>(digits[--n]));
    return crc;
}

}  // namespace vexlo
