#pragma once
// Finishing a file decoded on arrival without touching what its journal holds.
// While every part lands where the workers left it, the part files go into the
// working file beside the placed segments (never over one) and the working file
// is the output as it is. Once a part would land over a placed segment, a placed
// segment must move, or the file ends short of its size, the output goes into a
// new file instead: the bytes assembled so far are copied there and from then on
// the working file is only read. So part.journal describes part.decoded until
// the finished file has its name, whatever instant a crash hits.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "codec/ChunkCrcs.h"
#include "postproc/ArrivalJournal.h"

namespace vexlo {

class ArrivalAssembly {
public:
    // workingFd: the working file; crcs, when given, learns every byte put into a new file.
    ArrivalAssembly(int workingFd, const ArrivalJournal& journal, ChunkCrcs* crcs);

    // True when the output must go into a new file before [offset, offset + length) is written.
    bool mustPackFor(std::int64_t offset, std::int64_t length) const;
    // The same before placed segment `segment` goes to target.
    bool mustPackFor(int segment, std::int64_t target) const;
    // The same for a finished file of finalSize bytes.
    bool mustPackAt(std::int64_t finalSize) const { return !packed() && finalSize != journal_.size; }

    // Switches to the new file `to` (the caller's to close), first copying [0, prefix)
    // of the working file into it. False on an I/O error.
    bool pack(int to, std::int64_t prefix);
    bool packed() const { return packedFd_ >= 0; }
    // Where the output goes: the new file once packed, else the working file.
    int fd() const { return packed() ? packedFd_ : workingFd_; }

    // Puts placed segment `segment` at target (nothing to do while it lies there and
    // nothing is packed). False on an I/O error.
    bool put(int segment, std::int64_t target);

private:
    int workingFd_;
    const ArrivalJournal& journal_;
    ChunkCrcs* crcs_;
    int packedFd_ = -1;
    std::map<std::int64_t, std::int64_t> byOffset_;  // the placed segments: offset -> end
    std::string buffer_;
};

}  // namespace vexlo
