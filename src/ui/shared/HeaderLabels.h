#pragma once
// The column header texts of a list model: built-in labels that a language
// file may replace through setHeaderData.
#include <QAbstractItemModel>
#include <QStringList>

namespace vexlo {

class HeaderLabels {
public:
    explicit HeaderLabels(QStringList labels) : labels_(std::move(labels)) {}

    QVariant data(int section, Qt::Orientation o, int role) const {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= labels_.size()) return {};
        return labels_[section];
    }
    // Replaces one label; false for a section or role it does not hold.
    bool set(int section, Qt::Orientation o, const QVariant& value, int role) {
        if (o != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
            section >= labels_.size())
            return false;
        labels_[section] = value.toString();
        return true;
    }

private:
    QStringList labels_;
};

}  // namespace vexlo
