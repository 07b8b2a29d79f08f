/*
 * Loads the packets of a PAR2 set into per-file records (whole-file MD5, block MD5s and CRC-32s)
 * and a list of recovery-block exponents. It then marks source blocks as found by a whole-file
 * MD5, a whole-file run of block CRCs, or a scan that slides a block-sized CRC-32 window over any
 * file. ReadPar2File sets setId and blockSize, which ReadRecoveryFile and the matchers rely on.
 * The scan lazily builds a CRC index of blocks not yet found plus rolling-CRC tables; ResetFound
 * and ReadFromCache drop them so the next scan rebuilds them.
 */
#include "codec/par2/Par2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include <openssl/evp.h>
#include <zlib.h>

#include "base/BinaryFile.h"
#include "base/Strings.h"
#include "codec/ChunkCrcs.h"
#include "codec/par2/Par2Names.h"

namespace vexlo {

namespace {

// Little-endian: the loop starts at p[7], so p[0] ends up as the lowest byte.
std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Gives the whole n bytes when no NUL is among them.
std::string cutAtNul(const std::uint8_t* p, std::size_t n) {
    const void* nul = std::memchr(p, 0, n);
    if (nul) n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Shared by every TPar2 and thread: both the reader in MatchFileCrcs and the scan's refill add to
// it, and DataBytesRead reports it.
std::atomic<std::int64_t> dataBytesRead{0};

// Reads a count of fixed-size items, refusing counts the rest of the data cannot hold.
std::uint32_t readCount(BinaryReader& r, std::size_t itemSize) {
    // A count of 1000 with itemSize 16 needs 16000 bytes still unread, and itemSize 0 turns the
    // check off. The product is taken in 64 bits, so it cannot wrap.
    std::uint32_t n = r.u32();
    if (itemSize && std::uint64_t{n} * itemSize > r.remaining())
        throw BinaryFormatError("par2info: list longer than the file");
    return n;
}

}  // namespace

// Fills the reflected CRC-32 table for polynomial 0xEDB88320, the one zlib's crc32 uses. The scan
// mixes this table with zlib results, so the two must agree.
TPar2::TPar2() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable_[i] = c;
    }
}

// Linear search by id. An unknown id gets an empty record appended, which may move the vector, so
// references into files must be taken only after the call.
int TPar2::findOrAddFile(const Par2Id& id) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].fileId == id) return static_cast<int>(i);
    files.emplace_back();
    files.back().fileId = id;
    return static_cast<int>(files.size()) - 1;
}

// The exponent is the body's first four bytes and must be new across every file read so far, or
// the packet counts for nothing. The per-file entry is made on the first new block only, so a file
// holding only repeats gets none. Callers start entry at -1 and pass it on for the same file's
// later packets.
bool TPar2::addRecoveryBlock(const Par2Packet& p, const std::string& path, std::int64_t fileSize, int& entry) {
    if (p.body.size() < 4) return false;
    const std::uint32_t exponent = le32(p.body.data());
    if (!exponentSet_.insert(exponent).second) return false;
    if (entry < 0) {
        Trecblckinfo info;
        info.name = std::string(fileNameOf(path));
        info.size = fileSize;
        info.announced = VolumeBlockCount(path);
        recoveryFiles.push_back(std::move(info));
        entry = static_cast<int>(recoveryFiles.size()) - 1;
    }
    recoveryExponents.push_back(exponent);
    ++recoveryFiles[entry].blocks;
    ++recoveryBlocks;
    return true;
}

