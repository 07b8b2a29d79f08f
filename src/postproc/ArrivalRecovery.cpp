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
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::int64_t n = 0;
        if (startsWith(name, "part.") && parseInt64(std::string_view(name).substr(5), n)) parts.insert(n);
    }
    return parts;
}

// The journalled segments whose working file is still there with its size.
ArrivalJournal journalled(const std::filesystem::path& folder) {
    ArrivalJournal j;
    loadWorkingJournal(folder, j);
    return j;
}

}  // namespace

int requeueUnjournalledSegments(Queue& queue, const std::string& tempDir) {
    int requeued = 0;
    for (const auto& c : queue.collections()) {
        for (const auto& f : c->Children) {
            // A file being decoded has every segment dealt with: its missing parts show as such.
            if (f->Decoding || f->Id.empty()) continue;
            bool fetched = false;
            for (std::uint8_t s : f->SegmentStates) fetched = fetched || s == SegFetched;
            if (!fetched) continue;
            const std::filesystem::path folder =
                std::filesystem::path(f->TempFolder.empty() ? tempDir : f->TempFolder) / f->Id;
            const std::set<std::int64_t> parts = partFiles(folder);
            const ArrivalJournal j = journalled(folder);
            for (std::uint32_t g = 0; g < f->segmentCount(); ++g) {
                const int segment = static_cast<int>(g) + 1;
                if (f->SegmentStates[g] != SegFetched || parts.count(segment) || j.segments.count(segment)) continue;
                queue.segmentLost(f.get(), g);
                ++requeued;
            }
        }
    }
    return requeued;
}

}  // namespace vexlo
