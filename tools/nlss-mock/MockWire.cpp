/*
 * Undoes the framing of a client request and produces the reply bodies the mock sends back.
 * decodeRequest checks the cr3 prefix and the <SS_EOF> suffix, Base64-decodes what lies between,
 * deciphers it with Serpent-256 using the 32-byte key and the hex vector, and inflates the result,
 * each stage failing with its own reason string. compressReply, base64Encode and zeroBomb build
 * bodies for the normal and the deliberately broken reply modes, using libgcrypt, OpenSSL and
 * zlib.
 */
#include "MockWire.h"

#include <gcrypt.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace nlssmock {

namespace {

bool base64(std::string_view in, std::string& out) {
    // EVP_DecodeBlock counts padding as zero bytes, so the '=' characters are counted here and cut
    // from its result. For example, "QQ==" decodes to 3 bytes, less 2 for padding, leaving 1.
    if (in.size() % 4 != 0) return false;
    out.assign(in.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) return false;
    std::size_t pad = 0;
    if (!in.empty() && in.back() == '=') ++pad;
    if (in.size() > 1 && in[in.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return true;
}

// CBC over the whole blocks; the tail is XORed with E(last ciphertext block or IV).
bool decipher(std::string_view in, const unsigned char* key, const unsigned char* iv, std::string& out) {
    gcry_cipher_hd_t cbc, ecb;
    if (gcry_cipher_open(&cbc, GCRY_CIPHER_SERPENT256, GCRY_CIPHER_MODE_CBC, 0)) return false;
    if (gcry_cipher_open(&ecb, GCRY_CIPHER_SERPENT256, GCRY_CIPHER_MODE_ECB, 0)) {
        gcry_cipher_close(cbc);
        return false;
    }
    // Both handles take the key, but only the CBC handle takes the vector. The ECB handle only
    // encrypts the single block that covers the tail.
    bool ok = !gcry_cipher_setkey(cbc, key, 32) && !gcry_cipher_setkey(ecb, key, 32) && !gcry_cipher_setiv(cbc, iv, 16);
    out.assign(in.size(), '\0');
    // whole is the length rounded down to 16-byte blocks. For example, 37 bytes give 32 deciphered
    // in CBC and a 5-byte tail.
    const std::size_t whole = in.size() / 16 * 16;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* i = reinterpret_cast<const unsigned char*>(in.data());
    if (ok && whole) ok = !gcry_cipher_decrypt(cbc, o, whole, i, whole);
    if (ok && whole < in.size()) {
        unsigned char chain[16], pad[16];
        // The tail's keystream comes from enciphering the last whole ciphertext block, or the
        // vector when the input is shorter than one block.
        std::memcpy(chain, whole ? i + whole - 16 : iv, 16);
        ok = !gcry_cipher_encrypt(ecb, pad, 16, chain, 16);
        for (std::size_t k = whole; k < in.size(); ++k) o[k] = i[k] ^ pad[k - whole];
    }
    gcry_cipher_close(cbc);
    gcry_cipher_close(ecb);
    return ok;
}

bool inflateAll(std::string_view in, std::string& out) {
    // Zero-initialising the stream leaves the allocator fields null, which makes zlib use its
    // defaults.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK && out.size() < (1u << 24));
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

}  // namespace

bool decodeRequest(std::string_view wire, std::string_view key, std::string_view ivHex, std::string& text,
                   std::string& error) {
    // The size check of 11 covers the 3-byte prefix plus the 8-byte marker. It comes before the
    // suffix substr, so that call stays in range.
    if (wire.substr(0, 3) != "cr3" || wire.size() < 11 || wire.substr(wire.size() - 8) != "<SS_EOF>") {
        error = "not a cr3 request";
        return false;
    }
    std::string sealed, packed;
    if (!base64(wire.substr(3, wire.size() - 11), sealed)) {
        error = "bad Base64";
        return false;
    }
    if (key.size() != 32 || ivHex.size() != 32) {
        error = "bad key or vector";
        return false;
    }
    unsigned char iv[16];
    // Each byte takes two hex digits. A non-hex digit makes std::stoi throw rather than return
    // false.
    for (int k = 0; k < 16; ++k) iv[k] = static_cast<unsigned char>(std::stoi(std::string(ivHex.substr(2 * k, 2)), nullptr, 16));
    if (!decipher(sealed, reinterpret_cast<const unsigned char*>(key.data()), iv, packed)) {
        error = "cipher failure";
        return false;
    }
    if (!inflateAll(packed, text)) {
        error = "request does not inflate (wrong key or vector?)";
        return false;
    }
    return true;
}

std::string compressReply(std::string_view text, bool gzip) {
    z_stream z{};
    // windowBits 31 (15 + 16) makes zlib write a gzip wrapper; 15 gives a zlib one.
    deflateInit2(&z, 6, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit on the output, so a single Z_FINISH call fits everything. The
    // string is then cut to total_out.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string base64Encode(std::string_view bytes) {
    // EVP_EncodeBlock writes a terminating NUL, which needs the extra byte. For example, 5 input
    // bytes need 8 characters plus 1.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string zeroBomb(int gigabytes) {
    // After a full flush the compressor starts afresh, so every further megabyte of
    // zeros compresses to the same bytes: compress two and repeat the second.
    const std::vector<char> zeros(1 << 20, 0);
    z_stream z{};
    deflateInit(&z, 9);
    auto chunk = [&] {
        std::string out(1 << 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FULL_FLUSH);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    // The first chunk carries the stream header, so it differs from the second, which is the one
    // repeated.
    std::string bomb = chunk();
    const std::string again = chunk();
    deflateEnd(&z);
    // The total is gigabytes × 1024 megabytes of zeros. For example, 2 gives the first chunk plus
    // 2047 copies. No final block is added, so inflating never reaches stream end.
    for (int i = 1; i < gigabytes * 1024; ++i) bomb += again;
    return bomb;
}

}  // namespace nlssmock