bool TPar2::ReadPar2File(const std::string& path) {
    const int announced = VolumeBlockCount(path);
    Par2PacketReader reader(path);
    packetsOk = true;
    folder = std::string(folderOf(path));
    int recEntry = -1;
    Par2Packet p;
    // setId is overwritten by every packet, so it ends as that of the last one read.
    while (reader.next(p)) {
        setId = p.setId;
        const auto& b = p.body;
        if (p.is(Par2Type::Main)) {
            if (b.size() < 12) continue;
            mainSeen = true;
            blockSize = static_cast<std::int64_t>(le64(b.data()));
            std::uint32_t count = le32(b.data() + 8);
            // The count is cut to the ids the body holds: a 60-byte body allows (60 - 12) / 16 =
            // 3.
            count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>((b.size() - 12) / 16));
            for (std::uint32_t i = 0; i < count; ++i) {
                Par2Id id;
                std::memcpy(id.data(), b.data() + 12 + 16 * i, 16);
                findOrAddFile(id);
            }
        } else if (p.is(Par2Type::FileDesc)) {
            if (b.size() < 56) continue;
            Par2Id id;
            std::memcpy(id.data(), b.data(), 16);
            Tfileinfo& f = files[findOrAddFile(id)];
            std::memcpy(f.fileMd5.data(), b.data() + 16, 16);
            std::memcpy(f.md5_16k.data(), b.data() + 32, 16);
            f.length = static_cast<std::int64_t>(le64(b.data() + 48));
            // The name follows the 56 fixed bytes and stops at the first NUL, or at the body's
            // end.
            f.name = cutAtNul(b.data() + 56, b.size() - 56);
            if (!f.described) {
                f.described = true;
                ++describedFiles;
            }
        } else if (p.is(Par2Type::Ifsc)) {
            if (b.size() < 16) continue;
            Par2Id id;
            std::memcpy(id.data(), b.data(), 16);
            Tfileinfo& f = files[findOrAddFile(id)];
            // After the 16-byte id come 20-byte pairs of block MD5 and CRC, so a 76-byte body
            // holds 3. The first such packet for a file fixes blockCount and the arrays. A later
            // one only overwrites up to that count, so one with 5 pairs writes 3.
            const auto pairs = static_cast<std::int32_t>((b.size() - 16) / 20);
            if (!f.checksummed) {
                f.checksummed = true;
                f.blockCount = pairs;
                blocksTotal += pairs;
                ++checksummedFiles;
                f.blockMd5.assign(pairs, Md5Digest{});
                f.blockCrc.assign(pairs, 0);
                f.blockFound.assign(pairs, 0);
            }
            const std::int32_t n = std::min(pairs, f.blockCount);
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint8_t* q = b.data() + 16 + 20 * i;
                std::memcpy(f.blockMd5[i].data(), q, 16);
                f.blockCrc[i] = le32(q + 16);
            }
        } else if (p.is(Par2Type::RecvSlic)) {
            addRecoveryBlock(p, path, reader.fileSize(), recEntry);
        } else if (p.is(Par2Type::Creator)) {
            creatorSeen = true;
            creator = cutAtNul(b.data(), b.size());
        }
    }
    if (reader.damaged()) packetsOk = false;
    // Every file, including ids only listed in the main packet, must have both a description and
    // its block checksums.
    bool ok = packetsOk && !files.empty();
    for (const auto& f : files) ok = ok && f.described && f.checksummed;
    if (!ok) return false;
    par2FileName = std::string(fileNameOf(path));
    displayName = par2FileName;
    // When VolumeBlockCount gives a positive count, the display name drops ".par2", then whatever
    // extensionOf reports for the rest, and puts ".par2" back. This assumes the name ends in
    // ".par2".
    if (announced > 0) {
        std::string_view base(displayName);
        base.remove_suffix(5);  // ".par2"
        base.remove_suffix(extensionOf(base).size());
        displayName = std::string(base) + ".par2";
    }
    return true;
}

bool TPar2::ReadRecoveryFile(const std::string& path) {
    Par2PacketReader reader(path);
    int entry = -1;
    bool added = false;
    Par2Packet p;
    while (reader.next(p))
        if (p.is(Par2Type::RecvSlic) && p.setId == setId) added |= addRecoveryBlock(p, path, reader.fileSize(), entry);
    return added;
}

void TPar2::markFound(int file, int block, int& counter) {
    Tfileinfo& f = files[file];
    // Repeats are ignored, so counter grows only by blocks newly found.
    if (f.blockFound[block]) return;
    f.blockFound[block] = 1;
    ++f.foundCount;
    ++blocksFound;
    f.changed = true;
    ++counter;
}

