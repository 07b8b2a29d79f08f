/*
 * Presents the PAR2 view's set rows and their file and volume rows as a two-level Qt tree, reading
 * the view's own rows rather than copies. Top-level indexes carry a null internal pointer and are
 * found by their row in sets_, while child indexes carry their set row's pointer. The view's
 * onChanged callback runs viewChanged, which calls syncStructure and syncChildren to bring sets_,
 * position_ and childCounts_ in line with the view and records the set in changed_. refresh, run
 * on the status tick, then emits dataChanged for every recorded set and its children. index,
 * parent and rowCount answer only from that snapshot, while data reads texts and states from the
 * live rows.
 */
#include "ui/par2/Par2Model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <array>

#include "ui/shared/Icons.h"

namespace vexlo {

namespace {
// Columns are numbered from 0 to ColProgress, so the count is ColProgress + 1, the six header
// captions.
constexpr int kColumns = ColProgress + 1;

// Child indexes carry their set row; set indexes carry nothing (their row is their position).
const Par2ViewRow* setOfIndex(const QModelIndex& index) { return static_cast<const Par2ViewRow*>(index.internalPointer()); }

// The status icons of set rows (statuses 0 to 4), plain and greyed for a busy set.
QIcon statusIcon(int status, bool busy) {
    // Each status's icon is built on first use and kept in the static arrays; the greyed copy is
    // the 16-pixel pixmap in QIcon's Disabled mode.
    static const std::array<IconId, 5> ids = {IconId::Par2NotEnough, IconId::Par2Repairable, IconId::Par2Complete,
                                              IconId::Par2Repairing, IconId::Par2RepairFailed};
    // A status outside 0 to 4 gives a null icon, so the cell shows no decoration.
    if (status < 0 || status >= static_cast<int>(ids.size())) return {};
    static std::array<QIcon, 5> plain, grey;
    const auto i = static_cast<std::size_t>(status);
    if (plain[i].isNull()) {
        plain[i] = vexloIcon(ids[i]);
        grey[i] = QIcon(plain[i].pixmap(16, QIcon::Disabled));
    }
    return busy ? grey[i] : plain[i];
}

// The unrar-state icons (states 1 to 4).
QIcon unrarIcon(int state) {
    static const std::array<IconId, 4> ids = {IconId::UnrarPending, IconId::UnrarRunning, IconId::UnrarDone,
                                              IconId::UnrarFailed};
    // State n uses ids[n - 1]; for example state 3 gives UnrarDone, and any state outside 1 to 4
    // gives no icon.
    if (state < 1 || state > 4) return {};
    return vexloIcon(ids[static_cast<std::size_t>(state - 1)]);
}

// Background brushes for child rows only: statuses 1, 2 and 3 get a colour, and any other status
// returns no value so the view's default background shows.
QVariant statusBackground(int status) {
    switch (status) {
    case 1: return QBrush(QColor(255, 224, 224));
    case 2: return QBrush(QColor(199, 255, 199));
    case 3: return QBrush(QColor(232, 232, 232));
    default: return {};
    }
}
}  // namespace

Par2Model::Par2Model(Par2View& view, QObject* parent)
    : QAbstractItemModel(parent),
      view_(view),
      headers_({QStringLiteral("Par2 set"), QStringLiteral("Size"), QStringLiteral("Blocks"), QStringLiteral("Info"),
                QStringLiteral("Unrar"), QStringLiteral("Progress")}) {
    // The callback is set before the first sync, so every change the view reports after
    // construction reaches the model.
    view_.onChanged = [this](const Par2ViewRow* row) { viewChanged(row); };
    syncStructure();
}

// Clearing the callback keeps the view from calling into a destroyed model.
Par2Model::~Par2Model() { view_.onChanged = nullptr; }

// A null row means the view's set list as a whole changed; otherwise a child row is traced to its
// set row before its children are counted and the set is marked for the next repaint.
void Par2Model::viewChanged(const Par2ViewRow* row) {
    if (!row) {
        syncStructure();
        return;
    }
    const Par2ViewRow* set = row->kind == Par2ViewRow::SetRow ? row : row->parent;
    if (!position_.count(set)) syncStructure();
    auto it = position_.find(set);
    // A set still absent after a full sync is not in the view's list, so nothing is recorded for
    // it.
    if (it == position_.end()) return;
    syncChildren(static_cast<std::size_t>(it->second));
    changed_.insert(set);
}

void Par2Model::syncStructure() {
    const auto& live = view_.sets();
    // The fast path applies only when the known sets are an unchanged prefix of the live list; for
    // example, known [A,B] and live [A,B,C] inserts row 2, while live [B,A] or [A] takes the
    // layout-change path.
    bool prefix = live.size() >= sets_.size();
    for (std::size_t i = 0; prefix && i < sets_.size(); ++i) prefix = live[i].get() == sets_[i];
    if (prefix) {
        if (live.size() > sets_.size()) {
            // The insertion is announced before sets_ grows, as Qt requires, so views never see a
            // row count that does not match the notification.
            beginInsertRows({}, static_cast<int>(sets_.size()), static_cast<int>(live.size()) - 1);
            for (std::size_t i = sets_.size(); i < live.size(); ++i) {
                position_[live[i].get()] = static_cast<int>(i);
                sets_.push_back(live[i].get());
                childCounts_.push_back(static_cast<int>(live[i]->children.size()));
            }
            endInsertRows();
        }
        for (std::size_t i = 0; i < sets_.size(); ++i) syncChildren(i);
        return;
    }
    // Rows were moved or removed: old pointers are compared, never followed.
    emit layoutAboutToBeChanged();
    // A top-level index holds no pointer, so the old list is kept to learn which set each old row
    // stood for.
    const std::vector<const Par2ViewRow*> old = sets_;
    sets_.clear();
    position_.clear();
    childCounts_.clear();
    for (std::size_t i = 0; i < live.size(); ++i) {
        sets_.push_back(live[i].get());
        position_[live[i].get()] = static_cast<int>(i);
        childCounts_.push_back(static_cast<int>(live[i]->children.size()));
    }
    // Top-level persistent indexes move to their set's new row and child indexes keep their row
    // and set pointer; an index whose set is gone becomes invalid. For example, old [A,B,C] and
    // live [C,A] turn row 1 (B) invalid and row 2 (C) into row 0.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        const Par2ViewRow* set = setOfIndex(i);
        const Par2ViewRow* key = set ? set : (i.row() < static_cast<int>(old.size()) ? old[static_cast<std::size_t>(i.row())] : nullptr);
        auto it = position_.find(key);
        if (it == position_.end()) after.append(QModelIndex());
        else if (set) after.append(createIndex(i.row(), i.column(), const_cast<Par2ViewRow*>(set)));
        else after.append(createIndex(it->second, i.column(), nullptr));
    }
    changePersistentIndexList(before, after);
    // Dropping vanished sets from changed_ lets refresh use position_.at without meeting a missing
    // set.
    for (auto it = changed_.begin(); it != changed_.end();) it = position_.count(*it) ? std::next(it) : changed_.erase(it);
    emit layoutChanged();
}

