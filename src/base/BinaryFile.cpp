/*
 * Buffers binary I/O over POSIX file descriptors. BinaryReader reads little-endian integers,
 * doubles and length-prefixed strings from a file or an in-memory string, throwing
 * BinaryFormatError when a read goes past the end. AtomicFileWriter buffers the same encodings
 * into path plus ".tmp", and commit flushes, syncs and renames that file over the target, so the
 * target holds either its old content or the complete new content. Both classes size their buffers
 * from the file system block size through binaryBufferSize. saveFileAtomic, loadFile and keepAside
 * are one-call helpers.
 */
#include "base/BinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vexlo {

std::size_t binaryBufferSize(const std::filesystem::path& folder) {
    // Falls back to 2048 when statvfs fails or reports a block size of zero or above 1 MiB.
    std::size_t sector = 2048;
    struct statvfs sv{};
    if (::statvfs(folder.c_str(), &sv) == 0 && sv.f_bsize > 0 && sv.f_bsize <= (1u << 20)) sector = sv.f_bsize;
    // Rounds 32768 up to a whole number of blocks: a 4096-byte block keeps it at 32768, and a
    // 3000-byte block makes it 33000.
    return ((32768 + sector - 1) / sector) * sector;
}

BinaryReader::~BinaryReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool BinaryReader::open(const std::filesystem::path& path) {
    // Reopening closes any earlier descriptor first.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st{};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    pos_ = 0;
    buf_.resize(binaryBufferSize(path.parent_path().empty() ? "." : path.parent_path()));
    bufPos_ = bufLen_ = 0;
    return true;
}

void BinaryReader::openMemory(std::string data) {
    if (fd_ >= 0) ::close(fd_);
    // fd_ of -1 switches read, skip and readVersionHeader to the in-memory path over mem_.
    fd_ = -1;
    mem_ = std::move(data);
    size_ = mem_.size();
    pos_ = 0;
}

void BinaryReader::fill() {
    bufPos_ = 0;
    bufLen_ = 0;
    for (;;) {
        ssize_t r = ::read(fd_, buf_.data(), buf_.size());
        // A read interrupted by a signal is retried; 0 or an error means the file ended before the
        // size taken at open.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) throw BinaryFormatError("unexpected end of file");
        bufLen_ = static_cast<std::size_t>(r);
        return;
    }
}

void BinaryReader::read(void* dst, std::size_t n) {
    // The whole request is checked up front, so a short file throws before anything is copied.
    if (n > remaining()) throw BinaryFormatError("unexpected end of file");
    auto* out = static_cast<char*>(dst);
    if (fd_ < 0) {
        std::memcpy(out, mem_.data() + pos_, n);
        pos_ += n;
        return;
    }
    while (n > 0) {
        if (bufPos_ == bufLen_) fill();
        std::size_t take = std::min(n, bufLen_ - bufPos_);
        std::memcpy(out, buf_.data() + bufPos_, take);
        bufPos_ += take;
        out += take;
        n -= take;
        pos_ += take;
    }
}

void BinaryReader::skip(std::uint64_t n) {
    if (n > remaining()) throw BinaryFormatError("unexpected end of file");
    if (fd_ < 0) {
        pos_ += n;
        return;
    }
    std::uint64_t inBuf = bufLen_ - bufPos_;
    if (n <= inBuf) {
        bufPos_ += n;
        pos_ += n;
        return;
    }
    // A skip past the buffered bytes drops the buffer and seeks to the new absolute position, and
    // the next read refills from there.
    pos_ += n;
    bufPos_ = bufLen_ = 0;
    if (::lseek(fd_, static_cast<off_t>(pos_), SEEK_SET) < 0) throw BinaryFormatError("seek failed");
}

std::uint8_t BinaryReader::u8() {
    std::uint8_t v;
    read(&v, 1);
    return v;
}

