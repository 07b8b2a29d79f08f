/*
 * Decides when output must leave the working file for a new one, then makes that move and the
 * later segment placements. byOffset_ indexes the journal's placed segments by their start, so an
 * overlap query takes one map lookup. pack copies the assembled prefix once and records the new
 * descriptor. After that, put reads segments from the working file, writes them into the new one
 * and feeds crcs.
 */
#include "postproc/ArrivalAssembly.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "postproc/ArrivalFiles.h"

namespace vexlo {

namespace {

// Loops until length bytes are read, retrying on EINTR; a zero-byte read before the end counts as
// failure.
bool readAt(int fd, std::string& out, std::int64_t offset, std::size_t length) {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ArrivalAssembly::ArrivalAssembly(int workingFd, const ArrivalJournal& journal, ChunkCrcs* crcs)
    : workingFd_(workingFd), journal_(journal), crcs_(crcs) {
    for (const auto& [segment, placed] : journal.segments)
        if (placed.length > 0) byOffset_[placed.offset] = placed.offset + placed.length;
}

bool ArrivalAssembly::mustPackFor(std::int64_t offset, std::int64_t length) const {
    if (packed() || length <= 0) return false;
    // The last placed segment starting before the write's end must end before its start.
    auto it = byOffset_.lower_bound(offset + length);
    if (it == byOffset_.begin()) return false;
    --it;
    return it->second > offset;
}

bool ArrivalAssembly::mustPackFor(int segment, std::int64_t target) const {
    const auto seg = journal_.segments.find(segment);
    return !packed() && seg != journal_.segments.end() && seg->second.offset != target;
}

bool ArrivalAssembly::pack(int to, std::int64_t prefix) {
    prefix = std::clamp<std::int64_t>(prefix, 0, journal_.size);
    // Copies in 4 MiB steps through the one reused buffer.
    constexpr std::int64_t kStep = 4 << 20;
    for (std::int64_t at = 0; at < prefix;) {
        const auto n = static_cast<std::size_t>(std::min(kStep, prefix - at));
        if (!readAt(workingFd_, buffer_, at, n) || !ArrivalFiles::writeDecoded(to, buffer_, at)) return false;
        at += static_cast<std::int64_t>(n);
    }
    packedFd_ = to;
    return true;
}

bool ArrivalAssembly::put(int segment, std::int64_t target) {
    const auto seg = journal_.segments.find(segment);
    if (seg == journal_.segments.end()) return true;
    // Before packing nothing is written: the result is true only when the segment already lies at
    // target.
    if (!packed()) return seg->second.offset == target;
    if (!readAt(workingFd_, buffer_, seg->second.offset, static_cast<std::size_t>(seg->second.length)) ||
        !ArrivalFiles::writeDecoded(packedFd_, buffer_, target))
        return false;
    if (crcs_) crcs_->add(target, buffer_.data(), buffer_.size());
    return true;
}

}  // namespace vexlo
