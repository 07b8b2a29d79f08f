/*
 * Builds RAR5 archive bytes for tests: vint encodes numbers, header wraps a body in its size and
 * CRC32, and mainHeader, endHeader and fileBlock produce the individual headers that single and
 * multiVolume join behind the signature. When an encryption pointer is passed, Rar5Encryption
 * supplies the extra record for each file header, converts the CRC with the hash key, and encrypts
 * the data. fileBlock stores the part it is given unchanged, so callers must encrypt it first;
 * single and multiVolume both do this. All entries are written uncompressed.
 */
#pragma once
// Writes small RAR5 archives with stored entries for tests and benchmarks:
// any entry name (unsafe ones too), symbolic links, and volume splits.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "codec/Crc32.h"

namespace vexlo::test {

// A directory entry is written without a CRC. A non-empty linkTarget adds a redirection record and
// link mode 0120777.
struct Rar5Entry {
    std::string name;
    std::string data;
    std::string linkTarget;  // non-empty: a Unix symbolic link
    bool directory = false;
};

// AES-256 data encryption of stored entries, with a password check value and
// checksums converted with the hash key.
struct Rar5Encryption {
    std::string password;
    // kdfCount is an exponent: 15 means 2^15 = 32768 iterations. record writes it as a single
    // byte.
    int kdfCount = 15;
    unsigned char salt[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01};
    unsigned char iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

    // Runs the chain for 2^kdfCount + extra iterations. Extra 0 gives the AES key, 16 the hash key
    // for macCrc, and 32 the source of the check value, matching what the decryptor test expects.
    std::array<unsigned char, 32> pbkdf2(int extra) const {
        std::array<unsigned char, 32> out{};
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, (1 << kdfCount) + extra,
                          EVP_sha256(), 32, out.data());
        return out;
    }
    // The body is 4 flag bytes, 16 salt, 16 IV, 8 check and 4 digest, 48 bytes in all. Since 48 is
    // under 128, the plain size byte pushed below is the same byte vint would write.
    std::string record(bool macChecksums = true) const {
        std::string body;
        body.push_back(1);  // type: encryption
        body.push_back(0);  // AES-256
        body.push_back(macChecksums ? 3 : 1);  // check value present, MAC checksums
        body.push_back(static_cast<char>(kdfCount));
        body.append(reinterpret_cast<const char*>(salt), 16);
        body.append(reinterpret_cast<const char*>(iv), 16);
        auto v = pbkdf2(32);
        unsigned char check[8] = {};
        for (int i = 0; i < 32; ++i) check[i % 8] ^= v[i];
        unsigned char digest[32];
        unsigned len = 0;
        EVP_Digest(check, 8, digest, &len, EVP_sha256(), nullptr);
        body.append(reinterpret_cast<const char*>(check), 8);
        body.append(reinterpret_cast<const char*>(digest), 4);
        std::string rec;
        rec.push_back(static_cast<char>(body.size()));
        return rec + body;
    }
    // The CRC is written as 4 little-endian bytes, and HMAC-SHA256 of those bytes is computed with
    // the hash key. The 32-byte digest is then folded to 32 bits: byte i is XORed in at shift (i &
    // 3) * 8, so bytes 0, 4, 8 and so on land in the low byte.
    std::uint32_t macCrc(std::uint32_t crc) const {
        auto key = pbkdf2(16);
        unsigned char raw[4] = {static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
        unsigned char digest[32];
        unsigned len = 32;
        HMAC(EVP_sha256(), key.data(), 32, raw, 4, digest, &len);
        std::uint32_t out = 0;
        for (int i = 0; i < 32; ++i) out ^= static_cast<std::uint32_t>(digest[i]) << ((i & 3) * 8);
        return out;
    }
    std::string encrypt(std::string data) const {
        // Pads with zeros to whole AES blocks: 5 bytes become 16, 16 stay 16, and 0 stay 0.
        data.resize((data.size() + 15) / 16 * 16, '\0');
        auto key = pbkdf2(0);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv);
        // Padding is off and the input is block-aligned, so the update call emits every block and
        // out keeps the padded size. Each call starts a new chain from the same key and IV.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        std::string out(data.size(), '\0');
        int n = 0;
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        EVP_CIPHER_CTX_free(ctx);
        return out;
    }
};

