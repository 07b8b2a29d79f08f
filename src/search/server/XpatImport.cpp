/*
 * Turns selected XPAT rows into queue entries or into an NZB file. xpatAddToQueue builds one file
 * entry per row from the row's found parts and hands them as one parsed NZB to
 * buildSearchCollection. It then links each placed file back to its row, so the row shows queue
 * progress. xpatExportNzb writes each row's parts with segment numbers counted from 1.
 */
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
        // Segments span the announced PartTotal. Only parts actually found are marked waiting and
        // counted, and a part index at or past PartTotal is skipped.
        e->initSegments(r->PartTotal);
        for (const auto& [g, part] : r->Parts) {
            if (g >= r->PartTotal) continue;
            e->SegmentSizes[g] = part.Size;
            e->MessageIds.set(g, part.MessageId);
            e->SegmentStates[g] = SegWaiting;
            ++e->SegmentsPresent;
        }
        e->recountSegments();
        made.emplace_back(e.get(), r);
        nzb.files.push_back(ParsedNzbFile{std::move(e), r->TotalSize});
    }
    // "Open" takes every file as it is: no pausing or moving by name.
    XpatQueueRequest build = request;
    if (request.mode == XpatQueueRequest::Open) build.classify = false;
    QueueEntry* collection = buildSearchCollection(queue, options, nzb, build);
    // Only files the builder placed under a collection have Parent set; the others get no link to
    // their row.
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
        f.segmentTotal = static_cast<int>(r->PartTotal);
        for (auto& [g, part] : r->Parts) {
            // Parts without a message ID are left out. The stripped ID is written back into the
            // row's part, and part index 0 becomes segment 1.
            if (part.MessageId.empty()) continue;
            part.MessageId = std::string(stripIdBrackets(part.MessageId));
            f.segments.push_back({static_cast<int>(g + 1), part.Size, part.MessageId});
        }
        doc.addFile(f);
    }
    return doc.save(path);
}

}  // namespace vexlo
