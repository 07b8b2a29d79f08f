#include "ui/search/XpatModel.h"

#include <QBrush>
#include <QColor>

#include "search/server/XpatResults.h"

namespace vexlo {

XpatModel::XpatModel(XpatResults& results, QObject* parent) : QAbstractTableModel(parent), results_(results) {}

void XpatModel::reload() {
    beginResetModel();
    endResetModel();
}

void XpatModel::refreshAll() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void XpatModel::rowChanged(const XpatRow* row) {
    const auto& rows = results_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == row) {
            emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(i), ColumnCount - 1));
            return;
        }
}

XpatRow* XpatModel::rowAt(int row) const {
    const auto& rows = results_.rows();
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? rows[static_cast<std::size_t>(row)].get() : nullptr;
}

int XpatModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(results_.rows().size());
}

int XpatModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant XpatModel::data(const QModelIndex& index, int role) const {
    const XpatRow* r = rowAt(index.row());
    if (!r) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case Subject: return QString::fromStdString(r->Subject);
            case Size: return QString::fromStdString(r->SizeText);
            case Parts: return QString::fromStdString(r->PartsText);
            case Age: return QString::fromStdString(r->AgeText);
            case Group: return QString::fromStdString(r->Group);
            case Poster: return QString::fromStdString(r->Poster);
            case Status: return QString::fromStdString(xpatStatusText(*r));
            default: return {};
        }
    }
    if (role == Qt::BackgroundRole) {
        if (r->Queued) return QBrush(QColor(253, 253, 253));
        if (r->InHistory) return QBrush(QColor(224, 240, 255));
        if (r->Incomplete) return QBrush(QColor(255, 224, 224));
        return QBrush(QColor(199, 255, 199));
    }
    if (role == BarRole && index.column() == Status) return r->QueuePercent;
    if (role == BarColoursRole && index.column() == Status) {
        if (r->Decoding) return QVariantList{QColor(Qt::black), QColor(255, 204, 255)};
        if (r->Downloading) return QVariantList{QColor(Qt::black), QColor(168, 200, 244)};
        return QVariantList{QColor(170, 170, 170), QColor(201, 201, 201)};
    }
    return {};
}

QVariant XpatModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return headers_.data(section, orientation, role);
}

bool XpatModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (!headers_.set(section, orientation, value, role)) return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

void XpatModel::sort(int column, Qt::SortOrder) {
    if (column < 0 || column >= ColumnCount) return;
    emit layoutAboutToBeChanged();
    results_.sortBy(static_cast<XpatResults::Column>(column));
    emit layoutChanged();
}

}  // namespace vexlo
