/*
 * Parses the key and vector from the settings and runs Serpent-256 over a message of any length,
 * producing output of the same length. Whole blocks go through one CBC handle in chunks, so
 * chaining carries from one chunk to the next. Any tail shorter than a block is XORed with the ECB
 * encryption of the last chaining value. The library is initialised once before first use.
 */
#include "search/nlss/NlssCipher.h"

#include <gcrypt.h>

#include <cstring>
#include <mutex>

namespace vexlo {

namespace {

// call_once makes the initialisation run a single time even when called from several threads.
void initGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Returns -1 for any character that is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One open cipher handle, closed on every path.
struct Handle {
    gcry_cipher_hd_t h = nullptr;
    Handle(int mode, const std::uint8_t* key) {
        if (gcry_cipher_open(&h, GCRY_CIPHER_SERPENT256, mode, 0) != 0) {
            h = nullptr;
            return;
        }
        if (gcry_cipher_setkey(h, key, 32) != 0) {
            gcry_cipher_close(h);
            h = nullptr;
        }
    }
    ~Handle() {
        if (h) gcry_cipher_close(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

}  // namespace

std::optional<NlssCipher> NlssCipher::fromSettings(std::string_view keyText, std::string_view ivHex,
                                                   std::string* error) {
    auto fail = [&](const char* why) -> std::optional<NlssCipher> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The key must be exactly 32 characters, copied byte for byte; the vector must be exactly 32
    // characters.
    if (keyText.size() != 32) return fail("the NL SS key must have 32 characters");
    if (ivHex.size() != 32) return fail("the NL SS initialisation vector must have 32 hex digits");
    Key key{};
    Iv iv{};
    std::memcpy(key.data(), keyText.data(), key.size());
    for (std::size_t i = 0; i < iv.size(); ++i) {
        // Each pair of hex digits gives one byte. Example: "0a" gives 0*16+10 = 10.
        const int hi = hexValue(ivHex[2 * i]), lo = hexValue(ivHex[2 * i + 1]);
        if (hi < 0 || lo < 0) return fail("the NL SS initialisation vector must have 32 hex digits");
        iv[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return NlssCipher(key, iv);
}

bool NlssCipher::run(std::string_view in, std::string& out, bool encrypt) const {
    initGcrypt();
    // The output always matches the input size; empty input succeeds without touching the library.
    out.assign(in.size(), '\0');
    if (in.empty()) return true;
    Handle cbc(GCRY_CIPHER_MODE_CBC, key_.data());
    Handle ecb(GCRY_CIPHER_MODE_ECB, key_.data());
    if (!cbc.h || !ecb.h || gcry_cipher_setiv(cbc.h, iv_.data(), iv_.size()) != 0) return false;

    // Example: 20000 bytes give whole 19984, handled as chunks of 8192, 8192 and 3600, plus a
    // 16-byte tail.
    const std::size_t whole = in.size() - in.size() % kBlock;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(in.data());
    // The handle keeps the chaining value from one chunk to the next.
    for (std::size_t pos = 0; pos < whole; pos += kChunk) {
        const std::size_t n = std::min(kChunk, whole - pos);
        const gcry_error_t e = encrypt ? gcry_cipher_encrypt(cbc.h, dst + pos, n, src + pos, n)
                                       : gcry_cipher_decrypt(cbc.h, dst + pos, n, src + pos, n);
        if (e != 0) return false;
    }
    if (whole == in.size()) return true;

    // The tail: XOR with E(chaining value), the last ciphertext block or the vector.
    std::uint8_t chain[kBlock];
    // The chaining value is the vector when there is no whole block. Otherwise it is the last
    // ciphertext block, which is in the output when encrypting and in the input when decrypting.
    if (whole == 0) std::memcpy(chain, iv_.data(), kBlock);
    else std::memcpy(chain, (encrypt ? dst : src) + whole - kBlock, kBlock);
    std::uint8_t pad[kBlock];
    // The pad is always made by encrypting, so the same XOR step serves both directions.
    if (gcry_cipher_encrypt(ecb.h, pad, kBlock, chain, kBlock) != 0) return false;
    for (std::size_t i = whole; i < in.size(); ++i) dst[i] = src[i] ^ pad[i - whole];
    return true;
}

}  // namespace vexlo
