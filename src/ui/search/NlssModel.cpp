/*
 * Exposes NlssResults to Qt views as a two-level tree of root rows and their children. Each index
 * carries its NlssRow pointer as the internal pointer. parent() and indexOf() recover a row's
 * position by searching the sibling list it sits in. The model keeps no row data of its own:
 * reload resets the views, while refreshAll and rowChanged only announce changed texts. Header
 * labels are kept in a HeaderLabels member.
 */
#include "ui/search/NlssModel.h"

#include <algorithm>

#include "search/nlss/NlssResults.h"

namespace vexlo {

NlssModel::NlssModel(NlssResults& results, QObject* parent) : QAbstractItemModel(parent), results_(results) {}

// The rows live in results_, so an empty reset is enough to make views re-read everything.
void NlssModel::reload() {
    beginResetModel();
    endResetModel();
}

// Emits one range for all root rows, then one range for each root's children. Rows below the
// second level are not covered.
void NlssModel::refreshAll() {
    const int n = rowCount();
    if (n == 0) return;
    emit dataChanged(index(0, 0), index(n - 1, ColumnCount - 1));
    for (int i = 0; i < n; ++i) {
        const QModelIndex p = index(i, 0);
        const int k = rowCount(p);
        if (k > 0) emit dataChanged(index(0, 0, p), index(k - 1, ColumnCount - 1, p));
    }
}

void NlssModel::rowChanged(NlssRow* row) {
    // An invalid first index means the row is no longer among its siblings, so nothing is emitted.
    const QModelIndex first = indexOf(row, 0);
    if (first.isValid()) emit dataChanged(first, indexOf(row, ColumnCount - 1));
}

NlssRow* NlssModel::rowOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<NlssRow*>(index.internalPointer()) : nullptr;
}

// Searches the parent's children, or the roots for a top-level row, comparing owned pointers. It
// costs time linear in the sibling count and gives an invalid index when the row is not found.
QModelIndex NlssModel::indexOf(NlssRow* row, int column) const {
    if (!row) return {};
    const auto& siblings = row->parent ? row->parent->children : results_.roots();
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == row; });
    if (it == siblings.end()) return {};
    return createIndex(static_cast<int>(it - siblings.begin()), column, row);
}

QModelIndex NlssModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    const NlssRow* p = rowOf(parent);
    const auto& list = p ? p->children : results_.roots();
    if (row >= static_cast<int>(list.size())) return {};
    // The row pointer is stored in the index, which is how rowOf reads it back later.
    return createIndex(row, column, list[static_cast<std::size_t>(row)].get());
}

QModelIndex NlssModel::parent(const QModelIndex& child) const {
    const NlssRow* r = rowOf(child);
    // A root row has no parent row, so its parent is the invalid root index.
    return r && r->parent ? indexOf(r->parent) : QModelIndex();
}

int NlssModel::rowCount(const QModelIndex& parent) const {
    // Only column-0 indexes have children, as Qt tree views expect.
    if (parent.column() > 0) return 0;
    const NlssRow* p = rowOf(parent);
    return static_cast<int>(p ? p->children.size() : results_.roots().size());
}

int NlssModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QString NlssModel::statusText(const NlssRow& r) {
    // The checks run in order, so decoding wins over active, active over queued, and queued over
    // downloaded. A negative percent shows "Decoding" without a number while decoding, and shows
    // "0%" while active.
    if (r.decoding) return r.percent >= 0 ? QStringLiteral("Decoding %1%").arg(r.percent) : QStringLiteral("Decoding");
    if (r.active) return QStringLiteral("%1%").arg(std::max(r.percent, 0));
    if (r.queued) return QStringLiteral("Queued");
    if (r.downloaded) return QStringLiteral("Downloaded");
    return {};
}

QVariant NlssModel::data(const QModelIndex& index, int role) const {
    const NlssRow* r = rowOf(index);
    if (!r) return {};
    if (role == Qt::ToolTipRole && index.column() == Subject) return QString::fromStdString(r->subject);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Subject: return QString::fromStdString(r->subject);
        case Size: return QString::fromStdString(r->sizeText);
        case Parts: return QString::fromStdString(r->partsText);
        case Age: return QString::fromStdString(r->ageText);
        case Group: return QString::fromStdString(r->group);
        case Poster: return QString::fromStdString(r->poster);
        case Status: return statusText(*r);
        default: return {};
    }
}

QVariant NlssModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return headers_.data(section, orientation, role);
}

bool NlssModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // headerDataChanged is emitted only when HeaderLabels accepted the value.
    if (!headers_.set(section, orientation, value, role)) return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace vexlo
