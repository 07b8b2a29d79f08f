#pragma once
// Sorting the queue by a view column: the columns, their sort keys and the
// header-click rule (which rows are sorted, which direction).
#include <vector>

namespace vexlo {

class Queue;
struct QueueEntry;

enum QueueColumn : int {
    QueueColSubject = 0,
    QueueColSize,
    QueueColParts,
    QueueColAge,
    QueueColGroup,
    QueueColPoster,
    QueueColStatus,
    QueueColDownloadFolder,
    QueueColUnrar,
    QueueColumnCount
};

// True when a sorts before b by the column (ascending); columns without a key
// compare equal.
bool queueRowLess(const QueueEntry& a, const QueueEntry& b, int column);

struct QueueSortState {
    int column = -1;
    bool ascending = true;
};

// A left click on a header: with no selection the collections are sorted (only
// when allowRootnodesSort); with files selected the first file's collection;
// with collections selected the files of each. Returns false when nothing was sorted.
bool sortByHeaderClick(Queue& queue, QueueSortState& state, int column, const std::vector<QueueEntry*>& selection,
                       bool allowRootnodesSort);

}  // namespace vexlo
