/*
 * Stores one temp folder's arrival journal as a versioned binary record: the size, the two names,
 * a segment count, then number, offset and length for each segment in ascending number order.
 * Saving goes through an AtomicFileWriter and counts only once commit succeeds. Loading first
 * empties the journal, then rejects a wrong version, a negative count or any segment that does not
 * fit inside the stated size.
 */
#include "postproc/ArrivalJournal.h"

#include "base/BinaryFile.h"

namespace vexlo {

namespace {
// A journal whose header carries any other version byte is refused by loadArrivalJournal.
constexpr std::uint8_t kVersion = 1;
}

bool saveArrivalJournal(const std::filesystem::path& folder, const ArrivalJournal& journal) {
    AtomicFileWriter w;
    if (!w.open(folder / kJournalFileName)) return false;
    w.versionHeader(kVersion);
    w.i64(journal.size);
    w.str(journal.detectedName);
    w.str(journal.headerName);
    w.i32(static_cast<std::int32_t>(journal.segments.size()));
    for (const auto& [segment, placed] : journal.segments) {
        w.i32(segment);
        w.i64(placed.offset);
        w.i64(placed.length);
    }
    return w.commit();
}

bool loadArrivalJournal(const std::filesystem::path& folder, ArrivalJournal& journal) {
    journal = ArrivalJournal{};
    BinaryReader r;
    if (!r.open(folder / kJournalFileName)) return false;
    try {
        if (r.readVersionHeader() != kVersion) return false;
        journal.size = r.i64();
        journal.detectedName = r.str();
        journal.headerName = r.str();
        const std::int32_t count = r.i32();
        if (count < 0) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            const int segment = r.i32();
            PlacedSegment p;
            p.offset = r.i64();
            p.length = r.i64();
            // Written as "length > size - offset": the sum of two read numbers may overflow.
            if (segment < 1 || p.offset < 0 || p.length < 0 || p.offset > journal.size || p.length > journal.size - p.offset)
                return false;
            // A segment number read twice keeps the later offset and length, since the map entry
            // is overwritten.
            journal.segments[segment] = p;
        }
    } catch (const BinaryFormatError&) {
        journal = ArrivalJournal{};
        return false;
    }
    return true;
}

}  // namespace vexlo
