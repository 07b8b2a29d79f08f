#pragma once
// Builds a queue collection from a read NZB document (main thread): pause and
// move-ahead rules, history check, duplicate keys, accounting, sorting, merging.
#include <cstddef>

#include "config/Options.h"
#include "queue/ImportRequest.h"
#include "queue/NzbReader.h"
#include "queue/Queue.h"

namespace vexlo {

struct BuildResult {
    QueueEntry* collection = nullptr;  // the collection holding the files (after a merge: the target)
    std::size_t files = 0;             // file elements read, duplicates included
};

class NzbCollectionBuilder {
public:
    NzbCollectionBuilder(Queue& queue, const TOptions& options) : queue_(queue), options_(options) {}

    // Links the parsed files into the queue and logs the outcome with the " [NZB] " tag.
    BuildResult build(const ImportRequest& request, ParsedNzb& nzb);

private:
    QueueEntry* makeCollection(const ImportRequest& request);
    Queue& queue_;
    const TOptions& options_;
};

}  // namespace vexlo
