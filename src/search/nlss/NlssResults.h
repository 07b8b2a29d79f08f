#pragma once
// The NL SS result list: rows in list order with their collection parents,
// links to the queue's entries, filters, grouping and ageing. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "queue/ExternalResultRow.h"
#include "search/nlss/NlssFilter.h"
#include "search/nlss/NlssGrouping.h"
#include "search/nlss/NlssReply.h"
#include "search/nlss/NlssRow.h"

namespace vexlo {

class Queue;
struct TOptions;

class NlssResults {
public:
    NlssResults(Queue& queue, const TOptions& options);
    ~NlssResults();
    NlssResults(const NlssResults&) = delete;
    NlssResults& operator=(const NlssResults&) = delete;

    const std::vector<std::unique_ptr<NlssRow>>& roots() const { return roots_; }
    // All result rows (collection parents left out), in list order.
    std::vector<NlssRow*> results() const;
    std::size_t resultCount() const;

    // Removes every row and its queue link.
    void clear();
    // Adds the rows of a search reply: texts, history key, downloaded flag, queue
    // link, filter. Returns the number added.
    std::size_t add(std::vector<NlssRow>&& rows, TDateTime now);

    // "Collections" down: the passes of the modes over the ungrouped root rows.
    void group(const NlssGroupingModes& modes, TDateTime now);
    // "Collections" up: members back to the root in their places, parents deleted.
    void ungroup();

    void setFilter(const NlssFilter& filter, TDateTime now);
    const NlssFilter& filter() const { return filter_; }
    // Recomputes every age text.
    void age(TDateTime now);

    // The rows a fetch works on: each selected row, a collection parent standing
    // for its members, in selection order, each once.
    static std::vector<NlssRow*> fetchRows(const std::vector<NlssRow*>& selection);
    // The row with this result id, or nullptr.
    NlssRow* findResult(std::string_view resultId) const;
    // Fills message ids and part sizes from a message-id reply; returns the rows filled.
    std::size_t applyIds(const NlssIdsReply& reply, const std::vector<NlssRow*>& rows);

    // A row's queue state changed (repaint it).
    std::function<void(NlssRow*)> onRowChanged;

private:
    class Link;
    void applyFilter(NlssRow& row, TDateTime now);
    void unlink(NlssRow& row);

    Queue& queue_;
    const TOptions& options_;
    NlssFilter filter_;
    std::vector<std::unique_ptr<NlssRow>> roots_;
    std::vector<std::unique_ptr<Link>> links_;
    std::size_t nextOrder_ = 0;
};

}  // namespace vexlo
