/*
 * Presents the download queue as a two-level tree for Qt views. Collections are top-level rows and
 * their files are children. Each QModelIndex carries a pointer to its QueueEntry, and rows are
 * found by asking the queue. As the queue's listener, the model turns insert, remove and layout
 * notifications into Qt's begin/end calls. It collects changed entries in dirty_ and repaints them
 * only when refresh() runs. The bar roles feed QueueBarDelegate, and EntryRole hands the raw entry
 * to views.
 */
#include "ui/queue/QueueModel.h"

#include <QFont>

#include "config/Options.h"
#include "queue/CollectionSettings.h"
#include "queue/Queue.h"
#include "queue/QueueSort.h"
#include "queue/QueueText.h"
#include "ui/queue/QueueIcons.h"

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QueueModel::QueueModel(Queue& queue, const TOptions& options, QObject* parent)
    : QAbstractItemModel(parent), queue_(queue), options_(options) {
    // From here on, every change to the queue reaches this model, and through it the attached
    // views.
    queue_.setListener(this);
}

QueueModel::~QueueModel() {
    // The listener is cleared only if it is still this model, so the model does not unhook a
    // listener that was set after it.
    if (queue_.listener() == this) queue_.setListener(nullptr);
}

// An entry in dirty_ is always still in the queue, because entryAboutToBeRemoved erases it first.
// An entry whose row can no longer be found is skipped, but it is still counted in the returned
// number.
int QueueModel::refresh() {
    const int n = static_cast<int>(dirty_.size());
    for (const QueueEntry* e : dirty_) {
        const QModelIndex first = indexOf(e, 0);
        // The whole row is repainted, from the Subject column to the last column, because a single
        // change can affect any column.
        if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(QueueColumnCount - 1));
    }
    dirty_.clear();
    return n;
}

void QueueModel::refreshAll() {
    // Every row is repainted below, so any pending single-row repaints are dropped.
    dirty_.clear();
    const int n = rowCount();
    if (n == 0) return;
    emit dataChanged(index(0, 0), index(n - 1, QueueColumnCount - 1));
    for (int i = 0; i < n; ++i) {
        const QModelIndex p = index(i, 0);
        // Each collection's files get their own dataChanged, because a range only covers siblings
        // under one parent.
        const int k = rowCount(p);
        if (k > 0) emit dataChanged(index(0, 0, p), index(k - 1, QueueColumnCount - 1, p));
    }
}

QueueEntry* QueueModel::entryOf(const QModelIndex& index) {
    // The internal pointer is always the QueueEntry set in createIndex; an invalid index (the
    // root) gives nullptr.
    return index.isValid() ? static_cast<QueueEntry*>(index.internalPointer()) : nullptr;
}

QModelIndex QueueModel::indexOf(const QueueEntry* entry, int column) const {
    if (!entry) return {};
    // The queue supplies the entry's row among its siblings. npos means the entry is no longer in
    // the queue, and the result is then an invalid index.
    const std::size_t row = queue_.indexOf(entry);
    if (row == Queue::npos) return {};
    return createIndex(static_cast<int>(row), column, const_cast<QueueEntry*>(entry));
}

QModelIndex QueueModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= QueueColumnCount) return {};
    const QueueEntry* p = entryOf(parent);
    // File rows have no children, so any index under a file is invalid.
    if (p && !p->isCollection()) return {};
    const auto& list = p ? p->Children : queue_.collections();
    if (row >= static_cast<int>(list.size())) return {};
    return createIndex(row, column, list[static_cast<std::size_t>(row)].get());
}

QModelIndex QueueModel::parent(const QModelIndex& child) const {
    const QueueEntry* e = entryOf(child);
    // A collection has no Parent, so its parent is the invalid root index.
    return e && e->Parent ? indexOf(e->Parent) : QModelIndex();
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as Qt tree models expect.
    if (parent.column() > 0) return 0;
    const QueueEntry* p = entryOf(parent);
    if (!p) return static_cast<int>(queue_.collectionCount());
    return p->isCollection() ? static_cast<int>(p->Children.size()) : 0;
}

int QueueModel::columnCount(const QModelIndex&) const { return QueueColumnCount; }

