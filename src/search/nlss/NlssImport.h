#pragma once
// Fetched NL SS results as queue entries (through the NZB import's collection
// builder) or as an NZB document.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchQueueRequest.h"

namespace vexlo {

class Queue;
struct QueueEntry;
struct TOptions;
struct NlssRow;

using NlssQueueRequest = SearchQueueRequest;

// One collection with a file entry per row, in the given order; rows link to
// their entries. Returns the collection (after a merge: the one merged into).
QueueEntry* nlssAddToQueue(Queue& queue, const TOptions& options, const std::vector<NlssRow*>& rows,
                           const NlssQueueRequest& request);

// Writes the rows as an NZB document, atomically; false when nothing was written.
bool nlssExportNzb(const std::vector<NlssRow*>& rows, const std::filesystem::path& path, std::string_view versionText);

// Where "Add to queue" exports without asking: NZBDir + cleaned name + ".nzb"
// (unless the name already ends so).
std::filesystem::path nlssAutoExportPath(const TOptions& options, std::string_view cleanedName);

}  // namespace vexlo
