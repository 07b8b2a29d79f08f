#pragma once
// XPAT result rows as queue entries (through the NZB import's collection
// builder) or as an NZB document.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchQueueRequest.h"

namespace vexlo {

class Queue;
class XpatResults;
struct QueueEntry;
struct TOptions;
struct XpatRow;

using XpatQueueRequest = SearchQueueRequest;

// One collection with a file entry per row, in the given order; the rows are linked
// to their new entries. Returns the collection (after a merge: the one merged into).
QueueEntry* xpatAddToQueue(Queue& queue, const TOptions& options, XpatResults& results,
                           const std::vector<XpatRow*>& rows, const XpatQueueRequest& request);

// Writes the rows as an NZB document, atomically; false when nothing was written.
bool xpatExportNzb(const std::vector<XpatRow*>& rows, const std::filesystem::path& path, std::string_view versionText);

}  // namespace vexlo
