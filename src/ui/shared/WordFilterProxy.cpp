/*
 * Each setter stores its value and calls invalidateFilter, so filterAcceptsRow runs again over
 * every row.
 */
#include "ui/shared/WordFilterProxy.h"

namespace vexlo {

bool nameMatchesWords(const QString& name, const QStringList& words, Qt::CaseSensitivity cs) {
    for (const QString& w : words)
        if (!name.contains(w, cs)) return false;
    // An empty word list matches every name.
    return true;
}

void WordFilterProxy::setFolder(const QModelIndex& sourceFolder) {
    folder_ = sourceFolder;
    invalidateFilter();
}

void WordFilterProxy::setWords(const QString& text, Qt::CaseSensitivity cs) {
    // Only spaces separate words: " foo  bar " gives ["foo", "bar"].
    words_ = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    cs_ = cs;
    invalidateFilter();
}

void WordFilterProxy::setExclude(bool exclude) {
    exclude_ = exclude;
    invalidateFilter();
}

bool WordFilterProxy::filterAcceptsRow(int row, const QModelIndex& parent) const {
    if (words_.isEmpty() || parent != folder_) return true;
    const QString name = sourceModel()->index(row, 0, parent).data().toString();
    // != acts as exclusive or. With words "foo bar", "foobar.nzb" is shown, but hidden in exclude
    // mode.
    return nameMatchesWords(name, words_, cs_) != exclude_;
}

}  // namespace vexlo
