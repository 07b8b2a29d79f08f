/*
 * Turns fetched NL SS rows either into queue file entries, which the search collection builder
 * gathers into one collection, or into files of an NZB export. In both cases, parts whose message
 * id is empty are left out.
 */
#include "search/nlss/NlssImport.h"

#include <algorithm>

#include "base/Strings.h"
#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"
#include "queue/NzbExport.h"
#include "queue/Queue.h"
#include "search/nlss/NlssRow.h"

namespace vexlo {

QueueEntry* nlssAddToQueue(Queue& queue, const TOptions& options, const std::vector<NlssRow*>& rows,
                           const NlssQueueRequest& request) {
    ParsedNzb nzb;
    nzb.isNzb = true;
    for (const NlssRow* r : rows) {
        // Each row becomes one level-1 file entry keyed by its history key, so it can match the
        // download history and the NL SS index.
        auto e = std::make_unique<QueueEntry>();
        e->Level = 1;
        e->Name = r->subject;
        e->Key = r->historyKey;
        e->PostDate = r->date;
        e->Poster = r->poster;
        e->Group = r->group;
        e->Status = FileQueued;
        e->OpenWhenDone = request.mode == NlssQueueRequest::Open;
        const auto n = static_cast<std::uint32_t>(r->messageIds.size());
        // Segments follow the length of the message-id list. A part without an id gets no id, is
        // not counted as present and adds no bytes.
        e->initSegments(n);
        std::int64_t bytes = 0;
        for (std::uint32_t g = 0; g < n; ++g) {
            if (r->messageIds[g].empty()) continue;
            e->MessageIds.set(g, r->messageIds[g]);
            e->SegmentStates[g] = SegWaiting;
            const std::uint32_t size = g < r->partSizes.size() ? r->partSizes[g] : 0;
            // A part of unknown size is stored as 1 byte, so no segment has size 0, while the
            // file's byte total adds the real 0.
            e->SegmentSizes[g] = std::max<std::uint32_t>(size, 1);
            bytes += size;
            ++e->SegmentsPresent;
        }
        e->recountSegments();
        nzb.files.push_back(ParsedNzbFile{std::move(e), bytes});
    }
    // The merge flag is set on a copy, so the caller's request stays unchanged.
    NlssQueueRequest build = request;
    build.mergeByOpenMark = true;
    return buildSearchCollection(queue, options, nzb, build);
}

bool nlssExportNzb(const std::vector<NlssRow*>& rows, const std::filesystem::path& path, std::string_view versionText) {
    NzbExport doc(versionText);
    for (const NlssRow* r : rows) {
        NzbExportFile f;
        f.poster = r->poster;
        f.group = r->group;
        f.name = r->subject;
        f.postDate = r->date;
        f.segmentTotal = r->totalParts;
        for (std::size_t g = 0; g < r->messageIds.size(); ++g) {
            if (r->messageIds[g].empty()) continue;
            const std::uint32_t size = g < r->partSizes.size() ? r->partSizes[g] : 0;
            // NZB segment numbers are 1-based part positions, so parts without ids leave gaps: ids
            // at positions 0 and 2 become segments 1 and 3.
            f.segments.push_back({static_cast<int>(g + 1), size, std::string(stripIdBrackets(r->messageIds[g]))});
        }
        doc.addFile(f);
    }
    return doc.save(path);
}

std::filesystem::path nlssAutoExportPath(const TOptions& options, std::string_view cleanedName) {
    std::string file(cleanedName);
    // The suffix test ignores case, so "Show.NZB" stays as it is and "Show" becomes "Show.nzb".
    if (!endsWithNoCase(file, ".nzb")) file += ".nzb";
    return std::filesystem::path(options.NZBDir) / file;
}

}  // namespace vexlo