// Growth is announced as inserted rows under the set; for example, known 3 and live 5 inserts
// child rows 3 and 4.
void Par2Model::syncChildren(std::size_t pos) {
    const int live = static_cast<int>(sets_[pos]->children.size());
    int& known = childCounts_[pos];
    if (live == known) return;
    if (live < known) {  // rows are only ever appended; anything else starts over
        beginResetModel();
        known = live;
        endResetModel();
        return;
    }
    // The parent is the set's top-level index, which carries a null pointer like every set index.
    beginInsertRows(createIndex(static_cast<int>(pos), 0, nullptr), known, live - 1);
    known = live;
    endInsertRows();
}

// Syncing first makes positions current. Each changed set then gets dataChanged over all columns
// of its own row and, if it has children, over every child row and column.
void Par2Model::refresh() {
    syncStructure();
    for (const Par2ViewRow* set : changed_) {
        const int pos = position_.at(set);
        emit dataChanged(index(pos, 0), index(pos, kColumns - 1));
        const int children = childCounts_[static_cast<std::size_t>(pos)];
        if (children > 0) {
            const QModelIndex parent = index(pos, 0);
            emit dataChanged(index(0, 0, parent), index(children - 1, kColumns - 1, parent));
        }
    }
    changed_.clear();
}

// Indexes that are invalid or belong to another model give nullptr. A child's row is checked
// against the live children vector so an out-of-range row is never read.
Par2ViewRow* Par2Model::rowOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    const Par2ViewRow* set = setOfIndex(index);
    if (!set) {
        if (index.row() >= static_cast<int>(sets_.size())) return nullptr;
        return const_cast<Par2ViewRow*>(sets_[static_cast<std::size_t>(index.row())]);
    }
    if (index.row() >= static_cast<int>(set->children.size())) return nullptr;
    return set->children[static_cast<std::size_t>(index.row())].get();
}

