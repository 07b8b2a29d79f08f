/*
 * Derives RAR5 keys by PBKDF2-HMAC-SHA256 with a single output block. KeyedSha256 hashes the
 * padded key blocks once, so each of the 2^kdfCount + 32 HMACs only hashes its 32-byte message.
 * The constructor takes the key, hash key and check value from that one chain. passwordMatches
 * compares against the stored check field, and the static macCrc is independent of any instance.
 */
#include "codec/rar/Rar5Decryptor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace vexlo {

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// HMAC-SHA256 with a fixed key: the padded key blocks are hashed once, and each
// message only continues copies of those two states.
class KeyedSha256 {
public:
    explicit KeyedSha256(const std::string& key)
        : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()), work_(EVP_MD_CTX_new()) {
        unsigned char block[64] = {};
        // Keys longer than 64 bytes are replaced by their SHA-256; the rest of the block stays
        // zero.
        if (key.size() > sizeof block) {
            unsigned len = 0;
            EVP_Digest(key.data(), key.size(), block, &len, EVP_sha256(), nullptr);
        } else {
            std::memcpy(block, key.data(), key.size());
        }
        unsigned char pad[64];
        for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
        start(inner_.get(), pad);
        for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5C;
        start(outer_.get(), pad);
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }

    // out may alias data: the whole message is hashed before out is written, which the PBKDF2 loop
    // relies on.
    void mac(const unsigned char* data, std::size_t n, unsigned char out[32]) {
        unsigned char innerDigest[32];
        finish(inner_.get(), data, n, innerDigest);
        finish(outer_.get(), innerDigest, sizeof innerDigest, out);
    }

private:
    static void start(EVP_MD_CTX* ctx, const unsigned char* pad) {
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1 || EVP_DigestUpdate(ctx, pad, 64) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }
    // Works on a copy, so inner_ and outer_ stay at their keyed start for the next message.
    void finish(EVP_MD_CTX* from, const unsigned char* data, std::size_t n, unsigned char* out) {
        unsigned len = 32;
        if (!work_ || EVP_MD_CTX_copy_ex(work_.get(), from) != 1 || EVP_DigestUpdate(work_.get(), data, n) != 1 ||
            EVP_DigestFinal_ex(work_.get(), out, &len) != 1)
            throw std::runtime_error("SHA-256 unavailable");
    }

    MdCtx inner_, outer_, work_;
};

}  // namespace

Rar5Decryptor::Rar5Decryptor(const std::string& password, const unsigned char* salt16, int kdfCount) {
    // One PBKDF2 chain, read out after n, n + 16 and n + 32 iterations.
    const std::uint32_t n = 1u << kdfCount;
    unsigned char block[20];
    // The salt followed by the big-endian block index 1.
    std::memcpy(block, salt16, 16);
    block[16] = 0;
    block[17] = 0;
    block[18] = 0;
    block[19] = 1;
    KeyedSha256 hmac(password);
    unsigned char u[32], f[32];
    hmac.mac(block, sizeof block, u);
    std::memcpy(f, u, 32);
    // At the start of iteration i, f is the XOR of U1 through U(i-1). With kdfCount 15, the key is
    // taken after 32768 iterations, the hash key after 32784 and the check value after 32800.
    for (std::uint32_t i = 2; i <= n + 32; ++i) {
        if (i - 1 == n) std::memcpy(key_.data(), f, 32);
        if (i - 1 == n + 16) std::memcpy(hashKey_.data(), f, 32);
        hmac.mac(u, 32, u);
        for (int j = 0; j < 32; ++j) f[j] ^= u[j];
    }
    // Folds 32 bytes into 8: byte j goes to j % 8.
    for (int j = 0; j < 32; ++j) pswCheck_[j % 8] ^= f[j];
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(f, sizeof f);
}

bool Rar5Decryptor::passwordMatches(const unsigned char* check12) const {
    unsigned char digest[32];
    SHA256(check12, 8, digest);
    // Returns false before the password is compared when the first 4 bytes of the SHA-256 of the 8
    // check bytes differ from the stored 4.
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
    // Folds the HMAC of the little-endian CRC into 32 bits: digest byte i is XORed into bits (i %
    // 4) * 8 and up.
    for (int i = 0; i < 32; ++i) out ^= static_cast<std::uint32_t>(digest[i]) << ((i & 3) * 8);
    return out;
}

}  // namespace vexlo