int TPar2::markFileFound(std::size_t file) {
    int count = 0;
    for (int b = 0; b < files[file].blockCount; ++b) markFound(static_cast<int>(file), b, count);
    // Set even when no block was new.
    files[file].changed = true;
    return count;
}

int TPar2::MatchFileMD5(const Md5Digest& md5) {
    // The first file whose whole-file MD5 matches is taken.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].fileMd5 == md5) return markFileFound(i);
    return 0;
}

int TPar2::MatchFileCrcs(const ChunkCrcs& crcs, const std::string& path) {
    if (blockSize <= 0) return 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
    const std::int64_t size = st.st_size;
    // Rounded up: 10,000,000 bytes at a block size of 768,000 give 14 blocks, the last of them
    // 16,000 bytes long.
    const std::int64_t blocks = (size + blockSize - 1) / blockSize;

    int fd = -1;
    struct FdClose {
        int& fd;
        ~FdClose() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    const ChunkCrcs::Reader reader = [&](std::int64_t offset, std::size_t len, std::uint8_t* out) {
        // The file is opened on the first read only, so a size that fits no entry costs no open;
        // FdClose closes it on every return.
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        // pread is repeated until len bytes are in. An interrupted call is retried, while an error
        // or the end of the file fails the read.
        for (std::size_t done = 0; done < len;) {
            const ssize_t n = ::pread(fd, out + done, len - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            dataBytesRead += n;
        }
        return true;
    };
    // Every entry of this size has the same blocks: each CRC is taken once.
    std::vector<std::optional<std::uint32_t>> have;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Tfileinfo& f = files[i];
        // Only entries of the same length and block count can match. CRCs are computed only as far
        // as an entry needs them and are reused by later entries.
        if (f.length != size || f.blockCount != blocks || f.blockCrc.size() != static_cast<std::size_t>(blocks)) continue;
        bool same = true;
        for (std::int64_t b = 0; b < blocks && same; ++b) {
            if (have.size() <= static_cast<std::size_t>(b)) {
                const std::int64_t at = b * blockSize;
                const auto crc = crcs.blockCrc(at, std::min(blockSize, size - at), blockSize, &reader);
                // A CRC that cannot be computed ends the whole match with 0.
                if (!crc) return 0;
                have.push_back(crc);
            }
            same = *have[static_cast<std::size_t>(b)] == f.blockCrc[static_cast<std::size_t>(b)];
        }
        // The first entry whose CRCs all agree has all its blocks marked; no MD5 is checked on
        // this path.
        if (same) return markFileFound(i);
    }
    return 0;
}

void TPar2::buildTables() {
    // crc32_combine_gen gives zlib's operator for appending blockSize zero bytes, which
    // crc32_combine_op applies to a CRC.
    const uLong shift = crc32_combine_gen(static_cast<z_off_t>(blockSize));
    // CRC-32 of one block of zeros: the all-ones register carried through the block, inverted.
    windowMask = static_cast<std::uint32_t>(crc32_combine_op(0xFFFFFFFFul, 0, shift)) ^ 0xFFFFFFFFu;
    // The part a byte contributes to the register once it is one block length back.
    for (int b = 0; b < 256; ++b) windowTable_[b] = static_cast<std::uint32_t>(crc32_combine_op(crcTable_[b], 0, shift));
    std::vector<TIntegerList::Entry> entries;
    // Only blocks not yet found go into the index, so a rescan looks for the rest. For a CRC
    // shared by several blocks, AddMany keeps the first in file-then-block order.
    for (std::size_t f = 0; f < files.size(); ++f)
        for (int b = 0; b < files[f].blockCount; ++b)
            if (!files[f].blockFound[b]) entries.push_back({files[f].blockCrc[b], static_cast<std::int32_t>(f), b});
    crcIndex_.Clear();
    crcIndex_.AddMany(std::move(entries));
    crcIndex_.BuildIndex();
    tablesReady_ = true;
}

bool TPar2::confirm(int file, int block, std::uint32_t crc, const std::uint8_t* window) const {
    if (file < 0 || file >= static_cast<int>(files.size())) return false;
    const Tfileinfo& f = files[file];
    // A match needs the CRC and then the MD5 of the whole blockSize-byte window to agree. The
    // window may hold the zeros that refill writes past the end of the file, so a short last block
    // is hashed with them.
    if (block < 0 || block >= f.blockCount || f.blockCrc[block] != crc) return false;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!EVP_Digest(window, static_cast<std::size_t>(blockSize), md, &len, EVP_md5(), nullptr)) return false;
    return std::memcmp(md, f.blockMd5[block].data(), 16) == 0;
}

