/*
 * Presents the SiteSearch's rows as a table whose columns follow the layout's SiteColumn list,
 * reading them straight from the search's vector. Sorting reorders that vector in place with
 * siteRowLess, and reload() forgets the sort state, so the next header click on any column starts
 * ascending. Row colours appear only when the layout includes the completion column, and the NFO
 * column shows an icon instead of text.
 */
#include "ui/search/SiteModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "search/sites/SiteSearch.h"
#include "ui/shared/Icons.h"

namespace vexlo {

namespace {

// The English default header per column; setHeaderData replaces them.
const char* headerOf(SiteColumn c) {
    switch (c) {
    case SiteColumn::Subject: return "Subject";
    case SiteColumn::Size: return "Size";
    case SiteColumn::Files: return "Files";
    case SiteColumn::Age: return "Age";
    case SiteColumn::Poster: return "Poster";
    case SiteColumn::Group: return "Group";
    case SiteColumn::Completion: return "%";
    case SiteColumn::Nfo: return "Nfo";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Compares through QString, so case folding works on UTF-8 text beyond ASCII.
int compareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

}  // namespace

bool siteRowLess(const SiteRow& a, const SiteRow& b, SiteColumn column) {
    switch (column) {
    case SiteColumn::Subject: return compareNoCase(a.subject, b.subject) < 0;
    case SiteColumn::Group: return compareNoCase(a.group, b.group) < 0;
    case SiteColumn::Poster: return compareNoCase(a.poster, b.poster) < 0;
    case SiteColumn::Size: return a.size < b.size;
    case SiteColumn::Files: return a.files < b.files;
    case SiteColumn::Age: return a.ageKey < b.ageKey;
    // Inverted so an ascending sort puts the highest completion first.
    case SiteColumn::Completion: return a.completion > b.completion;  // the most complete first
    // Rows without an NFO link sort before rows with one; two rows that agree compare equal.
    case SiteColumn::Nfo: return a.nfoLink.empty() && !b.nfoLink.empty();
    }
    return false;
}

SiteModel::SiteModel(SiteSearch& search, std::vector<SiteColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), search_(search), columns_(std::move(columns)) {
    // One header per layout column, in layout order, so headers_ and columns_ keep the same
    // length.
    for (SiteColumn c : columns_) headers_.push_back(QString::fromLatin1(headerOf(c)));
}

void SiteModel::reload() {
    beginResetModel();
    // The sort state is dropped because the new rows arrive in the site's order.
    sortColumn_ = -1;
    ascending_ = true;
    endResetModel();
}

SiteRow* SiteModel::rowAt(int row) const {
    auto& rows = search_.rows();
    // nullptr outside the range of the current rows.
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? &rows[static_cast<std::size_t>(row)] : nullptr;
}

int SiteModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(search_.rows().size());
}

int SiteModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant SiteModel::data(const QModelIndex& index, int role) const {
    const SiteRow* r = rowAt(index.row());
    // The column is checked too, because column() indexes columns_ without a check.
    if (!r || index.column() < 0 || index.column() >= columnCount()) return {};
    const SiteColumn c = column(index.column());
    if (role == Qt::DisplayRole) {
        switch (c) {
        case SiteColumn::Subject: return QString::fromStdString(r->subject);
        case SiteColumn::Size: return QString::fromStdString(r->sizeText);
        case SiteColumn::Files: return r->files;
        case SiteColumn::Age: return QString::fromStdString(r->ageText);
        case SiteColumn::Poster: return QString::fromStdString(r->poster);
        case SiteColumn::Group: return QString::fromStdString(r->group);
        // One decimal place: 12.34 shows as "12.3".
        case SiteColumn::Completion: return QString::number(static_cast<double>(r->completion), 'f', 1);
        case SiteColumn::Nfo: return {};
        }
    }
    if (role == Qt::DecorationRole && c == SiteColumn::Nfo && !r->nfoLink.empty()) return vexloIcon(IconId::Nfo);
    if (role == Qt::ToolTipRole && c == SiteColumn::Nfo && !r->nfoLink.empty()) return QStringLiteral("NFO");
    // Only layouts with a completion column colour their rows; incomplete and complete rows
    // differ, and each has a separate shade for collections of two or more files.
    if (role == Qt::BackgroundRole &&
        std::find(columns_.begin(), columns_.end(), SiteColumn::Completion) != columns_.end()) {
        const bool collection = r->files >= 2;
        if (r->incomplete) return QBrush(collection ? QColor(255, 208, 208) : QColor(255, 224, 224));
        return QBrush(collection ? QColor(183, 255, 183) : QColor(199, 255, 199));
    }
    return {};
}

QVariant SiteModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
    return headers_[static_cast<std::size_t>(section)];
}

bool SiteModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= columnCount())
        return false;
    headers_[static_cast<std::size_t>(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void SiteModel::sort(int section, Qt::SortOrder) {
    if (section < 0 || section >= columnCount()) return;
    // Clicking the sorted column flips the direction and any other column starts ascending: clicks
    // on 2, 2, 3 give ascending, descending, ascending.
    ascending_ = section == sortColumn_ ? !ascending_ : true;
    sortColumn_ = section;
    const SiteColumn c = column(section);
    // The layout signals bracket the in-place reorder of the search's own vector.
    emit layoutAboutToBeChanged();
    auto& rows = search_.rows();
    if (ascending_)
        std::stable_sort(rows.begin(), rows.end(), [c](const SiteRow& a, const SiteRow& b) { return siteRowLess(a, b, c); });
    else
        std::stable_sort(rows.begin(), rows.end(), [c](const SiteRow& a, const SiteRow& b) { return siteRowLess(b, a, c); });
    emit layoutChanged();
}

}  // namespace vexlo