// The checks run in order, and the first match wins. Decoding with Progress 40 shows "Decoding
// (40%)". Progress 0 with two active segments shows "0%". A collection with Progress 0 and no
// active segments shows nothing. A file that is not decoding, not in history and not incomplete
// shows "OK".
QString QueueModel::progressText(const QueueEntry& e) {
    if (e.Decoding && e.Progress > 0) return QStringLiteral("Decoding (%1%)").arg(e.Progress);
    if (e.Progress == 0 && e.ActiveSegments > 0) return QStringLiteral("0%");
    if (e.Progress > 0) return QStringLiteral("%1%").arg(e.Progress);
    if (e.isCollection()) return {};
    if (e.Decoding) return QStringLiteral("Decoding");
    if (e.InHistory) return QStringLiteral("Downloaded");
    if (e.Incomplete) return QStringLiteral("Incomplete");
    return QStringLiteral("OK");
}

QString QueueModel::collectionSizeText(const QueueEntry& c) const {
    const int decimals = options_.DownloadQueueNZBSizeDecimal;
    // Mode 1 formats in MB, mode 2 in GB, and any other value uses FormatSize's own unit choice.
    switch (options_.DownloadQueueNZBSizeMode) {
    case 1: return qs(FormatSizeMB(c.RemainingBytes, decimals));
    case 2: return qs(FormatSizeGB(c.RemainingBytes, decimals));
    default: return qs(FormatSize(c.RemainingBytes, decimals));
    }
}

// A row with active segments always gets a bar; a negative Progress is shown as 0%. For example, a
// file with 2 active segments and Progress -1 gets 0%, a black border and a light blue fill.
// Without active segments, a bar needs Progress of at least 1. Otherwise percent stays -1, and the
// delegate paints the cell plainly.
QueueModel::Bar QueueModel::barOf(const QueueEntry& e) {
    const QColor black(Qt::black), grey(170, 170, 170);
    if (e.isFile()) {
        if (e.ActiveSegments >= 1) return {std::max(e.Progress, 0), black, QColor(168, 200, 244)};
        // An idle file that is decoding keeps the black border and gets a pink fill; an idle file
        // that is not decoding is shown in greys.
        if (e.Progress >= 1) return {e.Progress, e.Decoding ? black : grey, e.Decoding ? QColor(255, 204, 255) : QColor(201, 201, 201)};
        return {};
    }
    if (e.ActiveSegments >= 1) return {std::max(e.Progress, 0), black, QColor(156, 188, 226)};
    if (e.Progress >= 1) return {e.Progress, grey, QColor(188, 188, 188)};
    return {};
}

QColor QueueModel::fileBackground(const QueueEntry& f) {
    // Returning an invalid colour makes data() give no BackgroundRole, so collection rows keep the
    // view's own background.
    if (!f.isFile()) return {};
    if (f.InHistory) return QColor(224, 240, 255);
    if (f.Incomplete) return QColor(255, 224, 224);
    return QColor(199, 255, 199);
}

int QueueModel::iconIndex(const QueueEntry& e) {
    if (e.isCollection()) return e.Status == CollectionPaused ? 1 : 0;
    // For a file, FileRetryWait maps to 31 and any other status maps to its value minus one; for
    // example, a status of 3 takes index 2.
    return e.Status == FileRetryWait ? 31 : e.Status - 1;
}

