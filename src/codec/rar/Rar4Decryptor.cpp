/*
 * The constructor turns the UTF-8 password into UTF-16LE, appends the 8 salt bytes when given, and
 * feeds that string plus a 3-byte little-endian round number into one SHA-1 context 0x40000 times.
 * Sixteen snapshot digests taken along the way give the IV bytes, and the final digest gives the
 * key.
 */
#include "codec/rar/Rar4Decryptor.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vexlo {

namespace {

// UTF-8 to UTF-16LE; a byte that does not start a valid sequence is taken as Latin-1.
std::string utf16le(const std::string& s) {
    std::string out;
    auto put = [&](unsigned v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte alone sets the continuation count; a lone continuation byte (0x80-0xBF)
        // gets zero and passes through as its own value.
        std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        unsigned cp = c;
        if (extra > 0) {
            // The last continuation byte sits at i + extra, so that index must exist.
            bool ok = i + extra < s.size();
            // Keeps the lead byte's payload bits: 0x1F for a 2-byte sequence, 0x0F for 3 and 0x07
            // for 4.
            unsigned v = c & (0x3Fu >> extra);
            for (std::size_t k = 1; ok && k <= extra; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + k]);
                ok = (d & 0xC0) == 0x80;
                v = (v << 6) | (d & 0x3F);
            }
            if (ok)
                cp = v;
            else
                extra = 0;
        }
        i += 1 + extra;
        // Example: U+1F600 leaves 0xF600, giving the high unit 0xD83D and the low unit 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

Rar4Decryptor::Rar4Decryptor(const std::string& password, const unsigned char* salt8) {
    std::string raw = utf16le(password);
    if (salt8) raw.append(reinterpret_cast<const char*>(salt8), 8);
    constexpr unsigned Rounds = 0x40000;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new()), tmp(EVP_MD_CTX_new());
    if (!ctx || !tmp || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 unavailable");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    for (unsigned i = 0; i < Rounds; ++i) {
        unsigned char num[3] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                static_cast<unsigned char>(i >> 16)};
        EVP_DigestUpdate(ctx.get(), raw.data(), raw.size());
        EVP_DigestUpdate(ctx.get(), num, 3);
        // Every 0x4000 rounds (i = 0, 0x4000 ... 0x3C000) a copy of the context is finished, so
        // the main chain is not disturbed, and the copy's byte 19 fills iv_[0] through iv_[15].
        if (i % (Rounds / 16) == 0) {
            EVP_MD_CTX_copy_ex(tmp.get(), ctx.get());
            EVP_DigestFinal_ex(tmp.get(), digest, &len);
            iv_[i / (Rounds / 16)] = digest[19];
        }
    }
    // For example, digest bytes a b c d become key bytes d c b a.
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    // The key is the digest's first four 32-bit words, each stored little-endian.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) key_[w * 4 + b] = digest[w * 4 + 3 - b];
}

}  // namespace vexlo
