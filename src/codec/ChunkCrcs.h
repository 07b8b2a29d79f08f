#pragma once
// ChunkCrcs: the CRC-32 of a file's bytes per 4 KiB chunk of file offsets, fed with
// the data as it is written (in any order, from several threads), so the CRC of a
// range, such as a PAR2 block, can be had later without reading the file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vexlo {

class ChunkCrcs {
public:
    static constexpr std::uint32_t kChunkSize = 4096;
    // Bytes past this offset (a part placed at a wild offset) are not kept: unknown.
    static constexpr std::int64_t kMaxOffset = std::int64_t{1} << 36;

    // Reads [offset, offset + len) of the file into out; false when it cannot.
    using Reader = std::function<bool(std::int64_t offset, std::size_t len, std::uint8_t* out)>;

    // expectedSize only reserves room; the file may end up longer or shorter. A block
    // size, when known ahead (the PAR2 set's), keeps the CRCs on both sides of every
    // block edge inside a chunk, so its blocks are answered with no read at all (for
    // blocks larger than a chunk: at most one edge per chunk).
    explicit ChunkCrcs(std::int64_t expectedSize = 0, std::int64_t blockSize = 0);

    // The bytes written at offset. Any thread. Bytes written again over bytes seen
    // before replace them, as in the file: a chunk written whole takes the new CRC,
    // a chunk overwritten in part is no longer known and left to the reader.
    void add(std::int64_t offset, const void* data, std::size_t len);

    // The CRC-32 of [offset, offset + len). Chunks never written give no answer. A
    // range edge inside a chunk known only as a whole (or a chunk overwritten in part)
    // is answered by reading that part of the chunk through reader, or not at all.
    std::optional<std::uint32_t> crc(std::int64_t offset, std::int64_t len, const Reader* reader = nullptr) const;

    // The CRC-32 of a block of blockSize bytes holding [offset, offset + len) followed by zeros.
    std::optional<std::uint32_t> blockCrc(std::int64_t offset, std::int64_t len, std::int64_t blockSize,
                                          const Reader* reader = nullptr) const;

    // Bytes this object holds, for the callers that keep several.
    std::size_t memoryBytes() const;

private:
    enum State : std::uint8_t { Untouched = 0, Whole = 1, Pieces = 2, Overwritten = 3 };
    // A written stretch of one chunk, offsets within the chunk.
    struct Piece {
        std::uint16_t begin;
        std::uint16_t end;  // up to kChunkSize
        std::uint32_t crc;
    };
    struct Update {
        std::int64_t chunk;
        Piece piece;
    };

    void apply(const Update& u);
    void addPiece(std::int64_t chunk, const Piece& p);
    std::optional<std::uint32_t> chunkPart(std::int64_t chunk, std::uint32_t begin, std::uint32_t end,
                                           const Reader* reader) const;

    bool isCut(std::int64_t offset) const { return cut_ > 0 && offset % cut_ == 0; }

    std::int64_t cut_ = 0;  // block size whose edges are kept, 0 for none
    mutable std::mutex lock_;
    std::vector<std::uint32_t> crcs_;  // per chunk, the CRC of the whole chunk when Whole
    std::vector<std::uint8_t> states_;
    // Chunks in Pieces: sorted, adjacent ones joined except at a kept block edge.
    std::unordered_map<std::int64_t, std::vector<Piece>> pieces_;
};

}  // namespace vexlo
