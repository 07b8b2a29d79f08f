#pragma once
// Filters the rows of one folder of a model (the top level unless a folder is
// set): a row stays when every blank-separated word of the filter occurs in
// its first column's text, or, in exclude mode, when not all of them do.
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
    // Exclude mode hides the rows that hold every word instead of showing only them.
    void setExclude(bool exclude);
    bool exclude() const { return exclude_; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
    QPersistentModelIndex folder_;
    QStringList words_;
    Qt::CaseSensitivity cs_ = Qt::CaseInsensitive;
    bool exclude_ = false;
};

}  // namespace vexlo
