#pragma once
// "Export to NZB" of the download queue: which files a selection writes, the
// proposed file name, and the document for them.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "queue/NzbExport.h"

namespace vexlo {

struct QueueEntry;

// The files a selection of rows (top to bottom) writes: a collection gives all its
// files, paused ones included; a file gives itself unless its collection is selected.
std::vector<QueueEntry*> nzbExportFiles(const std::vector<QueueEntry*>& selection);

// The Name of the first selected collection, or of the first selected file's collection.
std::string nzbExportProposedName(const std::vector<QueueEntry*>& selection);

// One file entry as an export record. A message-id enclosed in "<" and ">" loses
// them in the entry too, so the queue keeps the bare id.
NzbExportFile nzbExportRecord(QueueEntry& file);

// Writes the selection to path atomically; false when nothing was written.
bool exportQueueSelectionToNzb(const std::vector<QueueEntry*>& selection, const std::filesystem::path& path,
                               std::string_view versionText);

}  // namespace vexlo
