#pragma once
// Filters the rows of one folder of a file system model: a row stays when
// every blank-separated word of the filter occurs in its name.
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace vexlo {

// True when every word occurs in the name.
bool nameMatchesWords(const QString& name, const QStringList& words, Qt::CaseSensitivity cs);

class WordFilterProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The folder whose rows are filtered (other rows always stay).
    void setFolder(const QModelIndex& sourceFolder);
    void setWords(const QString& text, Qt::CaseSensitivity cs);

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QPersistentModelIndex folder_;
    QStringList words_;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
};

}  // namespace vexlo
