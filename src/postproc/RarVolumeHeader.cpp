#include "postproc/RarVolumeHeader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace vexlo {

namespace {

constexpr char kRar4[] = "Rar!\x1a\x07\x00";
constexpr char kRar5[] = "Rar!\x1a\x07\x01\x00";

std::uint32_t le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool readAt(std::ifstream& in, std::uint64_t offset, unsigned char* dst, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(n)));
}

// RAR 4: the main header says volume and first volume; the end-of-archive block carries
// the volume number (archives made by RAR 3 and later).
std::optional<RarVolumeInfo> rar4(std::ifstream& in, std::uint64_t size) {
    unsigned char h[11];
    if (!readAt(in, 7, h, 7) || h[2] != 0x73) return std::nullopt;
    const std::uint32_t mainFlags = le(h + 3, 2);
    RarVolumeInfo info;
    info.volume = (mainFlags & 0x0001) != 0;
    info.newNumbering = (mainFlags & 0x0010) != 0;
    if (!info.volume || (mainFlags & 0x0100)) info.number = 0;
    std::uint64_t pos = 7 + le(h + 5, 2);
    for (int blocks = 0; blocks < 100000 && pos + 7 <= size; ++blocks) {
        if (!readAt(in, pos, h, 7)) break;
        const unsigned type = h[2];
        const std::uint32_t flags = le(h + 3, 2);
        const std::uint32_t headSize = le(h + 5, 2);
        if (headSize < 7) break;
        if (type == 0x7b) {
            std::uint64_t at = pos + 7 + ((flags & 0x0002) ? 4 : 0);
            unsigned char n[2];
            if ((flags & 0x0008) && readAt(in, at, n, 2)) info.number = static_cast<int>(le(n, 2));
            break;
        }
        std::uint64_t add = 0;
        if (flags & 0x8000) {
            unsigned char a[4];
            if (!readAt(in, pos + 7, a, 4)) break;
            add = le(a, 4);
            unsigned char high[4];
            if (type == 0x74 && (flags & 0x0100) && readAt(in, pos + 32, high, 4)) add |= std::uint64_t{le(high, 4)} << 32;
        }
        pos += headSize + add;
    }
    return info;
}

bool vint(const std::vector<unsigned char>& b, std::size_t& at, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; at < b.size() && shift < 64; shift += 7) {
        const unsigned char c = b[at++];
        v |= std::uint64_t{c & 0x7fu} << shift;
        if (!(c & 0x80)) return true;
    }
    return false;
}

// RAR 5: the main archive header holds the volume flag and, for all but the first
// volume, the volume number.
std::optional<RarVolumeInfo> rar5(std::ifstream& in) {
    std::vector<unsigned char> b(64);
    in.clear();
    in.seekg(8 + 4);  // signature, header CRC
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<std::size_t>(in.gcount()));
    std::size_t at = 0;
    std::uint64_t headSize = 0, type = 0, flags = 0, skip = 0, archiveFlags = 0, number = 0;
    if (!vint(b, at, headSize) || !vint(b, at, type) || type != 1 || !vint(b, at, flags)) return std::nullopt;
    if ((flags & 0x0001) && !vint(b, at, skip)) return std::nullopt;
    if ((flags & 0x0002) && !vint(b, at, skip)) return std::nullopt;
    if (!vint(b, at, archiveFlags)) return std::nullopt;
    RarVolumeInfo info;
    info.volume = (archiveFlags & 0x0001) != 0;
    info.number = 0;
    if (archiveFlags & 0x0002) {
        if (!vint(b, at, number) || number > 100000) return std::nullopt;
        info.number = static_cast<int>(number);
    }
    return info;
}

}  // namespace

std::optional<RarVolumeInfo> readRarVolumeInfo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    if (!in.read(sig, 8)) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (std::memcmp(sig, kRar5, 8) == 0) return rar5(in);
    if (std::memcmp(sig, kRar4, 7) == 0) return rar4(in, size);
    return std::nullopt;
}

}  // namespace vexlo
