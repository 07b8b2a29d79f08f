/*
 * After a start, walks every file of every queued collection and sets back to waiting each fetched
 * segment that has neither a part file nor a journal entry in the file's temp folder, returning
 * how many it reset. A file already marked as decoding is skipped unless its journal file exists
 * but does not load as a journal of its working file. In that case its unaccounted segments are
 * requeued and the file loses its decoding mark.
 */
#include "postproc/ArrivalRecovery.h"

#include <filesystem>
#include <set>

#include "base/Strings.h"
#include "postproc/ArrivalJournal.h"
#include "queue/Queue.h"

namespace vexlo {

namespace {

// The numbers of the part files in a temp folder.
std::set<std::int64_t> partFiles(const std::filesystem::path& folder) {
    std::set<std::int64_t> parts;
    std::error_code ec;
    // A folder that is missing or unreadable ends the loop through ec and yields an empty set, so
    // every fetched segment of that file counts as lost.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::int64_t n = 0;
        // Only names whose rest after "part." parses as a number are taken: "part.12" adds 12.
        if (startsWith(name, "part.") && parseInt64(std::string_view(name).substr(5), n)) parts.insert(n);
    }
    return parts;
}

}  // namespace

int requeueUnjournalledSegments(Queue& queue, const std::string& tempDir) {
    int requeued = 0;
    std::error_code ec;
    for (const auto& c : queue.collections()) {
        for (const auto& f : c->Children) {
            if (f->Id.empty()) continue;
            bool fetched = false;
            // A file without a single fetched segment has nothing on disk to check.
            for (std::uint8_t s : f->SegmentStates) fetched = fetched || s == SegFetched;
            if (!fetched) continue;
            const std::filesystem::path folder =
                std::filesystem::path(f->TempFolder.empty() ? tempDir : f->TempFolder) / f->Id;
            // A file being decoded has every segment dealt with (its missing parts show as
            // such), unless its journal is there but does not describe its working file.
            ArrivalJournal j;
            // For a decoding file, carrying on past this point means its journal file exists but
            // loadWorkingJournal rejected it, so j is the empty journal.
            if (f->Decoding && (!std::filesystem::exists(folder / kJournalFileName, ec) || loadWorkingJournal(folder, j)))
                continue;
            // A file still downloading counts its journal's segments as done too; when no journal
            // loads, only its part files count.
            if (!f->Decoding) loadWorkingJournal(folder, j);
            const std::set<std::int64_t> parts = partFiles(folder);
            int lost = 0;
            for (std::uint32_t g = 0; g < f->segmentCount(); ++g) {
                // States are indexed from 0 and part files from 1: g = 0 is part.1 and journal
                // segment 1.
                const int segment = static_cast<int>(g) + 1;
                if (f->SegmentStates[g] != SegFetched || parts.count(segment) || j.segments.count(segment)) continue;
                queue.segmentLost(f.get(), g);
                ++lost;
            }
            if (lost && f->Decoding) queue.unmarkDecoding(f.get());
            requeued += lost;
        }
    }
    return requeued;
}

}  // namespace vexlo
