/*
 * Tells a RAR file's format from its signature and walks its block headers to fill a
 * RarVolumeInfo, rar4 and rar5 each ending at the end-of-archive header, an unreadable header or
 * kMaxBlocks. Both step from header to header by the header size plus the data area behind it, so
 * packed data is never read. Every field is fetched by readAt with its own seek on the one stream.
 * For RAR 5, an encryption header yields keys through rar5HeaderKeys, after which rar5Header
 * decrypts and CRC-checks each later header.
 */
#include "postproc/RarVolumeHeader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "codec/Crc32.h"
#include "codec/rar/AesCbcDecryptor.h"
#include "codec/rar/Rar5Decryptor.h"

namespace vexlo {

namespace {

constexpr char kRar4[] = "Rar!\x1a\x07\x00";
constexpr char kRar5[] = "Rar!\x1a\x07\x01\x00";
// kMaxBlocks bounds both header walks; kMaxHeader caps one RAR 5 header at 1 MiB before it is
// read.
constexpr int kMaxBlocks = 100000;
constexpr std::size_t kMaxHeader = 1 << 20;
constexpr int kMaxSortingKdfCount = 20;

using Bytes = std::vector<unsigned char>;

// Little-endian value of n bytes, built from the highest byte down; {0x34, 0x12} with n = 2 gives
// 0x1234.
std::uint64_t le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// clear() drops the eof or fail state a previous short read left, which would otherwise make seekg
// fail. dst is resized to n even when the read falls short, and false is returned then.
bool readAt(std::ifstream& in, std::uint64_t offset, Bytes& dst, std::size_t n) {
    dst.resize(n);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(dst.data()), static_cast<std::streamsize>(n)));
}

// Flags of the RAR 4 main header that all volumes of one archive share.
constexpr std::uint32_t kRar4ArchiveFlags = 0x0001 | 0x0004 | 0x0008 | 0x0010 | 0x0080;

// RAR 4: the main header says volume, first volume and numbering; file headers carry
// names and split flags; the end-of-archive block carries the volume number (archives
// made by RAR 3 and later) and whether a volume follows.
std::optional<RarVolumeInfo> rar4(std::ifstream& in, std::uint64_t size) {
    Bytes h;
    // The block right after the 7-byte signature must be of type 0x73; its flags fill the archive
    // fields below and h[5..6] is its header size.
    if (!readAt(in, 7, h, 7) || h[2] != 0x73) return std::nullopt;
    const auto mainFlags = static_cast<std::uint32_t>(le(&h[3], 2));
    RarVolumeInfo info;
    info.format = 4;
    info.volume = (mainFlags & 0x0001) != 0;
    info.newNumbering = (mainFlags & 0x0010) != 0;
    info.solid = (mainFlags & 0x0008) != 0;
    info.firstVolume = info.volume && (mainFlags & 0x0100);
    info.archiveFlags = mainFlags & kRar4ArchiveFlags;
    // Other volumes keep -1 until an end-of-archive block supplies their number.
    if (!info.volume || info.firstVolume) info.number = 0;
    if (mainFlags & 0x0080) {
        info.headersEncrypted = true;
        return info;
    }
    bool firstSeen = false;
    std::uint64_t pos = 7 + le(&h[5], 2);
    // Each block starts with 7 bytes: type at 2, flags at 3, header size at 5. A size under 7
    // would stop pos from advancing, so the walk ends there.
    for (int blocks = 0; blocks < kMaxBlocks && pos + 7 <= size; ++blocks) {
        if (!readAt(in, pos, h, 7)) break;
        const unsigned type = h[2];
        const auto flags = static_cast<std::uint32_t>(le(&h[3], 2));
        const std::uint64_t headSize = le(&h[5], 2);
        if (headSize < 7) break;
        if (type == 0x7b) {
            info.lastKnown = true;
            info.last = !(flags & 0x0001);
            Bytes n;
            // The volume number is present only with flag 0x0008, right after the 7 bytes, or 4
            // bytes further on when flag 0x0002 is set.
            if ((flags & 0x0008) && readAt(in, pos + 7 + ((flags & 0x0002) ? 4 : 0), n, 2))
                info.number = static_cast<int>(le(n.data(), 2));
            break;
        }
        std::uint64_t add = 0;
        if (type == 0x74) {
            if (headSize < 32 || !readAt(in, pos, h, static_cast<std::size_t>(headSize))) break;
            const bool large = flags & 0x0100;
            // add is the data area after the header, widened to 64 bits when flag 0x0100 puts high
            // halves at 32 and 36; headSize 45 with a low half of 1000 puts the next block at pos
            // + 1045.
            add = le(&h[7], 4) | (large && headSize >= 40 ? le(&h[32], 4) << 32 : 0);
            RarVolumeEntry e;
            e.unpackedSize = le(&h[11], 4) | (large && headSize >= 40 ? le(&h[36], 4) << 32 : 0);
            e.splitBefore = flags & 0x0001;
            e.splitAfter = flags & 0x0002;
            const std::size_t nameAt = large ? 40 : 32, nameSize = le(&h[26], 2);
            if (nameAt + nameSize <= h.size()) {
                e.name.assign(reinterpret_cast<const char*>(&h[nameAt]), nameSize);
                e.name.resize(std::strlen(e.name.c_str()));  // the Unicode form follows a NUL
                for (char& c : e.name)
                    if (c == '\\') c = '/';
            }
            // Entries with all of 0x00e0 set are directories and are never taken as the first or
            // last entry.
            const bool directory = (flags & 0x00e0) == 0x00e0;
            if (!directory) {
                if (!firstSeen) info.firstEntry = e;
                firstSeen = true;
                info.lastEntry = e;
            }
        } else if (flags & 0x8000) {
            Bytes a;
            if (!readAt(in, pos + 7, a, 4)) break;
            add = le(a.data(), 4);
        }
        pos += headSize + add;
    }
    return info;
}

