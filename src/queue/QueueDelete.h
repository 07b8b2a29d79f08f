#pragma once
// Deleting selected queue rows with their accounting: the indexes, the search
// result rows of their keys, the byte totals, the temp folders, emptied
// collections and the play mark, and the row to select afterwards.
#include <filesystem>
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

struct DeleteOutcome {
    // The row to select now (nullptr: none).
    QueueEntry* select = nullptr;
    // A collection marked for play went away: the caller stops the play thread
    // and clears its play state.
    bool playCollectionDeleted = false;
};

// Deletes the selection (one level). focused is the view's current row; tempDir
// is where files without a TempFolder of their own keep their part files.
DeleteOutcome deleteSelection(Queue& queue, const std::vector<QueueEntry*>& selection, const QueueEntry* focused,
                              const std::filesystem::path& tempDir);

}  // namespace vexlo
