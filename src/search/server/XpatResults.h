#pragma once
// The XPAT result list: overview lines merged into rows by subject
// (updatexpatlist), the rows' links to the queue, the subject filter, sorting
// and ageing. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/server/XpatRow.h"

namespace vexlo {

class Queue;
class SearchLists;
struct QueueEntry;
struct TOptions;

class XpatResults {
public:
    enum Column { SubjectColumn, SizeColumn, PartsColumn, AgeColumn, GroupColumn, PosterColumn, StatusColumn };

    XpatResults(Queue& queue, const TOptions& options);
    ~XpatResults();
    XpatResults(const XpatResults&) = delete;
    XpatResults& operator=(const XpatResults&) = delete;

    const std::vector<std::unique_ptr<XpatRow>>& rows() const { return rows_; }
    XpatRow* find(const std::string& subjectId) const;

    // updatexpatlist: takes the overview results of the lists into the rows, then sorts.
    // A line that is not an overview line ends the merge ("XOVER exception"); the
    // rest waits for the next call. Returns the number of lines taken.
    std::size_t merge(SearchLists& lists, TDateTime now);
    // One overview line; throws std::runtime_error when it is not one.
    void mergeLine(const std::string& line, const std::string& group, TDateTime now);

    // The most memory the rows of one search may take (bytes, estimated; the
    // setting XPATMemoryLimit in MB). Past it the merge stops taking lines,
    // logs it once and limitReached() is set until clear().
    std::size_t memoryLimit() const;
    // "XPAT search stopped: its results would take more than N MB".
    std::string limitText() const;
    std::size_t memoryBytes() const { return memoryBytes_; }
    bool limitReached() const { return limitReached_; }

    // XPATage: every row's age text again; logs how long it took.
    void age(TDateTime now);
    // The subject filter: blank-separated words that must all occur; include or exclude mode.
    void setFilter(const std::string& text, bool include);
    // Sorts by a column (the same column again reverses the direction).
    void sortBy(Column column);
    void sort();
    Column sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }
    // Removes every row and its queue links.
    void clear();
    // Links a queue file to its row (after an add to the queue) and shows its state.
    void linkFile(QueueEntry* file, XpatRow& row);

    // A row's queue state changed (repaint it).
    std::function<void(XpatRow*)> onRowChanged;

private:
    class Link;
    XpatRow& newRow(const std::string& subject, std::int64_t total, const std::vector<std::string>& fields,
                    const std::string& group, TDateTime now);
    bool matchesFilter(const XpatRow& row) const;

    Queue& queue_;
    const TOptions& options_;
    std::vector<std::unique_ptr<XpatRow>> rows_;
    std::unordered_map<std::string, XpatRow*> bySubjectId_;
    std::unordered_map<const XpatRow*, std::unique_ptr<Link>> links_;
    std::vector<std::string> filterWords_;
    bool filterInclude_ = true;
    Column sortColumn_ = SubjectColumn;
    bool ascending_ = true;
    bool sorted_ = false;  // rows were sorted at least once (header clicked)
    std::size_t memoryBytes_ = 0;
    bool limitReached_ = false;
};

}  // namespace vexlo
