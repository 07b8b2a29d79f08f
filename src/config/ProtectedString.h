#pragma once
// Protected strings: how passwords and the NL SS account identifier are kept in
// config.vex ("|" + Base64 of the scrambled text + "|") and servers.vex (the
// Base64 text without bars).
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlo {

// Scrambling constants. Any change makes existing files unreadable.
inline constexpr std::uint16_t kScrambleStartKey = 0x4E7A;
inline constexpr std::uint16_t kScrambleMultiplier = 0x6F1D;
inline constexpr std::uint16_t kScrambleAddend = 0x3A97;

// Byte stream cipher with a 16-bit running key: out = in ^ (key >> 8), then
// key = (key + scrambled byte) * multiplier + addend (mod 65536).
std::string scrambleText(std::string_view plain);
std::string unscrambleText(std::string_view scrambled);

// Base64 of the scrambled text, and back (empty when it does not decode).
std::string encodeScrambled(std::string_view plain);
std::string decodeScrambled(std::string_view base64);

// "|" + encodeScrambled(plain) + "|"; an empty text gives "||".
std::string encodeProtected(std::string_view plain);
// A value with bars at both ends is decoded (empty on failure); any other value is plain text.
std::string decodeProtected(std::string_view stored);

}  // namespace vexlo
