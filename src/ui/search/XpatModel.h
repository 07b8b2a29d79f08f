#pragma once
// The item model of the XPAT result list ("xptree"): one row per posting,
// seven columns (Subject, Size, Parts, Age, Group, Poster, Status), the row
// colours of its state; a header click sorts the list.
#include <QAbstractTableModel>

#include "ui/shared/HeaderLabels.h"

namespace vexlo {

class XpatResults;
struct XpatRow;

class XpatModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Subject, Size, Parts, Age, Group, Poster, Status, ColumnCount };
    // Status column: the bar's percent (-1 for none) and its frame and fill colours.
    static constexpr int BarRole = Qt::UserRole;
    static constexpr int BarColoursRole = Qt::UserRole + 1;

    explicit XpatModel(XpatResults& results, QObject* parent = nullptr);

    // The rows changed as a whole (merged, sorted, cleared).
    void reload();
    // Every row's texts changed (ageing).
    void refreshAll();
    // One row's queue state changed.
    void rowChanged(const XpatRow* row);
    XpatRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    // Sorts by the column (the same column again reverses); the order argument is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    HeaderLabels headers_{{"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status"}};
    XpatResults& results_;
};

}  // namespace vexlo
