/*
 * Sorts the queue by a view column when a header is clicked. queueRowLess gives the ascending key
 * for each column. sortByHeaderClick picks the rows from the selection, updates the remembered
 * column and direction, and reorders either the collection list or the children of collections.
 * The reorder runs inside beginUpdate/endUpdate and the listener's layout-change notifications.
 */
#include "queue/QueueSort.h"

#include <algorithm>

#include "base/Strings.h"
#include "queue/Queue.h"
#include "queue/QueueSelection.h"

namespace vexlo {

bool queueRowLess(const QueueEntry& a, const QueueEntry& b, int column) {
    switch (column) {
    case QueueColSubject: return compareNoCase(a.Name, b.Name) < 0;
    case QueueColSize: {
        // Collections compare by the bytes still remaining, files by their full size.
        const std::int64_t x = a.isCollection() ? a.RemainingBytes : a.FileBytes;
        const std::int64_t y = b.isCollection() ? b.RemainingBytes : b.FileBytes;
        return x < y;
    }
    case QueueColParts: return a.SegmentsPresent < b.SegmentsPresent;
    case QueueColAge: return a.PostDate < b.PostDate;
    case QueueColGroup: return compareNoCase(a.Group, b.Group) < 0;
    case QueueColPoster: return compareNoCase(a.Poster, b.Poster) < 0;
    default: return false;
    }
}

bool sortByHeaderClick(Queue& queue, QueueSortState& state, int column, const std::vector<QueueEntry*>& selection,
                       bool allowRootnodesSort) {
    const auto rows = sortedSelection(queue, selection);
    if (rows.empty() && !allowRootnodesSort) return false;
    // A repeated click on the same column reverses the direction, and a new column always starts
    // ascending.
    if (state.column == column) {
        state.ascending = !state.ascending;
    } else {
        state.column = column;
        state.ascending = true;
    }
    const bool ascending = state.ascending;
    auto less = [column, ascending](const QueueEntry& a, const QueueEntry& b) {
        // Descending swaps the arguments rather than negating the result, which keeps a strict
        // ordering. Equal rows, and all rows under columns without a key, therefore keep their
        // current order under stable_sort.
        return ascending ? queueRowLess(a, b, column) : queueRowLess(b, a, column);
    };
    QueueListener* view = queue.listener();
    queue.beginUpdate();
    if (view) view->layoutAboutToChange();
    if (rows.empty()) {
        std::vector<QueueEntry*> order;
        for (const auto& c : queue.collections()) order.push_back(c.get());
        std::stable_sort(order.begin(), order.end(), [&less](const QueueEntry* a, const QueueEntry* b) { return less(*a, *b); });
        // Moves each collection to its sorted index in turn.
        for (std::size_t i = 0; i < order.size(); ++i) queue.moveEntry(order[i], i);
    } else {
        std::vector<QueueEntry*> collections;
        // Only the first file's collection is sorted, even when the selected files span several.
        if (rows.front()->isFile())
            collections.push_back(rows.front()->Parent);
        else
            collections = rows;
        for (QueueEntry* c : collections)
            std::stable_sort(c->Children.begin(), c->Children.end(),
                             [&less](const auto& a, const auto& b) { return less(*a, *b); });
    }
    if (view) view->layoutChanged();
    queue.endUpdate();
    return true;
}

}  // namespace vexlo
