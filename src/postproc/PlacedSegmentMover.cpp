/*
 * Moves segments already written at their arrival offsets to the offsets where the decoder joins
 * them. Writes go through ArrivalFiles::writeDecoded and are fed to crcs. put reads a segment from
 * its placed offset, or takes its bytes from kept_ when an earlier protect saved them. Before
 * writing, put calls protect so that any later placed segment under the write range is read into
 * kept_ first. A segment is therefore read from disk only while its place is still untouched.
 */
#include "postproc/PlacedSegmentMover.h"

#include <unistd.h>

#include <cerrno>

#include "postproc/ArrivalFiles.h"

namespace vexlo {

namespace {

// Loops over short reads and retries on EINTR. A read error or end of file (n == 0) before length
// bytes gives false.
bool readAt(int fd, std::string& out, std::int64_t offset, std::int64_t length) {
    out.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool PlacedSegmentMover::protect(int part, std::int64_t offset, std::int64_t length) {
    // Placed segments lie in segment order, so only those after `part` up to the write's end matter.
    for (auto it = segments_.upper_bound(part); it != segments_.end() && it->second.offset < offset + length; ++it) {
        // A segment already kept is not read again, since its place may already hold other bytes.
        if (it->second.offset + it->second.length <= offset || kept_.count(it->first)) continue;
        if (!readAt(fd_, kept_[it->first], it->second.offset, it->second.length)) return false;
    }
    return true;
}

bool PlacedSegmentMover::put(int part, std::int64_t target) {
    const auto seg = segments_.find(part);
    // A part with no placed segment has nothing to move.
    if (seg == segments_.end()) return true;
    auto kept = kept_.find(part);
    if (kept == kept_.end()) {
        if (seg->second.offset == target) return true;
        // buffer_ is reused across calls so each move does not allocate anew.
        if (!readAt(fd_, buffer_, seg->second.offset, seg->second.length)) return false;
        if (!protect(part, target, seg->second.length)) return false;
        return write(buffer_, target);
    }
    // The saved bytes are taken out and the entry erased before protect and write run.
    const std::string bytes = std::move(kept->second);
    kept_.erase(kept);
    return protect(part, target, seg->second.length) && write(bytes, target);
}

bool PlacedSegmentMover::write(const std::string& bytes, std::int64_t target) {
    if (!ArrivalFiles::writeDecoded(fd_, bytes, target)) return false;
    if (crcs_) crcs_->add(target, bytes.data(), bytes.size());
    return true;
}

}  // namespace vexlo