// Unsigned little-endian base-128: 7 bits per byte, a clear top bit ends it, so 0x85 0x01 gives 5
// + (1 << 7) = 133. False when the bytes run out or pass 10; at moves either way.
bool vint(const Bytes& b, std::size_t& at, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; at < b.size() && shift < 64; shift += 7) {
        const unsigned char c = b[at++];
        v |= std::uint64_t{c & 0x7fu} << shift;
        if (!(c & 0x80)) return true;
    }
    return false;
}

constexpr std::uint64_t kRar5ArchiveFlags = 0x0001 | 0x0004 | 0x0010;

// One RAR 5 header at pos: CRC (4), size (vint), the header; with header keys each is
// preceded by its IV and padded to whole AES blocks. The header comes without CRC and
// size; next is where the following header starts, before its data area.
bool rar5Header(std::ifstream& in, std::uint64_t pos, std::uint64_t size, const Rar5Decryptor* keys, Bytes& header,
                std::uint64_t& next) {
    if (!keys) {
        // Reads at most 7 bytes, the 4 CRC bytes and a size vint of up to 3, and needs at least 5;
        // header is then replaced by the header proper.
        if (pos + 5 > size || !readAt(in, pos, header, static_cast<std::size_t>(std::min<std::uint64_t>(7, size - pos))))
            return false;
        std::size_t at = 4;
        std::uint64_t headSize = 0;
        if (!vint(header, at, headSize) || headSize == 0 || headSize > kMaxHeader) return false;
        const std::uint64_t headAt = pos + at;
        if (headAt + headSize > size || !readAt(in, headAt, header, static_cast<std::size_t>(headSize))) return false;
        next = headAt + headSize;
        return true;
    }
    Bytes iv, block;
    if (pos + 32 > size || !readAt(in, pos, iv, 16) || !readAt(in, pos + 16, block, 16)) return false;
    AesCbcDecryptor aes(keys->key().data(), 32, iv.data());
    aes.decrypt(block.data(), 16);
    std::size_t at = 4;
    std::uint64_t headSize = 0;
    if (!vint(block, at, headSize) || headSize == 0 || headSize > kMaxHeader) return false;
    // With at = 5 and headSize = 40, total is 45 and padded 48: 32 bytes beyond the first block
    // are read and decrypted, and next is pos + 64.
    const std::size_t total = at + static_cast<std::size_t>(headSize), padded = (total + 15) & ~std::size_t{15};
    if (pos + 16 + padded > size) return false;
    if (padded > 16) {
        Bytes rest;
        if (!readAt(in, pos + 32, rest, padded - 16)) return false;
        aes.decrypt(rest.data(), rest.size());
        block.insert(block.end(), rest.begin(), rest.end());
    }
    block.resize(total);
    // The CRC covers everything after its own 4 bytes up to total, padding excluded.
    if (Crc32Update(0, block.data() + 4, block.size() - 4) != le(block.data(), 4)) return false;  // wrong password
    header.assign(block.begin() + static_cast<std::ptrdiff_t>(at), block.end());
    next = pos + 16 + padded;
    return true;
}

