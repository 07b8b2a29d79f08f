/*
 * A table model over the engine's Tct rows, where model row r is Tct slot r+1. The row count is a
 * snapshot of ThreadCount taken by refresh. Callers mark changed slots with markChanged and then
 * call refresh. refresh resets the model when the count has moved, and otherwise sends one
 * dataChanged for the marked rows.
 */
#include "ui/window/ConnectionModel.h"

#include <QColor>

#include "engine/Tct.h"

namespace vexlo {

ConnectionModel::ConnectionModel(Tct* tct, QObject* parent) : QAbstractTableModel(parent), tct_(tct) {}

int ConnectionModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ConnectionModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

ThreadRow* ConnectionModel::rowAt(int row) const {
    // Also refuses a row whose slot number would reach Tct::kSlots.
    if (!tct_ || row < 0 || row >= rows_ || row + 1 >= Tct::kSlots) return nullptr;
    return tct_->Nodes(row + 1);
}

QVariant ConnectionModel::data(const QModelIndex& index, int role) const {
    // Without a row (no Tct, or out of range), every role gives an empty QVariant.
    const ThreadRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!r) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0: return QString::fromStdString(r->Number);
            case 1: return QString::fromStdString(r->Action);
            case 2: return QString::fromStdString(r->Description);
            case 3: return QString::fromStdString(r->statusText());
            case 4: return QString::fromStdString(r->ServerLabel);
        }
    }
    if (role == kBarRole && index.column() == 3) return r->barPercent();
    // Disabled rows are grey in every column.
    if (role == Qt::ForegroundRole && r->Disabled) return QColor(192, 192, 192);
    return {};
}

QVariant ConnectionModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return {};
}

bool ConnectionModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // Accepts only the horizontal Edit or Display role, for sections 0 to kColumns-1.
    if (o != Qt::Horizontal || section < 0 || section >= kColumns || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void ConnectionModel::markChanged(int slot) {
    // Slots outside 1..100 are ignored.
    if (slot < 1 || slot > 100) return;
    changed_.set(static_cast<std::size_t>(slot));
    anyChanged_ = true;
}

void ConnectionModel::refresh() {
    const int want = tct_ ? tct_->ThreadCount : 0;
    if (want != rows_) {
        // A reset repaints every row, so the pending marks are dropped.
        beginResetModel();
        rows_ = want;
        endResetModel();
        changed_.reset();
        anyChanged_ = false;
        return;
    }
    if (!anyChanged_) return;
    int first = -1, last = -1;
    for (int slot = 1; slot <= rows_; ++slot)
        if (changed_.test(static_cast<std::size_t>(slot))) {
            if (first < 0) first = slot - 1;
            last = slot - 1;
        }
    changed_.reset();
    anyChanged_ = false;
    // The range also covers unmarked rows in between: marks on slots 3 and 7 give rows 2 to 6, all
    // columns. Marks above rows_ are cleared without a signal.
    if (first >= 0) emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

}  // namespace vexlo
