#include "search/server/XpatImport.h"

#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbExport.h"
#include "queue/Queue.h"
#include "queue/QueueText.h"
#include "search/server/XpatResults.h"

namespace vexlo {

QueueEntry* xpatAddToQueue(Queue& queue, const TOptions& options, XpatResults& results,
                           const std::vector<XpatRow*>& rows, const XpatQueueRequest& request) {
    ParsedNzb nzb;
    nzb.isNzb = true;
    std::vector<std::pair<QueueEntry*, XpatRow*>> made;
    for (XpatRow* r : rows) {
        auto e = std::make_unique<QueueEntry>();
        e->Level = 1;
        e->Name = r->Subject;
        e->Key = r->Key;
        e->PostDate = r->PostDate;
        e->AgeText = r->AgeText;
        e->Poster = r->Poster;
        e->Group = r->Group;
        e->Status = FileQueued;
        e->OpenWhenDone = request.mode == XpatQueueRequest::Open;
        const auto n = static_cast<std::uint32_t>(r->MessageIds.size());
        e->initSegments(n);
        for (std::uint32_t g = 0; g < n; ++g) {
            e->SegmentSizes[g] = r->SegmentSizes[g];
            if (!r->SegmentStates[g]) continue;
            e->MessageIds.set(g, r->MessageIds[g]);
            e->SegmentStates[g] = SegWaiting;
            ++e->SegmentsPresent;
        }
        e->recountSegments();
        made.emplace_back(e.get(), r);
        nzb.files.push_back(ParsedNzbFile{std::move(e), r->TotalSize});
    }
    QueueEntry* collection = buildSearchCollection(queue, options, nzb, request);
    for (auto& [file, row] : made)
        if (file->Parent) results.linkFile(file, *row);
    return collection;
}

bool xpatExportNzb(const std::vector<XpatRow*>& rows, const std::filesystem::path& path, std::string_view versionText) {
    NzbExport doc(versionText);
    for (XpatRow* r : rows) {
        NzbExportFile f;
        f.poster = r->Poster;
        f.group = r->Group;
        f.name = r->Subject;
        f.postDate = r->PostDate;
        f.segmentTotal = static_cast<int>(r->MessageIds.size());
        for (std::size_t g = 0; g < r->MessageIds.size(); ++g) {
            if (r->MessageIds[g].empty()) continue;
            r->MessageIds[g] = std::string(stripIdBrackets(r->MessageIds[g]));
            f.segments.push_back({static_cast<int>(g + 1), r->SegmentSizes[g], r->MessageIds[g]});
        }
        doc.addFile(f);
    }
    return doc.save(path);
}

}  // namespace vexlo