class Rar5Writer {
public:
    // Stores 7 bits per byte, low bits first, and sets the high bit while more bytes follow. For
    // example, 300 is written as 0xAC 0x02. The do-while makes sure 0 still writes the single byte
    // 0x00.
    static void vint(std::string& out, std::uint64_t v) {
        do {
            unsigned char b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            out.push_back(static_cast<char>(b));
        } while (v);
    }
    // The CRC32 covers the size field and the body. It is written as 4 little-endian bytes in
    // front of them.
    static std::string header(const std::string& body) {
        std::string sized;
        vint(sized, body.size());
        sized += body;
        std::uint32_t crc = Crc32Update(0, sized.data(), sized.size());
        std::string out;
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
        return out + sized;
    }
    // volumeNumber > 0: a volume after the first, which carries its number.
    static std::string mainHeader(bool volume, std::uint64_t volumeNumber = 0) {
        std::string b;
        // Header type 1, followed by header flags 0.
        vint(b, 1);
        vint(b, 0);
        // Bit 1 marks a volume and bit 2 says a volume number follows. multiVolume passes i, so
        // the first volume writes flags 1 with no number, and the second writes flags 3 and the
        // number 1.
        vint(b, (volume ? 1 : 0) | (volumeNumber > 0 ? 2 : 0));
        if (volumeNumber > 0) vint(b, volumeNumber);
        return header(b);
    }
    // Header type 5. Its flags are 1 when another volume follows.
    static std::string endHeader(bool more) {
        std::string b;
        vint(b, 5);
        vint(b, 0);
        vint(b, more ? 1 : 0);
        return header(b);
    }
    // A file header for a part of an entry (split flags as given) and its data.
    static std::string fileBlock(const Rar5Entry& e, std::uint64_t totalSize, const std::string& part,
                                 bool splitBefore, bool splitAfter, const Rar5Encryption* enc = nullptr) {
        std::string extra;
        const std::string& stored = part;  // already encrypted when enc is set
        // The extra area holds the encryption record first, then the link record. Each record is
        // preceded by its own size.
        if (enc) extra += enc->record();
        if (!e.linkTarget.empty()) {
            std::string rec;
            vint(rec, 5);  // redirection
            vint(rec, 1);  // Unix symlink
            vint(rec, 0);
            vint(rec, e.linkTarget.size());
            rec += e.linkTarget;
            vint(extra, rec.size());
            extra += rec;
        }
        std::string b;
        vint(b, 2);
        // 0x0002 is always set. 0x0001 marks the extra area, and 0x0008 and 0x0010 mark a part
        // that continues from, or into, another volume.
        std::uint64_t flags = 0x0002 | (extra.empty() ? 0 : 0x0001) | (splitBefore ? 0x0008 : 0) | (splitAfter ? 0x0010 : 0);
        vint(b, flags);
        // The extra-area size is written only together with flag 0x0001, and it must come before
        // the data size.
        if (!extra.empty()) vint(b, extra.size());
        // This is the stored size of this part (encrypted and padded when enc is set), while
        // totalSize is the plain size of the whole entry. For example, 20 plain bytes are stored
        // as 32 when encrypted.
        vint(b, stored.size());
        // The CRC covers the whole plain entry rather than this part, so every volume of a split
        // entry carries the same value.
        std::uint32_t crc = Crc32Update(0, e.data.data(), e.data.size());
        if (enc) crc = enc->macCrc(crc);
        vint(b, e.directory ? 0x1 : 0x4);  // directory, or CRC present
        vint(b, totalSize);
        // Octal Unix modes: 040755 for a directory, 0100644 for a regular file, 0120777 for a
        // link.
        vint(b, e.directory ? 040755 : (e.linkTarget.empty() ? 0100644 : 0120777));
        // A directory writes file flags 0x1 without 0x4, so it has no CRC field.
        if (!e.directory)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(crc >> (8 * i)));
        vint(b, 0);  // stored
        vint(b, 1);  // Unix
        vint(b, e.name.size());
        b += e.name;
        b += extra;
        return header(b) + stored;
    }
    static std::string single(const std::vector<Rar5Entry>& entries, const Rar5Encryption* enc = nullptr) {
        std::string out("Rar!\x1a\x07\x01\x00", 8);
        out += mainHeader(false);
        for (const auto& e : entries)
            out += fileBlock(e, e.data.size(), enc ? enc->encrypt(e.data) : e.data, false, false, enc);
        return out + endHeader(false);
    }
    // One stored entry split into volumes of volumeData bytes of data each,
    // written as base.part01.rar, base.part02.rar, ...; returns the paths.
    // Encrypted data is one cipher chain over all parts, padded at its end.
    static std::vector<std::filesystem::path> multiVolume(const std::filesystem::path& folder, const std::string& base,
                                                          const Rar5Entry& e, std::size_t volumeData,
                                                          const Rar5Encryption* enc = nullptr) {
        std::vector<std::filesystem::path> paths;
        const std::string data = enc ? enc->encrypt(e.data) : e.data;
        // Rounds up: 45 bytes at volumeData 20 give 3 volumes holding 20, 20 and 5 bytes. Empty
        // data gives a count of 0, so no files are written and the vector comes back empty.
        std::size_t count = (data.size() + volumeData - 1) / volumeData;
        for (std::size_t i = 0; i < count; ++i) {
            std::string num = std::to_string(i + 1);
            // Pads to two digits: 1 becomes part01, while 10 and 100 are used as they are.
            if (num.size() < 2) num = "0" + num;
            std::string part = data.substr(i * volumeData, volumeData);
            std::string out("Rar!\x1a\x07\x01\x00", 8);
            out += mainHeader(true, i);
            // Every volume after the first marks the part as split before, and every volume but
            // the last marks it as split after.
            out += fileBlock(e, e.data.size(), part, i > 0, i + 1 < count, enc);
            out += endHeader(i + 1 < count);
            auto p = folder / (base + ".part" + num + ".rar");
            // trunc replaces any file already at that path.
            std::ofstream f(p, std::ios::binary | std::ios::trunc);
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            paths.push_back(p);
        }
        return paths;
    }
};

}  // namespace vexlo::test
