#include "codec/rar/Rar5Decryptor.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>

namespace vexlo {

namespace {

void hmacSha256(const std::string& key, const unsigned char* data, std::size_t n, unsigned char* out) {
    unsigned len = 32;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, n, out, &len);
}

}  // namespace

Rar5Decryptor::Rar5Decryptor(const std::string& password, const unsigned char* salt16, int kdfCount) {
    // One PBKDF2 chain, read out after n, n + 16 and n + 32 iterations.
    const std::uint32_t n = 1u << kdfCount;
    unsigned char block[20];
    std::memcpy(block, salt16, 16);
    block[16] = 0;
    block[17] = 0;
    block[18] = 0;
    block[19] = 1;
    unsigned char u[32], f[32];
    hmacSha256(password, block, sizeof block, u);
    std::memcpy(f, u, 32);
    for (std::uint32_t i = 2; i <= n + 32; ++i) {
        if (i - 1 == n) std::memcpy(key_.data(), f, 32);
        if (i - 1 == n + 16) std::memcpy(hashKey_.data(), f, 32);
        hmacSha256(password, u, 32, u);
        for (int j = 0; j < 32; ++j) f[j] ^= u[j];
    }
    for (int j = 0; j < 32; ++j) pswCheck_[j % 8] ^= f[j];
}

bool Rar5Decryptor::passwordMatches(const unsigned char* check12) const {
    unsigned char digest[32];
    SHA256(check12, 8, digest);
    if (std::memcmp(digest, check12 + 8, 4) != 0) return false;  // damaged check field
    return std::memcmp(pswCheck_.data(), check12, 8) == 0;
}

std::uint32_t Rar5Decryptor::macCrc(const std::array<unsigned char, 32>& hashKey, std::uint32_t crc) {
    unsigned char raw[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                            static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
    unsigned char digest[32];
    unsigned len = 32;
    HMAC(EVP_sha256(), hashKey.data(), 32, raw, 4, digest, &len);
    std::uint32_t out = 0;
    for (int i = 0; i < 32; ++i) out ^= static_cast<std::uint32_t>(digest[i]) << ((i & 3) * 8);
    return out;
}

}  // namespace vexlo
