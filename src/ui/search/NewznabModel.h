#pragma once
// The item model of the Newznab tab's result list: one row per NewznabRow of
// the tab's NewznabSearch (every indexer merged). A header click sorts the
// rows themselves; the same column again reverses the order.
#include <QAbstractTableModel>

namespace vexlo {

class NewznabSearch;
struct NewznabRow;

class NewznabModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Subject, Size, Age, Group, Poster, Category, Grabs, Indexer, ColumnCount };

    explicit NewznabModel(NewznabSearch& search, QObject* parent = nullptr);

    // The rows changed as a whole (a new search, a further page, Clear).
    void reload();
    NewznabRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }

private:
    void applySort();

    NewznabSearch& search_;
    int sortColumn_ = -1;
    bool ascending_ = true;
};

}  // namespace vexlo
