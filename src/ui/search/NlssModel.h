#pragma once
// The item model of the NL SS result tree: root rows and collection members,
// seven columns (Subject, Size, Parts, Age, Group, Poster, Status).
#include <QAbstractItemModel>

#include "ui/shared/HeaderLabels.h"

namespace vexlo {

class NlssResults;
struct NlssRow;

class NlssModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { Subject, Size, Parts, Age, Group, Poster, Status, ColumnCount };

    explicit NlssModel(NlssResults& results, QObject* parent = nullptr);

    // The list changed as a whole (rows added, grouped, cleared).
    void reload();
    // Every row's texts changed (ageing).
    void refreshAll();
    // One row's texts changed.
    void rowChanged(NlssRow* row);
    // The row of an index, or nullptr.
    static NlssRow* rowOf(const QModelIndex& index);
    QModelIndex indexOf(NlssRow* row, int column = 0) const;
    // The Status column's text.
    static QString statusText(const NlssRow& row);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;

private:
    HeaderLabels headers_{{"Subject", "Size", "Parts", "Age", "Group", "Poster", "Status"}};
    NlssResults& results_;
};

}  // namespace vexlo
