/*
 * A table model over NewznabSearch's result rows, read in place. Sorting reorders the search's own
 * row vector with a stable sort, so the order changes for every user of rows(). reload reapplies
 * the remembered sort before resetting views, so a fresh result set arrives already sorted.
 * Clicking the same column again flips the direction, and a new column starts ascending.
 */
#include "ui/search/NewznabModel.h"

#include <algorithm>

#include "search/newznab/NewznabSearch.h"

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* const kHeaders[NewznabModel::ColumnCount] = {"Subject", "Size", "Age", "Group", "Poster", "Category", "Grabs", "Indexer"};

// Size, Age and Grabs compare their raw values (size, ageKey, grabs), not the display texts.
// Subject and any unknown column fall back to a case-insensitive title compare.
bool less(const NewznabRow& a, const NewznabRow& b, int column) {
    switch (column) {
        case NewznabModel::Size: return a.size < b.size;
        case NewznabModel::Age: return a.ageKey < b.ageKey;
        case NewznabModel::Group: return a.group < b.group;
        case NewznabModel::Poster: return a.poster < b.poster;
        case NewznabModel::Category: return a.category < b.category;
        case NewznabModel::Grabs: return a.grabs < b.grabs;
        case NewznabModel::Indexer: return a.indexer < b.indexer;
        default: return QString::compare(qs(a.title), qs(b.title), Qt::CaseInsensitive) < 0;
    }
}

}  // namespace

NewznabModel::NewznabModel(NewznabSearch& search, QObject* parent) : QAbstractTableModel(parent), search_(search) {}

void NewznabModel::reload() {
    beginResetModel();
    applySort();
    endResetModel();
}

// Returns null outside the rows; data relies on this for its bounds check.
NewznabRow* NewznabModel::rowAt(int row) const {
    auto& rows = search_.rows();
    return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<std::size_t>(row)] : nullptr;
}

int NewznabModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(search_.rows().size());
}

int NewznabModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant NewznabModel::data(const QModelIndex& index, int role) const {
    const NewznabRow* r = rowAt(index.row());
    if (!r) return {};
    // The numeric columns are right-aligned.
    if (role == Qt::TextAlignmentRole && (index.column() == Size || index.column() == Age || index.column() == Grabs))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Tool tips repeat the display text.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case Subject: return qs(r->title);
        case Size: return qs(r->sizeText);
        case Age: return qs(r->ageText);
        case Group: return qs(r->group);
        case Poster: return qs(r->poster);
        // When the category name is empty, the category ids are shown instead.
        case Category: return qs(r->category.empty() ? r->categoryIds : r->category);
        case Grabs: return r->grabs;
        case Indexer: return qs(r->indexer);
        default: return {};
    }
}

QVariant NewznabModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
    return QString::fromLatin1(kHeaders[section]);
}

void NewznabModel::sort(int column, Qt::SortOrder) {
    if (column < 0 || column >= ColumnCount) return;
    // For example, sort(1) on another column gives Size ascending, sort(1) again gives descending,
    // and sort(2) then gives Age ascending. Qt's order argument is ignored.
    ascending_ = column == sortColumn_ ? !ascending_ : true;
    sortColumn_ = column;
    reload();
}

void NewznabModel::applySort() {
    // While sortColumn_ is negative, rows keep the order the search delivered.
    if (sortColumn_ < 0) return;
    auto& rows = search_.rows();
    const int c = sortColumn_;
    // Descending swaps the arguments instead of reversing the result, so stable_sort keeps equal
    // rows in their previous order in both directions.
    if (ascending_) std::stable_sort(rows.begin(), rows.end(), [c](const NewznabRow& a, const NewznabRow& b) { return less(a, b, c); });
    else std::stable_sort(rows.begin(), rows.end(), [c](const NewznabRow& a, const NewznabRow& b) { return less(b, a, c); });
}

}  // namespace vexlo