int TPar2::ScanDataFile(const std::string& path) {
    hintValid = false;
    int count = 0;
    if (blockSize <= 0) return 0;
    // The buffer is two blocks long, so the block size is capped before allocating.
    if (blockSize > kMaxScanBlockSize)
        throw std::runtime_error("Block size " + std::to_string(blockSize) + " too large to scan " + path);
    if (!tablesReady_) buildTables();

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot open " + path + ": " + std::strerror(errno));
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error("Cannot read " + path);
    const std::int64_t size = st.st_size;
    if (size == 0) return 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::size_t L = static_cast<std::size_t>(blockSize);
    // Two blocks, so after each refill a window plus the bytes that slide into it fit.
    const std::size_t cap = 2 * L;
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[cap]);
    std::size_t filled = 0, pos = 0;
    std::int64_t base = 0;  // file offset of buf[0]
    bool atEof = false;

    struct ScanCancelled {};
    // Moves the unread rest to the start and fills the buffer, zeros past the end of the file.
    auto refill = [&] {
        // Cancellation is checked only here, between buffer fills.
        if (cancel_ && cancel_->load()) throw ScanCancelled();
        std::memmove(buf.get(), buf.get() + pos, filled - pos);
        base += static_cast<std::int64_t>(pos);
        filled -= pos;
        pos = 0;
        while (!atEof && filled < cap) {
            ssize_t got = ::read(fd, buf.get() + filled, cap - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("Read error in " + path + ": " + std::strerror(errno));
            if (got == 0) atEof = true;
            filled += static_cast<std::size_t>(got);
            dataBytesRead += got;
        }
        // Past the end of the file the buffer is zero and filled is always cap afterwards, so
        // windows that overhang the end read zeros.
        std::memset(buf.get() + filled, 0, cap - filled);
        filled = cap;
    };

    const auto* table = crcTable_.data();
    const auto* wtable = windowTable_.data();
    const std::uint32_t mask = windowMask;
    bool aligned = true;
    std::uint32_t crc = 0;
    try {
        while (base + static_cast<std::int64_t>(pos) < size) {
            if (pos + L > filled) refill();
            const std::uint8_t* window = buf.get() + pos;
            // Only a window reached by a whole-block jump, or the first one, gets its CRC computed
            // afresh. After a slide, crc already holds the rolled value.
            if (aligned) crc = static_cast<std::uint32_t>(crc32(0, window, static_cast<uInt>(L)));

            int file = -1, block = -1;
            // After a match, the next block of the same file is tried first at the next offset,
            // with no index lookup.
            if (aligned && hintValid && confirm(hintFile, hintBlock, crc, window)) {
                file = hintFile;
                block = hintBlock;
            } else if (crcIndex_.MayContain(crc)) {
                int at = crcIndex_.Find(crc);
                if (at >= 0 && confirm(crcIndex_.FileOf(at), crcIndex_.BlockOf(at), crc, window)) {
                    file = crcIndex_.FileOf(at);
                    block = crcIndex_.BlockOf(at);
                }
            }
            if (file >= 0) {
                markFound(file, block, count);
                hintFile = file;
                hintBlock = block + 1;
                hintValid = hintBlock < files[file].blockCount;
                // After a match the scan jumps a whole block, so found blocks never overlap.
                pos += L;
                aligned = true;
                continue;
            }

            // Slide byte by byte until the CRC index may know the window or the file ends.
            hintValid = false;
            aligned = false;
            // XOR with the zero-block CRC gives the window's CRC taken from a zero register
            // without final inversion, which is linear in the bytes. Each step drops p[i] through
            // wtable and adds p[i + L] through table.
            std::uint32_t reg = crc ^ mask;  // the raw register of the window
            for (;;) {
                if (pos + L + 1 > filled) refill();
                const std::int64_t leftInFile = size - (base + static_cast<std::int64_t>(pos)) - 1;
                // Steps are limited by the bytes after the window in the buffer and by the start
                // positions left in the file. At offset 899 of a 1000-byte file, 100 remain, up to
                // the window at 999.
                std::size_t steps = std::min<std::size_t>(filled - L - pos, static_cast<std::size_t>(std::max<std::int64_t>(leftInFile, 0)));
                const std::uint8_t* p = buf.get() + pos;
                std::size_t i = 0;
                bool hit = false;
                for (; i < steps; ++i) {
                    reg = (reg >> 8) ^ table[(reg ^ p[i + L]) & 0xFF] ^ wtable[p[i]];
                    if (crcIndex_.MayContain(reg ^ mask)) {
                        // pos then names the start of the window whose CRC passed the filter.
                        ++i;
                        hit = true;
                        break;
                    }
                }
                pos += i;
                if (hit) break;
                // With no hit and every start position up to the file's last byte tried, pushing
                // pos past it ends the outer loop.
                if (leftInFile <= static_cast<std::int64_t>(i)) {
                    pos += 1;  // the last position of the file was tried: done
                    break;
                }
            }
            // The rolled CRC goes back to the top, where the filter runs again before Find and
            // confirm.
            crc = reg ^ mask;
        }
    } catch (const ScanCancelled&) {
        // A cancel keeps the blocks marked so far and returns their count.
        hintValid = false;
    }
    return count;
}

