/*
 * Turns a RAR5 volume set into a byte stream that another reader can parse. readBlock passes on
 * the signature and each block header through emit, and startData hands on the data area after
 * each header. Once an archive encryption header appears, later headers of that volume are read
 * through AES-CBC with keys derived from the password. An encrypted file entry, when data
 * decryption is on, gets a rebuilt header without its encryption record, a data size trimmed of
 * padding, and a cipher that decrypts its data. encParts_, firstKey_ and firstIv_ describe the
 * parts of the current encrypted file, so compressedLength can find where its compressed blocks
 * end.
 */
#include "codec/rar/Rar5PlainStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "codec/Crc32.h"
#include "codec/rar/RarArchive.h"

namespace vexlo {

namespace {

// Bits of a header's flags field: HfExtra and HfData say whether the extra-area and data sizes
// follow, and the split bits say the file goes on from the previous volume or into the next.
constexpr std::uint64_t HfExtra = 0x0001, HfData = 0x0002, HfSplitBefore = 0x0008, HfSplitAfter = 0x0010;
// Upper bound on a header's size field; a larger value is taken as corruption, or as a wrong
// password when headers are encrypted.
constexpr std::size_t MaxHeader = 2 * 1024 * 1024;

std::uint32_t le32(const unsigned char* p) {
    // Byte 3 is cast before its shift so that it cannot shift into the sign bit of int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A variable-length integer at pos of s; throws on a malformed header.
std::uint64_t vint(const std::string& s, std::size_t& pos, std::size_t end) {
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last; at
    // most ten bytes are read and bits past 64 are dropped. Example: the bytes 0x96 0x01 give 0x16
    // + (1 << 7) = 150.
    std::uint64_t v = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos >= end) throw std::runtime_error("Corrupt RAR5 header");
        unsigned char b = static_cast<unsigned char>(s[pos++]);
        if (shift < 64) v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    throw std::runtime_error("Corrupt RAR5 header");
}

void putVint(std::string& out, std::uint64_t v) {
    // Inverse of vint: 150 is written as 0x96 0x01, and 0 as the single byte 0x00 because the loop
    // runs at least once.
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (v);
}

void need(std::size_t pos, std::size_t n, std::size_t end) {
    // Written as end - pos < n so that pos + n cannot overflow.
    if (pos > end || end - pos < n) throw std::runtime_error("Corrupt RAR5 header");
}

// CRC, size and body: a complete header.
std::string makeHeader(const std::string& body) {
    std::string sized;
    putVint(sized, body.size());
    sized += body;
    // The CRC covers the size field and the body, which is exactly what readHeader checks from
    // byte 4 on.
    std::uint32_t crc = Crc32Update(0, sized.data(), sized.size());
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(crc >> (8 * i));
    return out + sized;
}

}  // namespace

void Rar5PlainStream::volumeStarted() {
    // Every volume starts with its signature and plain headers, so header keys from the previous
    // volume must not carry over.
    atStart_ = true;
    lastSplitAfter_ = false;
    headerKeys_.reset();
}

const Rar5Decryptor& Rar5PlainStream::keys(const unsigned char* salt, int kdfCount) {
    // The cache key is the 16-byte salt plus one byte for the KDF count, so each distinct pair is
    // derived only once.
    std::string id(reinterpret_cast<const char*>(salt), 16);
    id.push_back(static_cast<char>(kdfCount));
    auto& slot = keyCache_[id];
    if (!slot) slot = std::make_unique<Rar5Decryptor>(password_, salt, kdfCount);
    return *slot;
}

bool Rar5PlainStream::readHeader(std::string& header) {
    unsigned char first[16];
    // Encrypted headers come as a 16-byte IV followed by the header in AES-CBC blocks padded to 16
    // bytes.
    if (headerKeys_) {
        unsigned char iv[16];
        // Only a failed IV read counts as the end of the volume.
        if (!readExact(iv, 16, true)) return false;
        readExact(first, 16);
        AesCbcDecryptor aes(headerKeys_->key().data(), 32, iv);
        aes.decrypt(first, 16);
        std::size_t pos = 4;
        std::string probe(reinterpret_cast<char*>(first), 16);
        // The first block holds the 4-byte CRC and the size field, so reading stops at byte 7 and
        // the field is at most three bytes.
        std::uint64_t size = vint(probe, pos, 7);
        // A size outside 1..MaxHeader in a block that was just decrypted is reported as a wrong
        // password.
        if (size == 0 || size > MaxHeader) fail(ERAR_BAD_PASSWORD, "Wrong password");
        std::size_t total = pos + static_cast<std::size_t>(size);
        // Rounds up to whole AES blocks. Example: size 40 with a 1-byte size field gives total 45
        // and padded 48, so 32 more bytes are read and decrypted after the first block.
        std::size_t padded = (total + 15) & ~std::size_t(15);
        header.assign(reinterpret_cast<char*>(first), 16);
        header.resize(padded);
        if (padded > 16) {
            readExact(header.data() + 16, padded - 16);
            aes.decrypt(reinterpret_cast<unsigned char*>(header.data()) + 16, padded - 16);
        }
        // The padding is cut off so that the CRC check and the parsing see only the header.
        header.resize(total);
    } else {
        // Plain headers are the 4-byte CRC followed by the size field, read one byte at a time.
        if (!readExact(first, 4, true)) return false;
        header.assign(reinterpret_cast<char*>(first), 4);
        for (int i = 0; i < 3; ++i) {
            char b;
            readExact(&b, 1);
            header.push_back(b);
            if (!(static_cast<unsigned char>(b) & 0x80)) break;
            // A continuation bit on the third byte is refused, which keeps the size field to three
            // bytes as in the encrypted path.
            if (i == 2) fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
        }
        std::size_t pos = 4;
        std::uint64_t size = vint(header, pos, header.size());
        if (size == 0 || size > MaxHeader) fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
        std::size_t at = header.size();
        // The body follows the size field, so header ends up holding CRC, size and body.
        header.resize(at + size);
        readExact(header.data() + at, size);
    }
    std::uint32_t stored = le32(reinterpret_cast<const unsigned char*>(header.data()));
    // Both paths check the CRC over everything after its own four bytes; with encrypted headers a
    // mismatch is blamed on the password.
    if (Crc32Update(0, header.data() + 4, header.size() - 4) != stored) {
        if (headerKeys_) fail(ERAR_BAD_PASSWORD, "Wrong password");
        fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
    }
    return true;
}

bool Rar5PlainStream::cipherBlock(std::uint64_t index, unsigned char* dst) {
    // Treats the file's parts as one stream. Example: with parts of 32 and 48 bytes, block 3 is
    // byte 48, which lies 16 bytes into the second part. A block that would straddle two parts
    // gives false.
    std::uint64_t pos = index * 16;
    for (const auto& part : encParts_) {
        if (pos < part.size) {
            if (pos + 16 > part.size) return false;
            if (part.volume == volumes_.current()) return volumes_.readAt(part.offset + pos, dst, 16);
            // A part in another volume is read by opening that volume's path for just this read.
            int fd = ::open(part.volume.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return false;
            bool ok = ::pread(fd, dst, 16, static_cast<off_t>(part.offset + pos)) == 16;
            ::close(fd);
            return ok;
        }
        pos -= part.size;
    }
    return false;
}

// The end of the last compressed block of an encrypted file whose parts so far
// are encParts_; their total size when the blocks do not chain up.
std::uint64_t Rar5PlainStream::compressedLength() {
    std::uint64_t size = 0;
    // When no last block can be found, the total size of all parts is the answer.
    for (const auto& part : encParts_) size += part.size;
    // Plain bytes [at, at + 6): the AES blocks around them, each after the cipher block before it.
    auto plainAt = [&](std::uint64_t at, unsigned char* out6) {
        std::memset(out6, 0, 6);
        // Only the blocks that cover the six bytes are decrypted. Example: at 14 needs blocks 0
        // and 1, because bytes 14..19 cross the boundary at 16.
        for (std::uint64_t b = at / 16; b * 16 < at + 6 && b * 16 < size; ++b) {
            unsigned char prev[16], cur[16];
            if (b == 0)
                std::memcpy(prev, firstIv_, 16);
            else if (!cipherBlock(b - 1, prev))
                return false;
            if (!cipherBlock(b, cur)) return false;
            AesCbcDecryptor aes(firstKey_, 32, prev);
            aes.decrypt(cur, 16);
            for (int i = 0; i < 16; ++i) {
                std::uint64_t p = b * 16 + i;
                if (p >= at && p < at + 6) out6[p - at] = cur[i];
            }
        }
        return true;
    };
    // A hostile chain of empty blocks must not take forever; real files have far fewer.
    constexpr int MaxBlocks = 1 << 22;
    std::uint64_t at = 0;
    // Walks the block headers: a flags byte, a check byte, then a 1- to 3-byte little-endian size,
    // with at + 3 <= size leaving room for the shortest header.
    for (int blocks = 0; at + 3 <= size && blocks < MaxBlocks; ++blocks) {
        unsigned char h[6];
        if (!plainAt(at, h)) return size;
        unsigned flags = h[0];
        // Bits 3-4 of flags hold the length of the size field minus one; the value 3, meaning 4
        // bytes, is not accepted.
        unsigned sizeBytes = ((flags >> 3) & 3) + 1;
        if (sizeBytes == 4) return size;
        std::uint64_t blockSize = 0;
        // The check byte must equal 0x5A xor the flags xor every size byte; a mismatch means these
        // bytes are not a block header.
        unsigned char check = 0x5A ^ static_cast<unsigned char>(flags);
        for (unsigned i = 0; i < sizeBytes; ++i) {
            blockSize |= static_cast<std::uint64_t>(h[2 + i]) << (8 * i);
            check ^= h[2 + i];
        }
        if (check != h[1]) return size;
        // Moves past this header's 2 + sizeBytes bytes and its data. Example: flags 0x08 give
        // sizeBytes 2, and size bytes 0x10 0x00 move at on by 4 + 16 = 20.
        at += 2 + sizeBytes + blockSize;
        if (at > size) return size;
        if (flags & 0x40) return at;  // last block of the file
    }
    return size;
}

void Rar5PlainStream::readBlock() {
    // The 8-byte signature is checked and passed on before any header of the volume is read.
    if (atStart_) {
        char sig[8];
        readExact(sig, 8);
        if (std::memcmp(sig, "Rar!\x1a\x07\x01\x00", 8) != 0)
            fail(ERAR_BAD_ARCHIVE, volumes_.current().string() + " is not a RAR5 volume");
        emit(std::string_view(sig, 8));
        atStart_ = false;
        return;
    }
    std::string header;
    if (!readHeader(header)) {
        // A volume without an end-of-archive header goes on when its last file does.
        volumeEnded(lastSplitAfter_, true);
        return;
    }
    try {
        std::size_t end = header.size();
        std::size_t pos = 4;
        // Skips the size field that readHeader has already used.
        vint(header, pos, end);
        std::uint64_t type = vint(header, pos, end);
        std::uint64_t flags = vint(header, pos, end);
        // The extra-area and data sizes are present only when their flag bits are set.
        std::uint64_t extraSize = (flags & HfExtra) ? vint(header, pos, end) : 0;
        std::uint64_t dataSize = (flags & HfData) ? vint(header, pos, end) : 0;
        // The extra area sits at the end of the header, so it must fit after the fields read so
        // far.
        if (extraSize > end - pos) fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
        switch (type) {
        // Type 4, the archive encryption header, is not emitted, because the headers after it are
        // passed on already decrypted.
        case 4:
            encryptionHeader(header, pos);
            return;
        case 2:
            fileHeader(header, pos, flags, extraSize, dataSize);
            return;
        case 5: {
            // Type 5 ends the volume; a missing flags field counts as 0.
            std::uint64_t endFlags = pos < end ? vint(header, pos, end) : 0;
            emit(header);
            volumeEnded((endFlags & 1) != 0, true);
            return;
        }
        default:
            // Every other header type, with its data area, passes through unchanged.
            emit(header);
            startData(dataSize, nullptr, dataSize);
            return;
        }
    } catch (const std::runtime_error& e) {
        // Parse errors thrown by vint and need land here and are reported together with the volume
        // name.
        fail(ERAR_BAD_ARCHIVE, std::string(e.what()) + " in " + volumes_.current().string());
    }
}

void Rar5PlainStream::encryptionHeader(const std::string& header, std::size_t pos) {
    std::size_t end = header.size();
    // The record holds a version, flags, a KDF count byte, a 16-byte salt and, when flag bit 0 is
    // set, a 12-byte password check.
    std::uint64_t version = vint(header, pos, end);
    std::uint64_t encFlags = vint(header, pos, end);
    need(pos, 17, end);
    int kdf = static_cast<unsigned char>(header[pos]);
    const unsigned char* salt = reinterpret_cast<const unsigned char*>(header.data()) + pos + 1;
    pos += 17;
    if (version != 0 || kdf > Rar5Decryptor::MaxKdfCount) fail(ERAR_UNKNOWN_FORMAT, "Unknown encryption method");
    if (password_.empty()) fail(ERAR_MISSING_PASSWORD, "Password required for encrypted headers");
    const Rar5Decryptor& k = keys(salt, kdf);
    if (encFlags & 1) {
        need(pos, 12, end);
        if (!k.passwordMatches(reinterpret_cast<const unsigned char*>(header.data()) + pos))
            fail(ERAR_BAD_PASSWORD, "Wrong password");
    }
    // The keys are copied out of keyCache_, so resetting headerKeys_ in volumeStarted leaves the
    // cached entry in place.
    headerKeys_ = std::make_unique<Rar5Decryptor>(k);
}

void Rar5PlainStream::fileHeader(const std::string& header, std::size_t pos, std::uint64_t flags,
                                 std::uint64_t extraSize, std::uint64_t dataSize) {
    std::size_t end = header.size();
    // The fields before the extra area are parsed only up to extraAt.
    std::size_t extraAt = end - static_cast<std::size_t>(extraSize);
    std::uint64_t fileFlags = vint(header, pos, extraAt);
    std::uint64_t unpSize = vint(header, pos, extraAt);
    std::uint64_t attrs = vint(header, pos, extraAt);
    std::string mtime;
    // File flag 0x2 adds a 4-byte time and 0x4 a 4-byte CRC; both are kept as raw bytes for the
    // rebuilt header.
    if (fileFlags & 0x2) {
        need(pos, 4, extraAt);
        mtime = header.substr(pos, 4);
        pos += 4;
    }
    std::uint32_t crc = 0;
    if (fileFlags & 0x4) {
        need(pos, 4, extraAt);
        crc = le32(reinterpret_cast<const unsigned char*>(header.data()) + pos);
        pos += 4;
    }
    // Marks where the fields after the CRC begin, so the rebuilt header can copy them along with
    // the CRC bytes just before.
    std::size_t afterCrc = pos;
    std::uint64_t compInfo = vint(header, pos, extraAt);

    bool splitBefore = (flags & HfSplitBefore) != 0;
    bool split = (flags & (HfSplitBefore | HfSplitAfter)) != 0;
    // Remembered so that a volume ending without an end header knows whether this file goes on.
    lastSplitAfter_ = (flags & HfSplitAfter) != 0;

    // Find the encryption record in the extra area.
    std::size_t rec = extraAt;
    std::size_t encAt = 0, encEnd = 0, hashAt = 0, hashEnd = 0;
    // Each extra record is a size followed by a type; type 1 is taken as the encryption record and
    // type 2 as the hash record, and for each kind the last one found wins.
    while (rec < end) {
        std::size_t p = rec;
        std::uint64_t size = vint(header, p, end);
        if (size == 0 || size > end - p) throw std::runtime_error("Corrupt RAR5 extra record");
        std::size_t recEnd = p + static_cast<std::size_t>(size);
        std::uint64_t recType = vint(header, p, recEnd);
        if (recType == 1) {
            encAt = rec;
            encEnd = recEnd;
        } else if (recType == 2) {
            hashAt = rec;
            hashEnd = recEnd;
        }
        rec = recEnd;
    }

    RarEntryInfo dummy;
    // A continued part adds no new entry, so its fields are written to a scratch record.
    RarEntryInfo& entry = splitBefore ? dummy : pushEntry();
    entry.encrypted = encEnd != 0;
    entry.packSize = dataSize;
    if (!entry.encrypted || !decryptData_) {
        emit(header);
        startData(dataSize, nullptr, dataSize);
        return;
    }
    auto passRaw = [&](int code, std::string text) {
        entry.error = code;
        entry.errorText = std::move(text);
        emit(header);
        startData(dataSize, nullptr, dataSize);
    };
    // Without a password the data stays encrypted, and the error is recorded on the entry.
    if (password_.empty()) return passRaw(ERAR_MISSING_PASSWORD, "Password required");

    std::size_t p = encAt;
    vint(header, p, encEnd);  // size
    vint(header, p, encEnd);  // type
    std::uint64_t version = vint(header, p, encEnd);
    std::uint64_t encFlags = vint(header, p, encEnd);
    // Needs 33 bytes: the KDF count, a 16-byte salt and a 16-byte IV.
    need(p, 33, encEnd);
    int kdf = static_cast<unsigned char>(header[p]);
    const unsigned char* salt = reinterpret_cast<const unsigned char*>(header.data()) + p + 1;
    const unsigned char* iv = salt + 16;
    p += 33;
    if (version != 0 || kdf > Rar5Decryptor::MaxKdfCount)
        return passRaw(ERAR_UNKNOWN_FORMAT, "Unknown encryption method");
    const Rar5Decryptor& k = keys(salt, kdf);
    if (encFlags & 1) {
        need(p, 12, encEnd);
        if (!k.passwordMatches(reinterpret_cast<const unsigned char*>(header.data()) + p))
            return passRaw(ERAR_BAD_PASSWORD, "Wrong password");
        // Records that a wrong password would already have been caught here, so a later data error
        // is not blamed on the password.
        entry.passwordChecked = true;
    }
    bool hashMac = (encFlags & 2) != 0;

    // Rebuild the header without the encryption record; with converted
    // checksums the CRC field and hash record go too (checked by the caller).
    std::uint64_t newFileFlags = hashMac ? (fileFlags & ~std::uint64_t(0x4)) : fileFlags;
    std::string fields;
    putVint(fields, newFileFlags);
    putVint(fields, unpSize);
    putVint(fields, attrs);
    fields += mtime;
    if ((fileFlags & 0x4) && !hashMac) fields += header.substr(afterCrc - 4, 4);
    // Everything from the compression info up to the extra area is copied unchanged.
    fields += header.substr(afterCrc, extraAt - afterCrc);

    std::string extra;
    rec = extraAt;
    while (rec < end) {
        std::size_t q = rec;
        std::uint64_t size = vint(header, q, end);
        std::size_t recEnd = q + static_cast<std::size_t>(size);
        // The encryption record is always dropped; the hash record is dropped only when hashMac is
        // set.
        bool drop = rec == encAt || (hashMac && rec == hashAt && hashEnd != 0);
        if (!drop) extra += header.substr(rec, recEnd - rec);
        rec = recEnd;
    }

    if (!splitBefore) {
        // A new file starts a new chain; firstKey_ and firstIv_ come from its first part, which
        // compressedLength needs in order to decrypt block 0.
        encParts_.clear();
        std::memcpy(firstKey_, k.key().data(), 32);
        std::memcpy(firstIv_, iv, 16);
    }
    // Every part, the first one included, records its volume, offset and size for cipherBlock.
    encParts_.push_back({volumes_.current(), volumes_.offset(), dataSize});

    // libarchive reads a data area to its end: the padding must go. Stored data
    // is padded only in its last part; what is left of the file is kept.
    std::uint64_t method = (compInfo >> 7) & 7;
    std::uint64_t keep = dataSize;
    if (!splitBefore) storedEmitted_ = 0;
    if (method == 0 && !(fileFlags & 0x8)) {
        // Keeps only the plain bytes the file still lacks. Example: with unpSize 100 and one
        // 112-byte padded part, keep is 100. In an earlier split part all of its bytes are kept
        // and added to storedEmitted_.
        std::uint64_t left = unpSize > storedEmitted_ ? unpSize - storedEmitted_ : 0;
        if (!(flags & HfSplitAfter) && left <= dataSize) keep = left;
        storedEmitted_ += keep;
    } else if (method != 0 && !(flags & HfSplitAfter)) {
        // Compressed data is padded at the end of its last part.
        std::uint64_t end = compressedLength();
        std::uint64_t before = 0;
        for (const auto& part : encParts_) before += part.size;
        before -= dataSize;
        if (end > before) keep = end - before;
    }

    // The extra-area flag is set only when some extra records remain.
    std::uint64_t newFlags = extra.empty() ? (flags & ~HfExtra) : (flags | HfExtra);
    std::string body;
    putVint(body, 2);
    putVint(body, newFlags);
    if (!extra.empty()) putVint(body, extra.size());
    // The data size field now states keep, the number of bytes that will actually be passed on.
    if (flags & HfData) putVint(body, keep);
    body += fields;
    body += extra;
    emit(makeHeader(body));

    // Only an unsplit file gets the keyed CRC check; the hash key lets writeFile convert its
    // running CRC.
    if (hashMac && (fileFlags & 0x4) && !split) {
        entry.macCheck = true;
        entry.storedCrc = crc;
        std::memcpy(entry.hashKey, k.hashKey().data(), 32);
    }
    // A continued part goes on with the cipher chain of the part before it.
    std::unique_ptr<AesCbcDecryptor> cipher = splitBefore ? takeCarriedCipher() : nullptr;
    if (!cipher) cipher = std::make_unique<AesCbcDecryptor>(k.key().data(), 32, iv);
    // dataSize bytes are read and keep bytes go out decrypted; the split-after flag is passed
    // along.
    startData(dataSize, std::move(cipher), keep, (flags & HfSplitAfter) != 0);
}

}  // namespace vexlo
