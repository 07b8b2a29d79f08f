#include "codec/rar/Rar4UnpackFeed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unarr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "codec/rar/Rar4HeaderBytes.h"

namespace vexlo {

using namespace rar4;

namespace {

constexpr std::uint16_t LhdSplitBefore = 0x01, LhdSplitAfter = 0x02, LhdLarge = 0x100;
constexpr std::uint16_t MhdSolid = 0x0008, LongBlock = 0x8000;
constexpr std::uint64_t PaddingMax = 15;
constexpr std::size_t FillerHeader = 17;   // a main header with a data size
constexpr std::uint64_t FillerExtra = 24;  // room for the filler block past the padding
constexpr std::size_t FixedFileHeader = 32;  // up to the optional high size fields
constexpr std::uint64_t ReadSlack = 1 << 20;  // zeros kept past the data for reads beyond it
constexpr std::uint64_t Page = 4096;
constexpr std::uint64_t ReleaseStep = 8 << 20;  // small archives are not worth the calls

void sealHeader(std::string& h) {
    put16(h, 5, static_cast<std::uint32_t>(h.size()));
    put16(h, 0, headerCrc(h));
}

int unnamedFile(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Filesystems without unnamed files: a named one, removed at once.
    std::string name = (folder / ".vexlo-unpack-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

Rar4UnpackFeed::~Rar4UnpackFeed() {
    if (archive_) ar_close_archive(archive_);
    if (stream_) ar_close(stream_);
    if (map_) ::munmap(map_, mapSize_);
    if (fd_ >= 0) ::close(fd_);
}

bool Rar4UnpackFeed::open(const std::filesystem::path& folder, bool solid) {
    solid_ = solid;
    fd_ = unnamedFile(folder);
    if (fd_ < 0) return false;
    // Address space only: pages are read from the file as unarr gets to them.
    for (std::size_t size : {std::size_t(1) << 40, std::size_t(1) << 36, std::size_t(1) << 32}) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
        if (p != MAP_FAILED) {
            map_ = static_cast<unsigned char*>(p);
            mapSize_ = size;
            break;
        }
    }
    if (!map_) return false;
    std::string start("Rar!\x1a\x07\x00", 7);
    std::string main(13, '\0');
    main[2] = 0x73;
    put16(main, 3, solid ? MhdSolid : 0);
    sealHeader(main);
    start += main;
    return write(0, start.data(), start.size());
}

bool Rar4UnpackFeed::write(std::uint64_t offset, const void* data, std::size_t n) {
    if (offset + n + ReadSlack > mapSize_) return false;
    if (offset + n + ReadSlack / 2 > size_) {
        if (::ftruncate(fd_, static_cast<off_t>(offset + n + ReadSlack)) != 0) return false;
        size_ = offset + n + ReadSlack;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
        if (offset > end_) end_ = offset;
    }
    return true;
}

bool Rar4UnpackFeed::writeHeader(Entry& e, std::uint64_t packSize) {
    put32(e.header, 7, static_cast<std::uint32_t>(packSize));
    put32(e.header, 32, static_cast<std::uint32_t>(packSize >> 32));
    sealHeader(e.header);
    return write(e.start, e.header.data(), e.header.size());
}

bool Rar4UnpackFeed::beginEntry(const std::string& header, bool last, bool padded) {
    if (header.size() < FixedFileHeader) return false;
    Entry e;
    e.header = header;
    std::uint32_t flags = le16(e.header, 3) & ~(LhdSplitBefore | LhdSplitAfter);
    // Always with the high size fields, so the joined packed size fits whatever it grows to.
    if (!(flags & LhdLarge)) e.header.insert(FixedFileHeader, 8, '\0');
    put16(e.header, 3, flags | LhdLarge);
    e.start = end_;
    e.packSize = le32(e.header, 7) | (static_cast<std::uint64_t>(le32(e.header, 32)) << 32);
    e.lastPart = last;
    e.padded = padded;
    unread_.push_back(std::move(e));
    Entry& added = unread_.back();
    return writeHeader(added, added.packSize) && (!added.complete() || finish(added));
}

bool Rar4UnpackFeed::addPart(std::uint64_t packSize, std::uint32_t crc, bool last) {
    if (unread_.empty() || unread_.back().lastPart) return false;
    Entry& e = unread_.back();
    e.packSize += packSize;
    e.lastPart = last;
    if (last) put32(e.header, 16, crc);
    return writeHeader(e, e.packSize) && (!e.complete() || finish(e));
}

bool Rar4UnpackFeed::append(std::string_view data) {
    if (unread_.empty() || !write(end_, data.data(), data.size())) return false;
    Entry& e = unread_.back();
    e.written += data.size();
    std::size_t zeros = 0;
    while (zeros < data.size() && data[data.size() - 1 - zeros] == '\0') ++zeros;
    e.zeros = zeros == data.size() ? e.zeros + zeros : zeros;
    return !e.complete() || finish(e);
}

// A padded entry is complete: its trailing zeros (padding is shorter than a block) leave the packed size.
bool Rar4UnpackFeed::finish(Entry& e) {
    if (!e.padded) return true;
    e.trimmed = std::min<std::uint64_t>(e.zeros, std::min<std::uint64_t>(e.packSize, PaddingMax));
    return e.trimmed == 0 || layOut(e);
}

// The entry's packed size without the zeros not given back yet, then a filler block up to the next entry.
bool Rar4UnpackFeed::layOut(Entry& e) {
    std::uint64_t kept = e.packSize - e.trimmed + e.given;
    std::uint64_t fillerAt = e.start + e.header.size() + kept;
    std::string zeros(static_cast<std::size_t>(e.given), '\0');
    // A repeated main header is the block unarr passes by without a word.
    std::string filler(FillerHeader, '\0');
    filler[2] = 0x73;
    put16(filler, 3, LongBlock | (solid_ ? MhdSolid : 0));
    put32(filler, 7, static_cast<std::uint32_t>(e.trimmed - e.given + FillerExtra - FillerHeader));
    sealHeader(filler);
    if (!writeHeader(e, kept) || !write(fillerAt - e.given, zeros.data(), zeros.size()) ||
        !write(fillerAt, filler.data(), filler.size()))
        return false;
    end_ = std::max(end_, e.start + e.header.size() + e.packSize + FillerExtra);
    return true;
}

bool Rar4UnpackFeed::nextEntry() {
    if (unread_.empty() || !unread_.front().complete()) return false;
    current_ = std::move(unread_.front());
    unread_.pop_front();
    if (!archive_) {
        stream_ = ar_open_memory(map_, mapSize_);
        archive_ = stream_ ? ar_open_rar_archive(stream_) : nullptr;
        if (!archive_) return false;
    }
    return ar_parse_entry(archive_) && static_cast<std::uint64_t>(ar_entry_get_offset(archive_)) == current_.start;
}

bool Rar4UnpackFeed::retry() {
    if (!archive_ || current_.given >= current_.trimmed) return false;
    ++current_.given;
    // Out of order for unarr: a solid entry is unpacked again from the first one on.
    return layOut(current_) && ar_parse_entry_at(archive_, static_cast<off64_t>(current_.start)) &&
           static_cast<std::uint64_t>(ar_entry_get_offset(archive_)) == current_.start;
}

std::uint64_t Rar4UnpackFeed::entrySize() const { return archive_ ? ar_entry_get_size(archive_) : 0; }

bool Rar4UnpackFeed::unpack(void* dst, std::size_t n) { return archive_ && ar_entry_uncompress(archive_, dst, n); }

void Rar4UnpackFeed::release() {
    if (solid_) return;  // a retry unpacks the solid chain again from its start
    std::uint64_t limit = (unread_.empty() ? end_ : unread_.front().start) / Page * Page;
    if (limit < released_ + ReleaseStep) return;
    // Best effort: where holes cannot be made the space comes back when the file is closed.
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(released_),
                static_cast<off_t>(limit - released_));
    released_ = limit;
}

}  // namespace vexlo
