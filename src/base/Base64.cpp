/*
 * Converts bytes to standard Base64 and back. The encoder packs each three bytes into a 24-bit
 * value and emits four six-bit alphabet characters. The decoder looks each character up in
 * kDecode, built at compile time from the same alphabet, and refuses anything outside it.
 */
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace vexlo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    // -1 marks every byte that is not an alphabet character, so base64Decode can reject it with
    // one lookup.
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                          std::uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A tail of one or two bytes is padded: "M" (0x4D) encodes as "TQ==" and "Ma" as "TWE=".
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool base64Decode(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            // "=" counts only in the third or fourth place of the final group; v is still shifted
            // so the real bits stay aligned.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            // Once a "=" has been seen, any further non-pad character fails the decode, so "AB=C"
            // is rejected.
            if (pad > 0 || kDecode[c] < 0) {
                out.clear();
                return false;
            }
            v = (v << 6) | static_cast<std::uint32_t>(kDecode[c]);
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        // Each pad drops one trailing byte: "TQ==" has two pads and yields only 0x4D.
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    return true;
}

}  // namespace vexlo
