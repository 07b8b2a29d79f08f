/*
 * Keeps a queue record's derived fields in step with its data. The five segment lists are sized
 * and reset together, the waiting counters are recomputed from the states, and the progress and
 * text columns are rebuilt from the byte counts.
 */
#include "queue/QueueEntry.h"

#include <cmath>

#include "queue/QueueText.h"

namespace vexlo {

void QueueEntry::initSegments(std::uint32_t n) {
    MessageIds.resize(n);
    SegmentStates.assign(n, SegMissing);
    SegmentSizes.assign(n, 1);
    SegmentRetries.clear();
    SegmentFailTimes.clear();
    SegmentsPresent = 0;
    WaitingSegments = 0;
    FirstWaiting = n;
}

void QueueEntry::recountSegments() {
    WaitingSegments = 0;
    FirstWaiting = segmentCount();
    // Walks downward so the last waiting index seen is the lowest. States 0,1,1 give
    // WaitingSegments 2 and FirstWaiting 1; with no waiting segment, FirstWaiting stays at N.
    for (std::uint32_t i = segmentCount(); i-- > 0;) {
        if (SegmentStates[i] == SegWaiting) {
            ++WaitingSegments;
            FirstWaiting = i;
        }
    }
}

void QueueEntry::updatePartsText() { PartsText = std::to_string(SegmentsPresent) + "/" + std::to_string(segmentCount()); }

void QueueEntry::updateFileProgress() {
    // DoneBytes 150 of FileBytes 400 gives 37.5, which rounds to 38.
    Progress = FileBytes > 0 ? static_cast<std::int32_t>(std::lround(static_cast<double>(DoneBytes) / static_cast<double>(FileBytes) * 100.0)) : 0;
}

void QueueEntry::updateCollectionProgress() {
    // RemainingBytes 250 of TotalBytes 1000 gives 75.
    Progress = TotalBytes != 0
                   ? static_cast<std::int32_t>(std::lround((1.0 - static_cast<double>(RemainingBytes) / static_cast<double>(TotalBytes)) * 100.0))
                   : 0;
}

void QueueEntry::updateSizeText() { SizeText = FormatSize(isCollection() ? RemainingBytes : FileBytes, 0); }

std::size_t QueueEntry::memoryBytes() const {
    // A string's buffer and its terminator are counted only when its capacity exceeds 15; shorter
    // strings are taken as held inside the object.
    auto s = [](const std::string& x) { return x.capacity() > 15 ? x.capacity() + 1 : 0; };
    return sizeof(QueueEntry) + s(Name) + s(SizeText) + s(PartsText) + s(AgeText) + s(Group) + s(Poster) + s(DownloadFolder) + s(Id) +
           s(UnrarPassword) + s(UnrarFolder) + s(TempFolder) + MessageIds.memoryBytes() + SegmentStates.capacity() +
           SegmentSizes.capacity() * sizeof(std::uint32_t) + SegmentRetries.stored() * 8 + SegmentFailTimes.stored() * 16 +
           Children.capacity() * sizeof(void*);
}

}  // namespace vexlo