// The keys of an archive encryption header for the password; none when it does not fit.
std::unique_ptr<Rar5Decryptor> rar5HeaderKeys(const Bytes& b, std::size_t at, const std::string& password) {
    std::uint64_t version = 0, encFlags = 0;
    // No password, a version other than 0, or fewer than 17 bytes left (the KDF count byte and the
    // 16 bytes handed to the decryptor) yields no keys.
    if (password.empty() || !vint(b, at, version) || !vint(b, at, encFlags) || version != 0 || at + 17 > b.size())
        return nullptr;
    // RAR uses 2^15 rounds; far more would make sorting a folder take minutes (the
    // extraction still accepts them).
    const int kdf = b[at];
    if (kdf > kMaxSortingKdfCount) return nullptr;
    auto keys = std::make_unique<Rar5Decryptor>(password, &b[at + 1], kdf);
    at += 17;
    // With encryption flag 0x0001 the 12 following bytes must pass passwordMatches, so a wrong
    // password is caught before any header is decrypted.
    if ((encFlags & 0x0001) && (at + 12 > b.size() || !keys->passwordMatches(&b[at]))) return nullptr;
    return keys;
}

// RAR 5: the main archive header holds the volume and solid flags and, for all but the
// first volume, the volume number; file headers carry names and split flags; the
// end-of-archive header says whether a volume follows.
std::optional<RarVolumeInfo> rar5(std::ifstream& in, std::uint64_t size, const std::string& password) {
    RarVolumeInfo info;
    info.format = 5;
    bool mainSeen = false, firstSeen = false;
    std::unique_ptr<Rar5Decryptor> keys;
    // Headers start after the 8-byte signature; each holds type and flags, then extra-area and
    // data-area sizes when its flags say so, and pos = next + data skips the data area.
    std::uint64_t pos = 8;
    Bytes b;
    for (int blocks = 0; blocks < kMaxBlocks; ++blocks) {
        std::uint64_t next = 0;
        if (!rar5Header(in, pos, size, keys.get(), b, next)) break;
        std::size_t at = 0;
        std::uint64_t type = 0, flags = 0, extra = 0, data = 0;
        if (!vint(b, at, type) || !vint(b, at, flags)) break;
        if ((flags & 0x0001) && !vint(b, at, extra)) break;
        if ((flags & 0x0002) && !vint(b, at, data)) break;
        if (type == 4) {
            info.headersEncrypted = true;
            // From here on every header is decrypted with these keys; without them only
            // headersEncrypted is reported, though no main header was seen.
            keys = rar5HeaderKeys(b, at, password);
            if (!keys) return info;
        } else if (type == 1) {
            std::uint64_t archiveFlags = 0, number = 0;
            if (!vint(b, at, archiveFlags)) return std::nullopt;
            mainSeen = true;
            info.volume = archiveFlags & 0x0001;
            info.solid = archiveFlags & 0x0004;
            info.archiveFlags = static_cast<std::uint32_t>(archiveFlags & kRar5ArchiveFlags);
            info.number = 0;
            info.firstVolume = info.volume && !(archiveFlags & 0x0002);
            if (archiveFlags & 0x0002) {
                // A volume number over 100000 makes the whole file unreadable rather than being
                // clamped.
                if (!vint(b, at, number) || number > 100000) return std::nullopt;
                info.number = static_cast<int>(number);
            }
        } else if (type == 2) {
            std::uint64_t fileFlags = 0, unpacked = 0, attr = 0, method = 0, host = 0, nameLength = 0;
            if (!vint(b, at, fileFlags) || !vint(b, at, unpacked) || !vint(b, at, attr)) break;
            // Two optional 4-byte fields before the method are skipped per file flags 0x0002 and
            // 0x0004; entries with file flag 0x0001 are not recorded.
            at += ((fileFlags & 0x0002) ? 4 : 0) + ((fileFlags & 0x0004) ? 4 : 0);
            if (!vint(b, at, method) || !vint(b, at, host) || !vint(b, at, nameLength)) break;
            if (!(fileFlags & 0x0001)) {
                RarVolumeEntry e;
                if (at + nameLength <= b.size()) e.name.assign(reinterpret_cast<const char*>(&b[at]), nameLength);
                e.unpackedSize = unpacked;
                e.splitBefore = flags & 0x0008;
                e.splitAfter = flags & 0x0010;
                if (!firstSeen) info.firstEntry = e;
                firstSeen = true;
                info.lastEntry = e;
            }
        } else if (type == 5) {
            std::uint64_t endFlags = 0;
            if (vint(b, at, endFlags)) {
                info.lastKnown = true;
                info.last = !(endFlags & 0x0001);
            }
            break;
        }
        pos = next + data;
    }
    // A walk that never reached a main archive header gives nothing, whatever else it read.
    if (!mainSeen) return std::nullopt;
    return info;
}

}  // namespace

std::optional<RarVolumeInfo> readRarVolumeInfo(const std::string& path, const std::string& password) {
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    if (!in.read(sig, 8)) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (std::memcmp(sig, kRar5, 8) == 0) return rar5(in, size, password);
    if (std::memcmp(sig, kRar4, 7) == 0) return rar4(in, size);
    return std::nullopt;
}

}  // namespace vexlo