std::uint16_t BinaryReader::u16() {
    unsigned char b[2];
    read(b, 2);
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t BinaryReader::u32() {
    unsigned char b[4];
    read(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint64_t BinaryReader::u64() {
    std::uint64_t lo = u32();
    std::uint64_t hi = u32();
    // Low word first, matching AtomicFileWriter::u64.
    return lo | (hi << 32);
}

double BinaryReader::f64() {
    std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string BinaryReader::str() {
    std::uint32_t len = u32();
    // The length is checked before allocating, so a corrupt length cannot demand a huge string.
    if (len > remaining()) throw BinaryFormatError("string length beyond end of file");
    std::string s(len, '\0');
    read(s.data(), len);
    return s;
}

int BinaryReader::readVersionHeader() {
    // Returns -1 when fewer than four bytes remain or the first three are not "Ver", leaving the
    // position where it was; otherwise the byte after them is returned as the version.
    if (remaining() < 4) return -1;
    if (fd_ < 0) {
        if (std::memcmp(mem_.data() + pos_, "Ver", 3) != 0) return -1;
        pos_ += 3;
        return u8();
    }
    if (bufLen_ - bufPos_ < 4) {
        // Compact and top up so the header can be inspected without consuming it.
        std::memmove(buf_.data(), buf_.data() + bufPos_, bufLen_ - bufPos_);
        bufLen_ -= bufPos_;
        bufPos_ = 0;
        while (bufLen_ < 4) {
            ssize_t r = ::read(fd_, buf_.data() + bufLen_, buf_.size() - bufLen_);
            if (r <= 0) return -1;
            bufLen_ += static_cast<std::size_t>(r);
        }
    }
    if (std::memcmp(buf_.data() + bufPos_, "Ver", 3) != 0) return -1;
    bufPos_ += 3;
    pos_ += 3;
    return u8();
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

bool AtomicFileWriter::open(const std::filesystem::path& path, unsigned mode) {
    abandon();
    path_ = path;
    tmp_ = path;
    tmp_ += ".tmp";
    ::unlink(tmp_.c_str());
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ok_ = fd_ >= 0;
    if (ok_) ::fchmod(fd_, mode);  // the umask must not widen nor narrow secret files
    buf_.resize(binaryBufferSize(path.parent_path().empty() ? "." : path.parent_path()));
    used_ = 0;
    return ok_;
}

bool AtomicFileWriter::flush() {
    const char* p = buf_.data();
    std::size_t left = used_;
    while (left > 0) {
        ssize_t w = ::write(fd_, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    used_ = 0;
    return true;
}

void AtomicFileWriter::write(const void* data, std::size_t n) {
    if (!ok_) return;
    const char* in = static_cast<const char*>(data);
    while (n > 0) {
        // Flushes only when the buffer is full; a failed write marks the writer bad and every
        // later write is dropped.
        if (used_ == buf_.size() && !flush()) {
            ok_ = false;
            return;
        }
        std::size_t take = std::min(n, buf_.size() - used_);
        std::memcpy(buf_.data() + used_, in, take);
        used_ += take;
        in += take;
        n -= take;
    }
}

void AtomicFileWriter::u16(std::uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    write(b, 2);
}

void AtomicFileWriter::u32(std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    write(b, 4);
}

void AtomicFileWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
}

void AtomicFileWriter::f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u64(bits);
}

void AtomicFileWriter::str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    write(s.data(), s.size());
}

void AtomicFileWriter::versionHeader(std::uint8_t version) {
    write("Ver", 3);
    u8(version);
}

bool AtomicFileWriter::commit() {
    if (fd_ < 0) return false;
    // Each step runs only when the previous one succeeded; close always runs, and its failure also
    // fails the commit.
    bool good = ok_ && flush() && ::fsync(fd_) == 0;
    good = (::close(fd_) == 0) && good;
    fd_ = -1;
    // If any earlier step failed, no rename happens and the target keeps its old content.
    if (good) good = ::rename(tmp_.c_str(), path_.c_str()) == 0;
    if (good) {
        // Make the rename itself durable.
        auto dir = path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    // After commit the writer is spent; open must be called again to write another file.
    ok_ = false;
    return good;
}

void AtomicFileWriter::abandon() {
    // Only an open writer has a temporary to delete; after commit fd_ is -1, so the renamed file
    // is left alone.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(tmp_.c_str());
    }
    ok_ = false;
}

bool saveFileAtomic(const std::filesystem::path& path, std::string_view data, unsigned mode) {
    AtomicFileWriter w;
    if (!w.open(path, mode)) return false;
    w.write(data.data(), data.size());
    return w.commit();
}

bool loadFile(const std::filesystem::path& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out.clear();
    struct stat st{};
    // The reserve is only a hint; reading continues to end of file, so a file reported as empty or
    // one that has grown is still read fully.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    ::close(fd);
    return true;
}

std::filesystem::path keepAside(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    target += ".bad";
    // Tries path.bad, then path.bad1 up to path.bad999, stopping at path.bad999 even when that
    // name exists.
    for (int i = 1; std::filesystem::exists(target) && i < 1000; ++i) {
        target = path;
        target += ".bad" + std::to_string(i);
    }
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    // An empty path means the rename failed.
    return ec ? std::filesystem::path() : target;
}

}  // namespace vexlo
