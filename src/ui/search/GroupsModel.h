#pragma once
// The item model of the newsgroup list ("groupstree"): a check box and the
// name, the number of messages, "yes"/"no" for posting. Checking a row makes
// the group a favourite; a header click sorts the list.
#include <QAbstractTableModel>
#include <functional>

#include "ui/shared/HeaderLabels.h"

namespace vexlo {

class GroupList;

class GroupsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Messages, Posting, ColumnCount };

    explicit GroupsModel(GroupList& groups, QObject* parent = nullptr);

    void reload();
    // A row was checked or unchecked (the favourites changed).
    std::function<void()> onChecked;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    HeaderLabels headers_{{"Group", "Number of messages", "Posting allowed"}};
    GroupList& groups_;
};

}  // namespace vexlo
