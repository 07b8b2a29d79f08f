#include "postproc/ArrivalJournal.h"

#include <sys/stat.h>

#include "base/BinaryFile.h"

namespace vexlo {

namespace {

constexpr std::uint8_t kVersion = 1;

bool damaged(ArrivalJournal& journal) {
    journal = ArrivalJournal{};
    return false;
}

}  // namespace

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
        if (journal.size <= 0 || count < 0) return damaged(journal);
        std::int64_t end = 0;  // of the segment before
        int last = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const int segment = r.i32();
            PlacedSegment p;
            p.offset = r.i64();
            p.length = r.i64();
            // In segment order, inside the file, none over another (no sum that can overflow).
            if (segment <= last || p.offset < end || p.offset > journal.size || p.length < 0 ||
                p.length > journal.size - p.offset)
                return damaged(journal);
            journal.segments.emplace_hint(journal.segments.end(), segment, p);
            last = segment;
            end = p.offset + p.length;
        }
    } catch (const BinaryFormatError&) {
        return damaged(journal);
    }
    return true;
}

bool loadWorkingJournal(const std::filesystem::path& folder, ArrivalJournal& journal) {
    struct stat st {};
    if (loadArrivalJournal(folder, journal) && ::stat((folder / kWorkingFileName).c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == journal.size)
        return true;
    journal = ArrivalJournal{};
    return false;
}

}  // namespace vexlo
