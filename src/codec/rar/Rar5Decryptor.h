#pragma once
// RAR5 encryption keys: PBKDF2-HMAC-SHA256 over the password and salt with
// 2^count iterations gives the AES-256 key; 16 and 32 further iterations give
// the checksum key and the password check value.
#include <array>
#include <cstdint>
#include <string>

namespace vexlo {

class Rar5Decryptor {
public:
    static constexpr int MaxKdfCount = 24;

    // Derives all three values; kdfCount is the binary logarithm of the iterations.
    Rar5Decryptor(const std::string& password, const unsigned char* salt16, int kdfCount);

    const std::array<unsigned char, 32>& key() const { return key_; }
    const std::array<unsigned char, 32>& hashKey() const { return hashKey_; }

    // Compares with the 12-byte check field (8 check bytes, 4 bytes of their SHA-256).
    bool passwordMatches(const unsigned char* check12) const;

    // A CRC-32 as stored in headers whose checksums are converted with the hash key.
    static std::uint32_t macCrc(const std::array<unsigned char, 32>& hashKey, std::uint32_t crc);

private:
    std::array<unsigned char, 32> key_{};
    std::array<unsigned char, 32> hashKey_{};
    std::array<unsigned char, 8> pswCheck_{};
};

}  // namespace vexlo
