/*
 * Reads a .par2 file by position with pread. findMagic scans from the current position for the
 * next magic in buffer-sized chunks. next then checks the header and length found there, hashes
 * the set ID, type and whole body with MD5, and compares the result with the header's digest. Only
 * the bodies a set uses are kept; the other bytes pass through the shared buffer just for the
 * hash. pos_ moves past a rejected magic or an accepted packet, so repeated calls walk the file
 * once.
 */
#include "codec/par2/Par2PacketReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <openssl/evp.h>

namespace vexlo {

namespace {

constexpr char kMagic[8] = {'P', 'A', 'R', '2', '\0', 'P', 'K', 'T'};
constexpr std::size_t kHeaderSize = 64;  // magic, length, MD5, set ID, type

// Little-endian: p[7] is shifted in first, so p[0] ends up as the low byte.
std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// How much of a body the set needs: recovery data only for its exponent.
std::size_t bodyKeep(const Par2Packet& p, std::size_t bodyLen) {
    // The first four bytes of a recovery slice body hold its exponent; types not listed keep
    // nothing, but their bytes are still hashed.
    if (p.is(Par2Type::RecvSlic)) return std::min<std::size_t>(bodyLen, 4);
    if (p.is(Par2Type::Main) || p.is(Par2Type::FileDesc) || p.is(Par2Type::Ifsc) || p.is(Par2Type::Creator))
        return bodyLen;
    return 0;
}

}  // namespace

bool Par2Packet::is(const char (&t)[17]) const { return std::memcmp(type.data(), t, 16) == 0; }

Par2PacketReader::Par2PacketReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        throw std::runtime_error("Cannot read " + path);
    }
    size_ = st.st_size;
    buf_.resize(kBufferSize);
}

Par2PacketReader::~Par2PacketReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool Par2PacketReader::readAt(std::uint64_t offset, void* dst, std::size_t n) {
    auto* out = static_cast<char*>(dst);
    while (n > 0) {
        ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
        // An interrupted read is retried, while end of file or an error before n bytes fails the
        // whole read.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

bool Par2PacketReader::findMagic(std::uint64_t& at) {
    std::uint64_t from = pos_;
    const auto size = static_cast<std::uint64_t>(size_);
    while (from + sizeof(kMagic) <= size) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf_.size(), size - from));
        if (!readAt(from, buf_.data(), n)) return false;
        auto* hit = static_cast<std::uint8_t*>(::memmem(buf_.data(), n, kMagic, sizeof(kMagic)));
        if (hit) {
            at = from + static_cast<std::uint64_t>(hit - buf_.data());
            return true;
        }
        if (n < buf_.size()) return false;
        // Each chunk starts 7 bytes before the end of the last one, so with the 100000-byte buffer
        // a chunk at 0 is followed by one at 99993.
        from += n - (sizeof(kMagic) - 1);  // a magic may straddle two chunks
    }
    return false;
}

bool Par2PacketReader::next(Par2Packet& packet) {
    std::uint8_t head[kHeaderSize];
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) throw std::bad_alloc();
    // The context is freed on every way out of next, including an exception from body.resize.
    struct CtxFree {
        EVP_MD_CTX* c;
        ~CtxFree() { EVP_MD_CTX_free(c); }
    } freeCtx{ctx};

    std::uint64_t at = 0;
    while (findMagic(at)) {
        pos_ = at + sizeof(kMagic);  // a rejected packet resumes the search here
        const auto size = static_cast<std::uint64_t>(size_);
        // At least 16 bytes are needed for the length field; a header cut short by the end of the
        // file reads what exists, and the length test below rejects it.
        if (at + 16 > size || !readAt(at, head, std::min<std::uint64_t>(kHeaderSize, size - at))) {
            damaged_ = true;
            continue;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(le64(head + 8));
        // Shorter than a header cannot be a packet.
        if (length < kHeaderSize || length % 4 != 0 || at + length > size) {
            damaged_ = true;
            continue;
        }
        packet.offset = at;
        packet.length = length;
        std::memcpy(packet.setId.data(), head + 32, 16);
        std::memcpy(packet.type.data(), head + 48, 16);
        const std::size_t bodyLen = length - kHeaderSize;
        const std::size_t keep = bodyKeep(packet, bodyLen);
        packet.body.resize(keep);

        EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
        // The digest covers the header from offset 32 (set ID and type) and then every body byte,
        // whether kept or not.
        EVP_DigestUpdate(ctx, head + 32, 32);
        bool readOk = keep == 0 || readAt(at + kHeaderSize, packet.body.data(), keep);
        if (readOk && keep) EVP_DigestUpdate(ctx, packet.body.data(), keep);
        std::uint64_t off = at + kHeaderSize + keep;
        std::size_t left = bodyLen - keep;
        while (readOk && left > 0) {
            std::size_t n = std::min(left, buf_.size());
            readOk = readAt(off, buf_.data(), n);
            if (readOk) EVP_DigestUpdate(ctx, buf_.data(), n);
            off += n;
            left -= n;
        }
        unsigned len = 0;
        EVP_DigestFinal_ex(ctx, digest, &len);
        // Header bytes 16 to 31 hold the expected MD5; a mismatch or a failed read rejects the
        // packet, and the next search starts 8 bytes past this magic.
        if (!readOk || std::memcmp(digest, head + 16, 16) != 0) {
            damaged_ = true;
            continue;
        }
        pos_ = at + length;
        return true;
    }
    // Moving the position to the end makes every later call return false at once.
    pos_ = static_cast<std::uint64_t>(size_);
    return false;
}

bool ReadPar2SetId(const std::string& path, Par2Id& setId) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::uint8_t head[48];
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size > 48 && ::pread(fd, head, sizeof(head), 0) == sizeof(head) &&
              std::memcmp(head, kMagic, sizeof(kMagic)) == 0;
    ::close(fd);
    if (ok) std::memcpy(setId.data(), head + 32, 16);
    return ok;
}

}  // namespace vexlo
