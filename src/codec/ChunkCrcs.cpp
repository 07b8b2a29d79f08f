/*
 * Keeps a CRC-32 per 4096-byte chunk of file offsets so that range CRCs can be built later from
 * what was written. add splits each write at chunk edges, and also at block edges when cut_ is
 * set. It computes each piece's CRC outside the lock, then stores the pieces in batches through
 * apply and addPiece. addPiece moves each chunk between Untouched, Pieces, Whole and Overwritten.
 * crc walks a range chunk by chunk, gets each part from chunkPart, and chains the parts with
 * Crc32Combine; blockCrc then appends zero padding.
 */
#include "codec/ChunkCrcs.h"

#include <algorithm>

#include "codec/Crc32.h"
#include "codec/Crc32Combine.h"

namespace vexlo {

namespace {

// The factor that carries a CRC past one full chunk, computed once so that crc does not rebuild it
// for every whole chunk it joins.
const std::uint32_t kChunkFactor = Crc32ShiftFactor(ChunkCrcs::kChunkSize);

}  // namespace

// cut_ is set only for blocks larger than a chunk whose edges fall inside chunks. For example,
// 6000 gives cut_ 6000, so an edge lands at 1904 in chunk 1. 8192 gives 0, because its edges
// coincide with chunk edges.
ChunkCrcs::ChunkCrcs(std::int64_t expectedSize, std::int64_t blockSize)
    : cut_(blockSize > kChunkSize && blockSize % kChunkSize != 0 ? blockSize : 0) {
    if (expectedSize > 0) {
        // Reserves by chunk count, capped at kMaxOffset, rounding up: an expectedSize of 10000
        // reserves 3 chunks.
        const auto chunks = static_cast<std::size_t>((std::min(expectedSize, kMaxOffset) + kChunkSize - 1) / kChunkSize);
        crcs_.reserve(chunks);
        states_.reserve(chunks);
    }
}

void ChunkCrcs::add(std::int64_t offset, const void* data, std::size_t len) {
    if (offset < 0 || len == 0 || offset >= kMaxOffset) return;
    // A write that crosses kMaxOffset is trimmed so that only its bytes below that offset are
    // kept.
    len = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(len), kMaxOffset - offset));
    // The CRCs are computed before the lock is taken; only their storing is under it.
    constexpr std::size_t kBatch = 64;
    // At most 64 updates wait on the stack; flush empties the batch whenever it fills, so it never
    // overflows.
    Update batch[kBatch];
    std::size_t count = 0;
    auto flush = [&] {
        std::lock_guard g(lock_);
        for (std::size_t i = 0; i < count; ++i) apply(batch[i]);
        count = 0;
    };
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (len > 0) {
        const std::int64_t chunk = offset / kChunkSize;
        const auto begin = static_cast<std::uint32_t>(offset % kChunkSize);
        std::int64_t room = kChunkSize - begin;
        // A piece stops at the chunk end or at the next multiple of cut_, whichever comes first.
        // With cut_ 6000, writing 3000 bytes at 5000 gives chunk 1 [904,1904) and then
        // [1904,3904).
        if (cut_ > 0) room = std::min(room, (offset / cut_ + 1) * cut_ - offset);
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(room), len));
        // end can equal 4096, which still fits in uint16_t.
        batch[count++] = Update{chunk, Piece{static_cast<std::uint16_t>(begin), static_cast<std::uint16_t>(begin + n),
                                             Crc32Update(0, p, n)}};
        if (count == kBatch) flush();
        p += n;
        offset += n;
        len -= n;
    }
    if (count) flush();
}

void ChunkCrcs::apply(const Update& u) {
    const auto index = static_cast<std::size_t>(u.chunk);
    // Both vectors grow together, so an index valid in one is valid in the other; new chunks start
    // Untouched with CRC 0.
    if (index >= states_.size()) {
        states_.resize(index + 1, Untouched);
        crcs_.resize(index + 1, 0);
    }
    addPiece(u.chunk, u.piece);
}

void ChunkCrcs::addPiece(std::int64_t chunk, const Piece& p) {
    const auto index = static_cast<std::size_t>(chunk);
    std::uint8_t& state = states_[index];
    // A write that covers the whole chunk replaces whatever was known, even Overwritten, so a full
    // rewrite makes the chunk known again.
    const bool whole = p.begin == 0 && p.end == kChunkSize;
    if (whole) {
        if (state == Pieces) pieces_.erase(chunk);
        state = Whole;
        crcs_[index] = p.crc;
        return;
    }
    if (state == Untouched) {
        state = Pieces;
        pieces_[chunk] = {p};
        return;
    }
    if (state != Pieces) {
        // Part of a chunk known only as a whole changed: its CRC can no longer be kept.
        state = Overwritten;
        return;
    }
    auto& list = pieces_[chunk];
    // The same stretch written again only replaces that stretch's CRC.
    for (auto& q : list)
        if (q.begin == p.begin && q.end == p.end) {
            q.crc = p.crc;
            return;
        }
    // A partial overlap leaves no way to tell which bytes are current, so the chunk's pieces are
    // dropped.
    if (std::any_of(list.begin(), list.end(), [&](const Piece& q) { return q.begin < p.end && p.begin < q.end; })) {
        pieces_.erase(chunk);
        state = Overwritten;
        return;
    }
    // Pieces never overlap here, so sorting by begin also sorts by end.
    auto at = list.insert(std::upper_bound(list.begin(), list.end(), p,
                                           [](const Piece& a, const Piece& b) { return a.begin < b.begin; }),
                          p);
    const std::int64_t base = chunk * kChunkSize;
    // Joins with the piece just before when the two touch, unless they meet on a kept block edge.
    // The edge stays split so that a block starting there can be answered without a read.
    if (at != list.begin() && std::prev(at)->end == at->begin && !isCut(base + at->begin)) {
        auto before = std::prev(at);
        before->crc = Crc32Combine(before->crc, at->crc, at->end - at->begin);
        before->end = at->end;
        // erase returns the element after the removed one, so prev lands on the merged piece.
        at = std::prev(list.erase(at));
    }
    if (std::next(at) != list.end() && std::next(at)->begin == at->end && !isCut(base + at->end)) {
        auto after = std::next(at);
        at->crc = Crc32Combine(at->crc, after->crc, after->end - after->begin);
        at->end = after->end;
        list.erase(after);
    }
    // Once one piece covers the chunk, the chunk is stored as Whole and its piece list is freed.
    if (list.size() == 1 && list.front().begin == 0 && list.front().end == kChunkSize) {
        crcs_[index] = list.front().crc;
        pieces_.erase(chunk);
        state = Whole;
    }
}

