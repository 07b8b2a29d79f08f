#pragma once
// Serpent-256 in CBC mode as the NL SS protocol uses it: the input goes through
// in 8192-byte chunks with the chaining carried over, and a final partial block
// is XORed with the encryption of the chaining value, so the output has the
// input's length (no padding).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexlo {

class NlssCipher {
public:
    static constexpr std::size_t kBlock = 16;
    static constexpr std::size_t kChunk = 8192;
    using Key = std::array<std::uint8_t, 32>;
    using Iv = std::array<std::uint8_t, 16>;

    NlssCipher(const Key& key, const Iv& iv) : key_(key), iv_(iv) {}
    // From the settings: 32 key characters taken as bytes, 32 hex digits for the
    // vector. Empty with a reason in error when either is malformed.
    static std::optional<NlssCipher> fromSettings(std::string_view keyText, std::string_view ivHex,
                                                  std::string* error = nullptr);

    // Enciphers or deciphers a whole message; false only when the cipher library fails.
    bool encrypt(std::string_view in, std::string& out) const { return run(in, out, true); }
    bool decrypt(std::string_view in, std::string& out) const { return run(in, out, false); }

private:
    bool run(std::string_view in, std::string& out, bool encrypt) const;
    Key key_;
    Iv iv_;
};

}  // namespace vexlo
