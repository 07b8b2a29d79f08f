/*
 * Serves the RSS runtime's item vector as a flat three-column table. The vector is held by
 * reference, so views read it as it is at that moment; reload() must follow any change to the list
 * as a whole. Every row lookup goes through itemAt's range check. The header texts start as
 * English names until setHeaderData replaces them.
 */
#include "ui/search/RssModel.h"

#include <QColor>

#include "base/DateTime.h"
#include "search/rss/RssFeed.h"

namespace vexlo {

// Only a reference is kept, so the vector must outlive the model.
RssModel::RssModel(std::vector<RssItem>& items, QObject* parent) : QAbstractTableModel(parent), items_(items) {}

// An empty reset bracket: views drop every index and re-read rowCount and data from the vector as
// it is now.
void RssModel::reload() {
    beginResetModel();
    endResetModel();
}

// Negative or past-the-end rows give nullptr, which data() turns into an empty variant.
const RssItem* RssModel::itemAt(int row) const {
    return row >= 0 && row < static_cast<int>(items_.size()) ? &items_[static_cast<std::size_t>(row)] : nullptr;
}

int RssModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int RssModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RssModel::data(const QModelIndex& index, int role) const {
    const RssItem* item = itemAt(index.row());
    if (!item) return {};
    // Accepted is tested first, so a row flagged both accepted and denied gets the accepted
    // colour.
    if (role == Qt::BackgroundRole) {
        if (item->accepted) return QColor(199, 255, 199);
        if (item->denied) return QColor(255, 224, 224);
        return {};
    }
    // Tooltips show the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case Name: return QString::fromStdString(item->name);
    case Description: return QString::fromStdString(item->description);
    case Date: return QString::fromStdString(formatDateTimeLocale(item->date));
    default: return {};
    }
}

QVariant RssModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the three columns get an empty variant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) return {};
    return headers_.value(section);
}

bool RssModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || role != Qt::EditRole || section < 0 || section >= ColumnCount) return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace vexlo
