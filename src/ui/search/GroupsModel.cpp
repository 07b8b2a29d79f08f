/*
 * A table model that reads a GroupList in place: row count and cell texts come from its rows, and
 * the name column carries the favourite check box. Ticking the box writes through
 * GroupList::setChecked, signals the change and then calls onChecked. A header sort reorders the
 * list itself between layout signals. reload holds no data of its own, so it just tells views to
 * query the list again after it changed.
 */
#include "ui/search/GroupsModel.h"

#include "search/server/GroupList.h"

namespace vexlo {

GroupsModel::GroupsModel(GroupList& groups, QObject* parent) : QAbstractTableModel(parent), groups_(groups) {}

// Nothing sits between the two calls because the rows live in groups_; the reset only makes views
// re-read them.
void GroupsModel::reload() {
    beginResetModel();
    endResetModel();
}

int GroupsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(groups_.rows().size());
}

int GroupsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant GroupsModel::data(const QModelIndex& index, int role) const {
    // Rows outside the list give an empty value for every role.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= groups_.rows().size()) return {};
    const GroupRow& r = groups_.rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case Name: return QString::fromStdString(r.NewsgroupName);
            case Messages: return QString::fromStdString(r.MessageCount);
            case Posting: return r.PostingAllowed ? QStringLiteral("yes") : QStringLiteral("no");
            default: return {};
        }
    }
    // Only the name column has a check state.
    if (role == Qt::CheckStateRole && index.column() == Name) return r.Favourite ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool GroupsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Any other role or column is refused. Any value other than Qt::Checked, PartiallyChecked
    // included, unticks the group.
    if (role != Qt::CheckStateRole || index.column() != Name) return false;
    groups_.setChecked(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // onChecked runs after dataChanged, so views already show the new tick when the favourites
    // listeners run.
    if (onChecked) onChecked();
    return true;
}

Qt::ItemFlags GroupsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Name) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GroupsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return headers_.data(section, orientation, role);
}

bool GroupsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // headerDataChanged is emitted only when HeaderLabels accepted the value.
    if (!headers_.set(section, orientation, value, role)) return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

// The order argument is ignored, and out-of-range columns do nothing. The cast relies on
// GroupList::Column numbering the columns as this model does.
void GroupsModel::sort(int column, Qt::SortOrder) {
    if (column < 0 || column >= ColumnCount) return;
    emit layoutAboutToBeChanged();
    groups_.sortBy(static_cast<GroupList::Column>(column));
    emit layoutChanged();
}

}  // namespace vexlo