void TPar2::ResetFound() {
    // File records and blocksTotal are kept; only found marks and recovery blocks are dropped.
    blocksFound = 0;
    recoveryBlocks = 0;
    recoveryExponents.clear();
    exponentSet_.clear();
    recoveryFiles.clear();
    for (auto& f : files) {
        f.foundCount = 0;
        std::fill(f.blockFound.begin(), f.blockFound.end(), 0);
    }
    // Blocks found before were left out of the CRC index: build it afresh.
    tablesReady_ = false;
}

int TPar2::ClassifySet() const {
    // With 100 blocks in total and 90 found, 8 recovery blocks are not enough, while 10 would make
    // the set repairable.
    if (blocksFound == blocksTotal) return SetComplete;
    if (blocksFound + recoveryBlocks < blocksTotal) return SetNotEnough;
    return SetRepairable;
}

std::string TPar2::setIdHex() const { return toHex(setId.data(), setId.size()); }

std::int64_t TPar2::DataBytesRead() { return dataBytesRead.load(); }

void TPar2::WriteToCache(AtomicFileWriter& w) const {
    // The field order here must match ReadFromCache exactly. The CRC index, the rolling tables and
    // exponentSet_ are not written; they are rebuilt from what is.
    w.str(unrarFolder);
    w.str(password);
    w.i32(unrarState);
    w.str(collectionName);
    w.boolean(packetsOk);
    w.write(setId.data(), 16);
    w.str(creator);
    w.i64(blockSize);
    w.boolean(hintValid);
    w.str(collectionKey);
    w.i32(hintFile);
    w.i32(hintBlock);
    w.boolean(mainSeen);
    w.i32(describedFiles);
    w.i32(checksummedFiles);
    w.u8(reserved);
    w.boolean(creatorSeen);
    w.i32(blocksFound);
    w.i32(recoveryBlocks);
    w.i32(blocksTotal);
    w.u32(windowMask);
    w.str(displayName);
    w.str(par2FileName);
    w.str(folder);
    w.u32(static_cast<std::uint32_t>(recoveryExponents.size()));
    for (auto e : recoveryExponents) w.u32(e);
    w.u32(static_cast<std::uint32_t>(files.size()));
    for (const auto& f : files) {
        w.write(f.fileId.data(), 16);
        w.write(f.fileMd5.data(), 16);
        w.write(f.md5_16k.data(), 16);
        w.i64(f.length);
        w.str(f.name);
        w.u32(static_cast<std::uint32_t>(f.blockMd5.size()));
        for (const auto& m : f.blockMd5) w.write(m.data(), 16);
        w.u32(static_cast<std::uint32_t>(f.blockCrc.size()));
        for (auto c : f.blockCrc) w.u32(c);
        w.u32(static_cast<std::uint32_t>(f.blockFound.size()));
        for (auto b : f.blockFound) w.u8(b);
        w.boolean(f.changed);
        w.i32(f.foundCount);
        w.i32(f.blockCount);
    }
    w.u32(static_cast<std::uint32_t>(recoveryFiles.size()));
    for (const auto& r : recoveryFiles) {
        w.str(r.name);
        w.i64(r.size);
        w.u8(r.flag);
        w.i32(r.blocks);
        w.i32(r.announced);
    }
}

