/*
 * Turns a queue selection into NZB export records and one document. nzbExportFiles decides which
 * file entries are written. nzbExportRecord copies each entry and strips id brackets in the queue
 * entry as well. exportQueueSelectionToNzb feeds the records in that order to an NzbExport and
 * saves it.
 */
#include "queue/NzbExportSelection.h"

#include <unordered_set>

#include "queue/QueueEntry.h"

namespace vexlo {

std::vector<QueueEntry*> nzbExportFiles(const std::vector<QueueEntry*>& selection) {
    std::vector<QueueEntry*> files;
    // A first pass collects the selected collections, so a file is skipped whether its collection
    // row comes before or after it; selection [F of C, C] writes C's files once.
    std::unordered_set<const QueueEntry*> collections;
    for (const QueueEntry* e : selection)
        if (e->isCollection()) collections.insert(e);
    for (QueueEntry* e : selection) {
        if (e->isCollection()) {
            for (const auto& f : e->Children) files.push_back(f.get());
        } else if (!collections.count(e->Parent)) {
            files.push_back(e);
        }
    }
    return files;
}

std::string nzbExportProposedName(const std::vector<QueueEntry*>& selection) {
    if (selection.empty()) return {};
    const QueueEntry* first = selection.front();
    // A selected file that has no collection gives an empty name.
    return first->isCollection() ? first->Name : (first->Parent ? first->Parent->Name : std::string());
}

NzbExportFile nzbExportRecord(QueueEntry& file) {
    NzbExportFile r;
    r.poster = file.Poster;
    r.group = file.Group;
    r.name = file.Name;
    r.postDate = file.PostDate;
    // The total counts every slot, skipped ones too, so N stays the full segment count even when
    // missing segments are left out below.
    r.segmentTotal = static_cast<int>(file.segmentCount());
    for (std::uint32_t i = 0; i < file.segmentCount(); ++i) {
        // A segment that failed for good keeps its id in the queue but is not part of the post any more.
        if (file.MessageIds.isEmpty(i) || file.SegmentStates[i] == SegMissing) continue;
        const std::string_view id = file.MessageIds[i];
        std::string bare(stripIdBrackets(id));
        // Copied first: set() appends to the arena that `id` points into.
        if (bare.size() != id.size()) file.MessageIds.set(i, bare);
        r.segments.push_back({static_cast<int>(i + 1), file.SegmentSizes[i], std::move(bare)});
    }
    return r;
}

bool exportQueueSelectionToNzb(const std::vector<QueueEntry*>& selection, const std::filesystem::path& path,
                               std::string_view versionText) {
    NzbExport doc(versionText);
    for (QueueEntry* f : nzbExportFiles(selection)) doc.addFile(nzbExportRecord(*f));
    return doc.save(path);
}

}  // namespace vexlo
