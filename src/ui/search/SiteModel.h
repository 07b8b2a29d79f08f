#pragma once
// The item model of a search site's result list: one row per SiteRow of the
// tab's SiteSearch, the columns of the site's layout, the completion colours
// and the NFO icon. A header click sorts the rows themselves (the same column
// again reverses the order).
#include <QAbstractTableModel>
#include <vector>

#include "ui/search/SiteTabLayout.h"

namespace vexlo {

class SiteSearch;
struct SiteRow;

class SiteModel : public QAbstractTableModel {
    Q_OBJECT
public:
    SiteModel(SiteSearch& search, std::vector<SiteColumn> columns, QObject* parent = nullptr);

    // The rows changed as a whole (a new page, Clear): the site's order again.
    void reload();
    SiteRow* rowAt(int row) const;
    SiteColumn column(int section) const { return columns_[static_cast<std::size_t>(section)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    // Ascending on a new column, reversed on the sorted one; the order argument is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    bool ascending() const { return ascending_; }

private:
    SiteSearch& search_;
    std::vector<SiteColumn> columns_;
    std::vector<QString> headers_;
    int sortColumn_ = -1;
    bool ascending_ = true;
};

// True when a sorts before b by the column in ascending order.
bool siteRowLess(const SiteRow& a, const SiteRow& b, SiteColumn column);

}  // namespace vexlo
