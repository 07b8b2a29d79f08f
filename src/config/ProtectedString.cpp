/*
 * Implements the scrambling of protected strings and their two stored forms. scrambleText and
 * unscrambleText run the same running-key loop. encodeScrambled and decodeScrambled wrap that loop
 * in Base64, and encodeProtected and decodeProtected add and remove the bars around the Base64
 * text.
 */
#include "config/ProtectedString.h"

#include "base/Base64.h"

namespace vexlo {

namespace {

// The key advances on the scrambled byte, not the plain one, so both directions feed it the same
// byte and stay in step. The arithmetic wraps modulo 65536 through the uint16 cast.
std::uint16_t nextKey(std::uint16_t key, unsigned char scrambled) {
    return static_cast<std::uint16_t>((key + scrambled) * kScrambleMultiplier + kScrambleAddend);
}

}  // namespace

std::string scrambleText(std::string_view plain) {
    std::string out(plain.size(), '\0');
    std::uint16_t key = kScrambleStartKey;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Only the key's high byte masks the input. Here c is the output byte, and it drives the
        // next key.
        auto c = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (key >> 8));
        out[i] = static_cast<char>(c);
        key = nextKey(key, c);
    }
    return out;
}

std::string unscrambleText(std::string_view scrambled) {
    std::string out(scrambled.size(), '\0');
    std::uint16_t key = kScrambleStartKey;
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        auto c = static_cast<unsigned char>(scrambled[i]);
        out[i] = static_cast<char>(c ^ (key >> 8));
        key = nextKey(key, c);
    }
    return out;
}

std::string encodeScrambled(std::string_view plain) { return base64Encode(scrambleText(plain)); }

std::string decodeScrambled(std::string_view base64) {
    std::string raw;
    // Invalid Base64 yields an empty string, which is indistinguishable from an empty stored
    // value.
    if (!base64Decode(base64, raw)) return {};
    return unscrambleText(raw);
}

std::string encodeProtected(std::string_view plain) { return "|" + encodeScrambled(plain) + "|"; }

std::string decodeProtected(std::string_view stored) {
    // Only a value with a bar at both ends is decoded, so a hand-typed plain password is returned
    // as it stands.
    if (!stored.empty() && stored.front() == '|' && stored.back() == '|') {
        if (stored.size() < 2) return {};  // a lone bar holds nothing between bars
        return decodeScrambled(stored.substr(1, stored.size() - 2));
    }
    return std::string(stored);
}

}  // namespace vexlo