void TPar2::ReadFromCache(BinaryReader& r, int version) {
    // Version 0 starts at packetsOk; 1 adds unrarState and collectionName, 2 adds password, and 3
    // adds unrarFolder.
    if (version >= 3) unrarFolder = r.str();
    if (version >= 2) password = r.str();
    if (version >= 1) {
        unrarState = r.i32();
        collectionName = r.str();
    }
    packetsOk = r.boolean();
    r.read(setId.data(), 16);
    creator = r.str();
    blockSize = r.i64();
    hintValid = r.boolean();
    collectionKey = r.str();
    hintFile = r.i32();
    hintBlock = r.i32();
    mainSeen = r.boolean();
    describedFiles = r.i32();
    checksummedFiles = r.i32();
    reserved = r.u8();
    creatorSeen = r.boolean();
    blocksFound = r.i32();
    recoveryBlocks = r.i32();
    blocksTotal = r.i32();
    windowMask = r.u32();
    displayName = r.str();
    par2FileName = r.str();
    folder = r.str();
    // Each list length is checked against the bytes left before the resize, so a damaged count
    // cannot ask for more than the data could fill.
    recoveryExponents.resize(readCount(r, 4));
    for (auto& e : recoveryExponents) e = r.u32();
    exponentSet_ = {recoveryExponents.begin(), recoveryExponents.end()};
    files.resize(readCount(r, 60));
    for (auto& f : files) {
        r.read(f.fileId.data(), 16);
        r.read(f.fileMd5.data(), 16);
        r.read(f.md5_16k.data(), 16);
        f.length = r.i64();
        f.name = r.str();
        f.blockMd5.resize(readCount(r, 16));
        for (auto& m : f.blockMd5) r.read(m.data(), 16);
        f.blockCrc.resize(readCount(r, 4));
        for (auto& c : f.blockCrc) c = r.u32();
        f.blockFound.resize(readCount(r, 1));
        for (auto& b : f.blockFound) b = r.u8();
        f.changed = r.boolean();
        f.foundCount = r.i32();
        f.blockCount = r.i32();
        if (f.blockCount < 0 || f.blockMd5.size() != static_cast<std::size_t>(f.blockCount) ||
            f.blockCrc.size() != f.blockMd5.size() || f.blockFound.size() != f.blockMd5.size())
            throw BinaryFormatError("par2info: block lists of " + f.name + " do not match");
        // Neither flag is stored, so both are set here.
        f.described = f.checksummed = true;
    }
    recoveryFiles.resize(readCount(r, 20));
    for (auto& rf : recoveryFiles) {
        rf.name = r.str();
        rf.size = r.i64();
        rf.flag = r.u8();
        rf.blocks = r.i32();
        rf.announced = r.i32();
    }
    // windowTable_ and the CRC index are not stored, so the next scan rebuilds them.
    tablesReady_ = false;
}

}  // namespace vexlo
