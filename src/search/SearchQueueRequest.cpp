/*
 * Turns a search-list "add to queue" request into an ImportRequest and builds the collection with
 * NzbCollectionBuilder, as an NZB import would.
 */
#include "search/SearchQueueRequest.h"

#include "config/Options.h"
#include "queue/NzbCollectionBuilder.h"

namespace vexlo {

QueueEntry* buildSearchCollection(Queue& queue, const TOptions& options, ParsedNzb& nzb, const SearchQueueRequest& request) {
    // The options are copied so that forcing MergeNZB for Open mode affects only this build.
    TOptions opts = options;
    if (request.mode == SearchQueueRequest::Open) opts.MergeNZB = true;
    ImportRequest ir;
    ir.name = request.name;
    ir.path = request.name;
    // Normal mode leaves ir.mode at its default.
    if (request.mode == SearchQueueRequest::Paused) ir.mode = "p";
    else if (request.mode == SearchQueueRequest::Open) ir.mode = "f";
    ir.downloadFolder = request.downloadFolder;
    ir.unrarFolder = request.unrarFolder;
    ir.classify = request.classify;
    ir.mergeByOpenMark = request.mergeByOpenMark;
    return NzbCollectionBuilder(queue, opts).build(ir, nzb).collection;
}

}  // namespace vexlo
