/*
 * Builds queue entries directly, without an NZB, keeping the byte totals of the file, its
 * collection and the queue in step as an import would. The vector form of addFile does the work;
 * the count form only makes the ids.
 */
#include <cstdio>

#include "QueueBuilder.h"
#include "queue/MakeKey.h"

namespace vexlo::test {

QueueEntry* addCollection(Queue& q, const std::string& name, const std::string& downloadFolder) {
    auto c = std::make_unique<QueueEntry>();
    c->Name = name;
    c->DownloadFolder = downloadFolder;
    c->Status = CollectionActive;
    return q.insertCollection(std::move(c));
}

QueueEntry* addFile(Queue& q, QueueEntry* collection, const std::string& name, const std::vector<std::string>& ids,
                    std::uint32_t segmentSize, const std::string& group) {
    // Shared by all calls, so each file gets a distinct 32-digit hex id; the third file gets
    // 00000000000000000000000000000003.
    static unsigned serial = 0;
    auto f = std::make_unique<QueueEntry>();
    f->Name = name;
    f->Group = group;
    f->Status = FileQueued;
    f->initSegments(static_cast<std::uint32_t>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        f->SegmentSizes[i] = segmentSize;
        // An empty id keeps its size slot but adds nothing to FileBytes or SegmentsPresent, which
        // leaves the file Incomplete.
        if (ids[i].empty()) continue;
        f->MessageIds.set(i, ids[i]);
        f->SegmentStates[i] = SegWaiting;
        f->FileBytes += segmentSize;
        ++f->SegmentsPresent;
    }
    f->Incomplete = static_cast<std::uint32_t>(f->SegmentsPresent) < f->segmentCount();
    f->recountSegments();
    f->updatePartsText();
    f->Key = fileKey(name, f->segmentCount());
    QueueEntry* raw = q.insertFile(collection, std::move(f));
    raw->updateSizeText();
    q.Queuelist.addEntry(raw->Key, raw);
    char id[40];
    std::snprintf(id, sizeof id, "%032x", ++serial);
    q.setId(raw, id);
    // Only listed segments add bytes: three ids of size 1000 with one empty add 2000 to collection
    // and queue.
    collection->TotalBytes += raw->FileBytes;
    collection->RemainingBytes += raw->FileBytes;
    q.QueueRemainingBytes += raw->FileBytes;
    collection->updateCollectionProgress();
    RefreshCollection(*collection);
    return raw;
}

QueueEntry* addFile(Queue& q, QueueEntry* collection, const std::string& name, int n, std::uint32_t segmentSize) {
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(n));
    // Ids count from 1, so n = 2 for name f gives f.1@test and f.2@test.
    for (int i = 1; i <= n; ++i) ids.push_back(name + "." + std::to_string(i) + "@test");
    return addFile(q, collection, name, ids, segmentSize);
}

}  // namespace vexlo::test