std::optional<std::uint32_t> ChunkCrcs::chunkPart(std::int64_t chunk, std::uint32_t begin, std::uint32_t end,
                                                  const Reader* reader) const {
    const auto index = static_cast<std::size_t>(chunk);
    // The order of cases: never written gives nothing; the stored CRC answers only a full-chunk
    // query on a Whole chunk; otherwise pieces are tried, then the reader. A partial query on a
    // Whole chunk, or any query on an Overwritten chunk, can only be answered by reading.
    if (index >= states_.size() || states_[index] == Untouched) return std::nullopt;
    if (states_[index] == Whole && begin == 0 && end == kChunkSize) return crcs_[index];
    if (states_[index] == Pieces) {
        // Adjacent pieces (split at block edges) that tile the part exactly.
        std::optional<std::uint32_t> joined;
        // The scan starts at the piece beginning exactly at begin and extends only through
        // touching pieces. A gap, or a piece that runs past end, leaves reached different from
        // end, and the scan falls through to the reader.
        std::uint32_t reached = 0;
        for (const auto& q : pieces_.at(chunk)) {
            if (!joined && q.begin == begin) joined = q.crc;
            else if (joined && q.begin == reached) joined = Crc32Combine(*joined, q.crc, q.end - q.begin);
            else if (joined) break;
            if (joined) reached = q.end;
            if (joined && reached >= end) break;
        }
        if (joined && reached == end) return joined;
    }
    if (!reader || !*reader) return std::nullopt;
    // end - begin never exceeds kChunkSize, so one chunk-sized buffer holds the part.
    std::uint8_t buf[kChunkSize];
    if (!(*reader)(chunk * kChunkSize + begin, end - begin, buf)) return std::nullopt;
    return Crc32Update(0, buf, end - begin);
}

std::optional<std::uint32_t> ChunkCrcs::crc(std::int64_t offset, std::int64_t len, const Reader* reader) const {
    if (offset < 0 || len < 0) return std::nullopt;
    // The lock is held for the whole walk, reader calls included.
    std::lock_guard g(lock_);
    std::uint32_t result = 0;
    for (std::int64_t at = offset, end = offset + len; at < end;) {
        const std::int64_t chunk = at / kChunkSize;
        const auto begin = static_cast<std::uint32_t>(at % kChunkSize);
        // For offset 5000 and len 3000, the first step is chunk 1 with begin 904 and stop
        // min(4096, 8000 - 4096) = 3904.
        const auto stop = static_cast<std::uint32_t>(std::min<std::int64_t>(kChunkSize, end - chunk * kChunkSize));
        const auto part = chunkPart(chunk, begin, stop, reader);
        if (!part) return std::nullopt;
        // Starting from 0 is sound because combining 0 with a part's CRC yields that CRC; a
        // zero-length range returns 0, the CRC-32 of no bytes.
        result = stop - begin == kChunkSize ? Crc32CombineWith(result, *part, kChunkFactor)
                                            : Crc32Combine(result, *part, stop - begin);
        at += stop - begin;
    }
    return result;
}

std::optional<std::uint32_t> ChunkCrcs::blockCrc(std::int64_t offset, std::int64_t len, std::int64_t blockSize,
                                                 const Reader* reader) const {
    if (len > blockSize) return std::nullopt;
    auto c = crc(offset, len, reader);
    if (!c || len == blockSize) return c;
    const auto pad = static_cast<std::uint64_t>(blockSize - len);
    // For a 6000-byte block holding 5000 bytes, the CRC of 1000 zero bytes is appended.
    return Crc32Combine(*c, Crc32OfZeros(pad), pad);
}

std::size_t ChunkCrcs::memoryBytes() const {
    std::lock_guard g(lock_);
    std::size_t n = sizeof(*this) + crcs_.capacity() * sizeof(std::uint32_t) + states_.capacity();
    // Each map entry is counted as 48 bytes plus its vector's capacity.
    for (const auto& [chunk, list] : pieces_) n += 48 + list.capacity() * sizeof(Piece);
    return n;
}

}  // namespace vexlo