QVariant QueueModel::displayText(const QueueEntry& e, int column) const {
    const bool c = e.isCollection();
    switch (column) {
    case QueueColSubject: return qs(e.Name);
    case QueueColSize: return c ? collectionSizeText(e) : qs(e.SizeText);
    case QueueColParts: return qs(e.PartsText);
    case QueueColAge: return qs(e.AgeText);
    case QueueColGroup: return c ? QString() : qs(e.Group);
    case QueueColPoster: return c ? QString() : qs(e.Poster);
    case QueueColStatus: return progressText(e);
    case QueueColDownloadFolder: return c ? qs(e.DownloadFolder) : QString();
    case QueueColUnrar:
        if (!c || !e.Unrar) return QString();
        // A collection with a password shows "(*) " before its unrar folder; a row that is not
        // unrared shows an empty cell.
        return (e.UnrarPassword.empty() ? QString() : QStringLiteral("(*) ")) + qs(e.UnrarFolder);
    default: return {};
    }
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    const QueueEntry* e = entryOf(index);
    if (!e) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return displayText(*e, column);
    case Qt::ToolTipRole: return column == QueueColSubject ? qs(e->Name) : QVariant();
    case Qt::DecorationRole:
        if (column == QueueColSubject) return queueIcon(iconIndex(*e));
        // A collection that is set to unrar also shows the unrar picture in its Unrar column.
        if (column == QueueColUnrar && e->isCollection() && e->Unrar) return queueIcon(25);
        return {};
    case Qt::FontRole:
        if (e->isCollection()) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        if (e->isCollection() && e->PlayWhileDownloading) return QColor(Qt::blue);
        return {};
    case Qt::BackgroundRole: {
        const QColor bg = fileBackground(*e);
        return bg.isValid() ? QVariant(bg) : QVariant();
    }
    case Qt::TextAlignmentRole:
        switch (column) {
        case QueueColSize:
        case QueueColAge: return int(Qt::AlignRight | Qt::AlignVCenter);
        case QueueColParts:
        case QueueColStatus: return int(Qt::AlignHCenter | Qt::AlignVCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    // Only the Status column reports a percent. Every other column gets -1 and is painted
    // normally.
    case BarPercentRole: return column == QueueColStatus ? barOf(*e).percent : -1;
    // barOf is computed again for each role it answers, so no result is cached between roles.
    case BarBorderRole: return barOf(*e).border;
    case BarColorRole: return barOf(*e).fill;
    // EntryRole hands out the entry as a void pointer with constness removed, so receivers can
    // change it.
    case EntryRole: return QVariant::fromValue(static_cast<void*>(const_cast<QueueEntry*>(e)));
    default: return {};
    }
}

bool QueueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    QueueEntry* e = entryOf(index);
    // Only collection names can be edited, through the Subject column with EditRole; every other
    // edit is refused.
    if (role != Qt::EditRole || !e || !e->isCollection() || index.column() != QueueColSubject) return false;
    if (!renameCollection(queue_, e, value.toString().toStdString())) return false;
    // Pending row repaints go out before renamed is emitted.
    refresh();
    emit renamed(e);
    return true;
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return headers_.data(section, orientation, role);
}

bool QueueModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (!headers_.set(section, orientation, value, role)) return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
    const QueueEntry* e = entryOf(index);
    // The invalid root accepts drops, so rows can be dropped onto the empty area below the last
    // row.
    if (!e) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Only a collection's Subject cell can be edited; this matches the checks in setData.
    if (e->isCollection() && index.column() == QueueColSubject) f |= Qt::ItemIsEditable;
    return f;
}

// ---- QueueListener ----

void QueueModel::entryAboutToBeInserted(QueueEntry* parent, std::size_t row) {
    // Called before the queue inserts, so the parent index and row still describe the tree without
    // the new row.
    beginInsertRows(indexOf(parent), static_cast<int>(row), static_cast<int>(row));
}

void QueueModel::entryInserted(QueueEntry*) { endInsertRows(); }

void QueueModel::entryAboutToBeRemoved(QueueEntry* entry) {
    // The entry and its files are purged from dirty_ before removal, so a later refresh() never
    // looks up an entry that has left the queue.
    dirty_.erase(entry);
    for (const auto& f : entry->Children) dirty_.erase(f.get());
    // The row is read now, while the entry is still in the queue; after removal its row would be
    // npos.
    const int row = static_cast<int>(queue_.indexOf(entry));
    beginRemoveRows(indexOf(entry->Parent), row, row);
}

void QueueModel::entryRemoved() { endRemoveRows(); }

void QueueModel::layoutAboutToChange() {
    // layoutDepth_ counts nested layout changes. With two nested begin/end pairs, only the
    // outermost pair emits layoutAboutToBeChanged and layoutChanged.
    if (layoutDepth_++ == 0) emit layoutAboutToBeChanged();
}

void QueueModel::layoutChanged() {
    if (--layoutDepth_ > 0) return;
    // Persistent indexes (selection, current row) follow their entries to their new places.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList now;
    now.reserve(old.size());
    for (const QModelIndex& i : old) {
        const QueueEntry* e = entryOf(i);
        // An entry that is no longer in the queue maps to an invalid index, which drops it from
        // the selection.
        now.append(e ? indexOf(e, i.column()) : QModelIndex());
    }
    changePersistentIndexList(old, now);
    emit QAbstractItemModel::layoutChanged();
}

void QueueModel::entryChanged(QueueEntry* entry) {
    if (!entry) return;
    dirty_.insert(entry);
    // A collection row shows its files' totals.
    if (entry->Parent) dirty_.insert(entry->Parent);
}

void QueueModel::queueSizeChanged() { emit queueSizeUpdated(); }

}  // namespace vexlo