// A child row is searched for only among the children already announced (childCounts_), so no
// index is made for a row the views do not know yet; a row that is not found gives an invalid
// index.
QModelIndex Par2Model::indexOf(const Par2ViewRow* row, int column) const {
    if (!row) return {};
    if (row->kind == Par2ViewRow::SetRow) {
        auto it = position_.find(row);
        return it == position_.end() ? QModelIndex() : createIndex(it->second, column, nullptr);
    }
    auto it = position_.find(row->parent);
    if (it == position_.end()) return {};
    const auto& children = row->parent->children;
    for (std::size_t i = 0; i < children.size() && static_cast<int>(i) < childCounts_[static_cast<std::size_t>(it->second)]; ++i)
        if (children[i].get() == row) return createIndex(static_cast<int>(i), column, const_cast<Par2ViewRow*>(row->parent));
    return {};
}

// A parent index with a non-null pointer is itself a child, so the tree never goes deeper than two
// levels.
QModelIndex Par2Model::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumns) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(sets_.size())) return {};
        return createIndex(row, column, nullptr);
    }
    if (setOfIndex(parent) || parent.row() >= static_cast<int>(sets_.size())) return {};
    const auto pos = static_cast<std::size_t>(parent.row());
    if (row >= childCounts_[pos]) return {};
    return createIndex(row, column, const_cast<Par2ViewRow*>(sets_[pos]));
}

// A child's parent is its set's current position in column 0, and a top-level index has no parent.
QModelIndex Par2Model::parent(const QModelIndex& child) const {
    const Par2ViewRow* set = child.isValid() ? setOfIndex(child) : nullptr;
    if (!set) return {};
    auto it = position_.find(set);
    return it == position_.end() ? QModelIndex() : createIndex(it->second, 0, nullptr);
}

// Only column 0 of a set row has children, and the count comes from childCounts_, so new rows
// appear only once their insertion has been announced.
int Par2Model::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(sets_.size());
    if (parent.column() != 0 || setOfIndex(parent) || parent.row() >= static_cast<int>(sets_.size())) return 0;
    return childCounts_[static_cast<std::size_t>(parent.row())];
}

int Par2Model::columnCount(const QModelIndex&) const { return kColumns; }

QVariant Par2Model::data(const QModelIndex& index, int role) const {
    const Par2ViewRow* row = rowOf(index);
    if (!row) return {};
    const auto column = static_cast<Par2Column>(index.column());
    const bool setRow = row->kind == Par2ViewRow::SetRow;
    switch (role) {
    // Texts of every column and row kind come from Par2View::columnText.
    case Qt::DisplayRole: return QString::fromStdString(Par2View::columnText(*row, column));
    case Qt::ToolTipRole:  // the whole text of a column that may be narrower than it
        if (column == ColInfo && setRow) return QString::fromStdString(Par2View::columnText(*row, column));
        return {};
    case Qt::TextAlignmentRole:
        if (column == ColSize) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (column == ColBlocks || column == ColUnrar || column == ColProgress) return QVariant::fromValue(Qt::AlignCenter);
        return {};
    case Qt::FontRole:
        if (setRow) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    // Only child rows are coloured by status; set rows get bold text instead.
    case Qt::BackgroundRole: return setRow ? QVariant() : statusBackground(row->status);
    case Qt::DecorationRole:
        if (!setRow) return {};
        // The set column shows the plain status icon, greyed while the set is busy.
        if (column == ColPar2Set) return statusIcon(row->plainStatus(), row->busy());
        if (column == ColUnrar) return unrarIcon(row->unrarState);
        return {};
    case BarRole:
        // The value appears only in the Progress column during the unraring or repairing phase, so
        // the bar delegate draws nothing in other phases.
        if (column == ColProgress && (row->phase == PhaseUnraring || row->phase == PhaseRepairing))
            return static_cast<int>(row->progress);
        return {};
    default: return {};
    }
}

QVariant Par2Model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size()) return {};
    return headers_[section];
}

// Either the edit or the display role sets the caption, and headerDataChanged is emitted for that
// one section.
bool Par2Model::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= headers_.size())
        return false;
    headers_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace vexlo
