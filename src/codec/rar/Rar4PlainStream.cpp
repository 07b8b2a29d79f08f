/*
 * Turns RAR 1.5-4.x volumes into plain blocks, one unit per readBlock call: the signature first in
 * each volume, then one header after another. When the main header sets the password flag, every
 * later header in that volume is read as salt plus AES-CBC text. File headers lose their
 * encryption flag and salt, get new sizes and CRCs, and go to startData with the cipher for their
 * data. Compressed entries are also copied into a lazily made Rar4UnpackFeed. Derived keys are
 * cached per salt.
 */
#include "codec/rar/Rar4PlainStream.h"

#include <cstring>

#include "codec/rar/Rar4HeaderBytes.h"
#include "codec/rar/RarArchive.h"

namespace vexlo {

using namespace rar4;

namespace {

constexpr std::uint8_t MainHead = 0x73, FileHead = 0x74, NewSubHead = 0x7A, EndArcHead = 0x7B;
constexpr std::uint16_t MhdVolume = 0x0001, MhdSolid = 0x0008, MhdNewNumbering = 0x0010, MhdPassword = 0x0080;
constexpr std::uint16_t LhdSplitBefore = 0x01, LhdSplitAfter = 0x02, LhdPassword = 0x04, LhdSolid = 0x10,
                        LhdDirectory = 0xE0, LhdLarge = 0x100, LhdSalt = 0x400, LongBlock = 0x8000;
constexpr std::uint8_t MethodStored = 0x30;

}  // namespace

// Only per-volume state is reset; newNumbering_ and solid_ from the previous main header carry
// over until the next one is read.
void Rar4PlainStream::volumeStarted() {
    atStart_ = true;
    headersEncrypted_ = false;
    lastSplitAfter_ = false;
}

// Each distinct 8-byte salt costs one 0x40000-round derivation; a null salt gets its own single
// entry. The returned reference stays valid while keyCache_ holds the entry.
const Rar4Decryptor& Rar4PlainStream::keys(const unsigned char* salt8) {
    std::string id = salt8 ? std::string(reinterpret_cast<const char*>(salt8), 8) : std::string();
    auto& slot = keyCache_[id];
    if (!slot) slot = std::make_unique<Rar4Decryptor>(password_, salt8);
    return *slot;
}

// Returns false only where the first read of a header, the one passed true, fails; header is then
// the block with any padding removed.
bool Rar4PlainStream::readHeader(std::string& header) {
    if (headersEncrypted_) {
        unsigned char salt[8];
        if (!readExact(salt, 8, true)) return false;
        const Rar4Decryptor& k = keys(salt);
        unsigned char first[16];
        // The first block is decrypted alone so the size and type can be checked before more is
        // read.
        readExact(first, 16);
        AesCbcDecryptor aes(k.key().data(), 16, k.iv().data());
        aes.decrypt(first, 16);
        header.assign(reinterpret_cast<char*>(first), 16);
        // A wrong key gives garbage: a nonsense size or type, a header past the end, a bad CRC.
        std::size_t size = le16(header, 5);
        std::uint8_t type = static_cast<std::uint8_t>(header[2]);
        if (size < 7 || type < 0x72 || type > 0x7B) fail(ERAR_BAD_PASSWORD, "Wrong password");
        // Rounds up to whole AES blocks: a size of 45 gives 48, so 32 more bytes are read. The
        // same aes object continues the CBC chain.
        std::size_t padded = (size + 15) & ~std::size_t(15);
        header.resize(padded);
        if (padded > 16) {
            long long got = volumes_.read(header.data() + 16, padded - 16);
            if (got != static_cast<long long>(padded - 16)) fail(ERAR_BAD_PASSWORD, "Wrong password");
            aes.decrypt(reinterpret_cast<unsigned char*>(header.data()) + 16, padded - 16);
        }
        // Drops the padding so the CRC covers only the declared header bytes.
        header.resize(size);
        if (headerCrc(header) != le16(header, 0)) fail(ERAR_BAD_PASSWORD, "Wrong password");
        return true;
    }
    // The fixed part holds the CRC (2 bytes), type (1), flags (2) and size (2).
    header.resize(7);
    if (!readExact(header.data(), 7, true)) return false;
    std::size_t size = le16(header, 5);
    if (size < 7) fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
    header.resize(size);
    readExact(header.data() + 7, size - 7);
    return true;
}

void Rar4PlainStream::readBlock() {
    if (atStart_) {
        char sig[7];
        readExact(sig, 7);
        if (std::memcmp(sig, "Rar!\x1a\x07\x00", 7) != 0)
            fail(ERAR_BAD_ARCHIVE, volumes_.current().string() + " is not a RAR volume");
        emit(std::string_view(sig, 7));
        atStart_ = false;
        return;
    }
    std::string header;
    // A failed header read marks the end of this volume's data.
    if (!readHeader(header)) {
        // Old volumes have no end-of-archive block: the last file says whether one follows.
        volumeEnded(lastSplitAfter_, newNumbering_);
        return;
    }
    std::uint8_t type = static_cast<std::uint8_t>(header[2]);
    std::uint16_t flags = le16(header, 3);
    if (type != MainHead && headerCrc(header) != le16(header, 0))
        fail(ERAR_BAD_ARCHIVE, "Corrupt header in " + volumes_.current().string());
    switch (type) {
    case MainHead:
        newNumbering_ = (flags & MhdNewNumbering) != 0;
        solid_ = (flags & MhdSolid) != 0;
        if (flags & MhdPassword) {
            if (password_.empty()) fail(ERAR_MISSING_PASSWORD, "Password required for encrypted headers");
            headersEncrypted_ = true;
        }
        // Only the emitted copy loses these flags. headersEncrypted_ stays set, so later headers
        // are still decrypted.
        if (flags & (MhdPassword | MhdSolid)) {
            put16(header, 3, flags & ~(MhdPassword | MhdSolid));
            put16(header, 0, headerCrc(header));
        }
        emit(header);
        return;
    case FileHead:
        fileHeader(header);
        return;
    case EndArcHead:
        emit(header);
        // Bit 0x0001 of the end block's flags says another volume follows.
        volumeEnded((flags & MhdVolume) != 0, newNumbering_);
        return;
    // Other blocks pass through unchanged with their data. The data size is at offset 7 when
    // LongBlock is set, plus high 32 bits at offset 32 for a large subhead: 0x10 and 1 give
    // 0x100000010.
    default: {
        std::uint64_t dataSize = 0;
        if ((flags & LongBlock) && header.size() >= 11) dataSize = le32(header, 7);
        if (type == NewSubHead && (flags & LhdLarge) && header.size() >= 36)
            dataSize |= static_cast<std::uint64_t>(le32(header, 32)) << 32;
        emit(header);
        startData(dataSize, nullptr, dataSize);
        return;
    }
    }
}

void Rar4PlainStream::fileHeader(std::string& header) {
    if (header.size() < 32) fail(ERAR_BAD_ARCHIVE, "Corrupt file header in " + volumes_.current().string());
    std::uint16_t flags = le16(header, 3);
    // Packed size is at offset 7, unpacked size at 11, the name length at 26, and the name at 32
    // (40 with large sizes); the salt follows the name.
    std::uint64_t packSize = le32(header, 7), unpSize = le32(header, 11);
    std::size_t nameAt = 32;
    if (flags & LhdLarge) {
        if (header.size() < 40) fail(ERAR_BAD_ARCHIVE, "Corrupt file header in " + volumes_.current().string());
        packSize |= static_cast<std::uint64_t>(le32(header, 32)) << 32;
        unpSize |= static_cast<std::uint64_t>(le32(header, 36)) << 32;
        nameAt = 40;
    }
    std::uint8_t unpVer = static_cast<std::uint8_t>(header[24]);
    std::uint8_t method = static_cast<std::uint8_t>(header[25]);
    std::size_t saltAt = nameAt + le16(header, 26);
    lastSplitAfter_ = (flags & LhdSplitAfter) != 0;

    const bool continued = (flags & LhdSplitBefore) != 0, last = (flags & LhdSplitAfter) == 0;

    RarEntryInfo dummy;
    // A continued part writes into a throwaway entry, so only a file's first part adds an entry.
    RarEntryInfo& entry = continued ? dummy : pushEntry();
    entry.encrypted = (flags & LhdPassword) != 0;
    entry.packSize = packSize;
    if (!continued) storedEmitted_ = 0;

    // The plain header: without the password flag and salt; stored data loses its padding.
    std::string plain = header;
    std::unique_ptr<AesCbcDecryptor> cipher;
    std::uint64_t keep = packSize;
    // Without decryptData_ the header and data pass on still encrypted. A missing password or old
    // format is recorded on the entry, and no cipher is made.
    if (entry.encrypted && decryptData_) {
        if (password_.empty()) {
            entry.error = ERAR_MISSING_PASSWORD;
            entry.errorText = "Password required";
        } else if (unpVer < 29) {
            entry.error = ERAR_UNKNOWN_FORMAT;
            entry.errorText = "Unsupported encryption (RAR 2.0 and older)";
        } else {
            bool hasSalt = (flags & LhdSalt) != 0;
            if (hasSalt && saltAt + 8 > header.size())
                fail(ERAR_BAD_ARCHIVE, "Corrupt file header in " + volumes_.current().string());
            const Rar4Decryptor& k =
                keys(hasSalt ? reinterpret_cast<const unsigned char*>(header.data()) + saltAt : nullptr);
            if (hasSalt) plain.erase(saltAt, 8);
            put16(plain, 3, flags & ~(LhdPassword | LhdSalt));
            // Example: 100 plain bytes split as 64 + 48 encrypted bytes. The first part keeps 64;
            // the last has 36 left, so its 12 padding bytes are dropped.
            if (method == MethodStored) {  // padded only in its last part
                std::uint64_t left = unpSize > storedEmitted_ ? unpSize - storedEmitted_ : 0;
                if (last && left <= packSize) keep = left;
                storedEmitted_ += keep;
                put32(plain, 7, static_cast<std::uint32_t>(keep));
                if (flags & LhdLarge) put32(plain, 32, static_cast<std::uint32_t>(keep >> 32));
            }
            // Rewritten after the salt is erased, which shrank the header by 8.
            put16(plain, 5, static_cast<std::uint32_t>(plain.size()));
            // A continued part goes on with the cipher chain of the part before it.
            if (continued) cipher = takeCarriedCipher();
            if (!cipher) cipher = std::make_unique<AesCbcDecryptor>(k.key().data(), 16, k.iv().data());
        }
    }
    if (!continued) {
        // Decided on the first part only and kept in feeding_ for later parts; LhdDirectory needs
        // all three bits 0xE0 set.
        feeding_ = !workFolder_.empty() && entry.error == 0 && (!entry.encrypted || cipher) &&
                   method != MethodStored && (flags & LhdDirectory) != LhdDirectory;
        entry.unpackFeed = feeding_;
    }
    // The feed gets the header while it still has its solid flag; cipher presence tells it the
    // data ends in padding.
    if (feeding_) toFeed(plain, continued, last, keep, cipher != nullptr);
    // libarchive refuses solid entries; their data is unpacked from the feed.
    put16(plain, 3, le16(plain, 3) & ~LhdSolid);
    put16(plain, 0, headerCrc(plain));
    emit(plain);
    startData(packSize, std::move(cipher), keep, !last, feeding_);
}

void Rar4PlainStream::toFeed(const std::string& plain, bool continued, bool last, std::uint64_t packSize,
                             bool encrypted) {
    // Made on the first fed entry, with the solid flag read from the main header.
    if (!feed_) {
        feed_ = std::make_unique<Rar4UnpackFeed>();
        if (!feed_->open(workFolder_, solid_))
            fail(ERAR_ECREATE, "Cannot create a work file in " + workFolder_.string());
    }
    if (continued) {
        // Offset 16 holds this part's CRC field; the feed stores it only for the last part.
        if (!feed_->addPart(packSize, le32(plain, 16), last))
            fail(ERAR_BAD_ARCHIVE, "Corrupt file header in " + volumes_.current().string());
    } else if (!feed_->beginEntry(plain, last, encrypted)) {
        fail(ERAR_EWRITE, "Cannot write the work file in " + workFolder_.string());
    }
}

void Rar4PlainStream::teeData(std::string_view bytes) {
    if (!feed_->append(bytes)) fail(ERAR_EWRITE, "Cannot write the work file in " + workFolder_.string());
}

}  // namespace vexlo
