#pragma once
// Segments decoded on arrival lie in the working file at their header offsets.
// When the decoder joins parts at another position (packed, or after a part file
// that landed elsewhere) this moves them there, and first keeps in memory any
// later placed segment that a write is about to overwrite.
#include <cstdint>
#include <map>
#include <string>

#include "codec/ChunkCrcs.h"
#include "postproc/ArrivalJournal.h"

namespace vexlo {

class PlacedSegmentMover {
public:
    // crcs, when given, learns every byte the mover writes.
    PlacedSegmentMover(int fd, const std::map<int, PlacedSegment>& segments, ChunkCrcs* crcs = nullptr)
        : fd_(fd), segments_(segments), crcs_(crcs) {}

    // Before part `part` writes [offset, offset + length): keeps the later placed
    // segments lying there. False on a read error.
    bool protect(int part, std::int64_t offset, std::int64_t length);
    // Puts placed segment `part` at target (nothing to do when it lies there). False on an I/O error.
    bool put(int part, std::int64_t target);

private:
    bool write(const std::string& bytes, std::int64_t target);

    int fd_;
    const std::map<int, PlacedSegment>& segments_;
    ChunkCrcs* crcs_;
    std::map<int, std::string> kept_;
    std::string buffer_;
};

}  // namespace vexlo
