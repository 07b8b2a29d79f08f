/*
 * Implements the queue tree view over the shared Queue: multi-row selection held to one tree
 * level, an empty-queue hint painted over the viewport, the Delete key turned into a signal, and
 * drag and drop. Drags inside the view are checked with dropAllowed, carried out with dropBefore
 * on the Queue and then reported through rowsMoved. URLs dropped from outside the application
 * reach filesDropped as local paths. The one-level rule is hooked up in setModel, so it only runs
 * once a model has been set.
 */
#include "ui/queue/QueueTreeView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include "queue/QueueMove.h"
#include "queue/QueueSelection.h"
#include "ui/queue/QueueModel.h"

namespace vexlo {

// Drops default to MoveAction. Edit triggers are off so that Delete reaches keyPressEvent, and the
// custom policy leaves the context menu to whoever handles customContextMenuRequested.
QueueTreeView::QueueTreeView(Queue& queue, QWidget* parent) : QTreeView(parent), queue_(queue) {
    setObjectName(QStringLiteral("downtree"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
}

// Returns an empty vector while no model (and so no selection model) exists.
std::vector<QueueEntry*> QueueTreeView::selectedEntries() const {
    std::vector<QueueEntry*> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(QueueModel::entryOf(i));
    return sortedSelection(queue_, rows);
}

QueueEntry* QueueTreeView::currentEntry() const { return QueueModel::entryOf(currentIndex()); }

void QueueTreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { keepOneLevel(selected); });
}

// The level comes from the first newly selected index: a valid parent means file rows, none means
// top-level rows. For example, with two top-level rows selected, ctrl-clicking a child makes files
// true, so both top-level rows are deselected.
void QueueTreeView::keepOneLevel(const QItemSelection& selected) {
    if (selected.isEmpty()) return;
    const bool files = selected.indexes().front().parent().isValid();
    QItemSelection other;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (i.parent().isValid() != files) other.select(i, i);
    // The deselection emits selectionChanged again with an empty selected set, which returns at
    // once at the top.
    if (!other.isEmpty()) selectionModel()->select(other, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

QString QueueTreeView::shownHint() const {
    // Only the top level is counted, so any top-level row suppresses the hint; with no emptyHint
    // callback it stays empty too.
    if (!model() || model()->rowCount() > 0 || !emptyHint) return {};
    return emptyHint();
}

void QueueTreeView::paintEvent(QPaintEvent* e) {
    QTreeView::paintEvent(e);
    const QString hint = shownHint();
    if (hint.isEmpty()) return;
    QPainter p(viewport());
    QFont f = p.font();
    // The hint is drawn after the normal paint, 15% larger, in the disabled text colour, inset 24
    // px on each side.
    f.setPointSizeF(f.pointSizeF() * 1.15);
    p.setFont(f);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, hint);
}

void QueueTreeView::keyPressEvent(QKeyEvent* e) {
    // While an editor is open the key goes to the base class instead.
    if (e->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit deletePressed();
        return;
    }
    QTreeView::keyPressEvent(e);
}

bool QueueTreeView::acceptsDrag(QDropEvent* e) const {
    if (e->source() == this) return dropAllowed(queue_, selectedEntries(), QueueModel::entryOf(indexAt(e->position().toPoint())));
    // A drag started by another widget of this application is refused; a drag with no source comes
    // from outside and needs URLs.
    if (e->source()) return false;  // other controls
    return e->mimeData()->hasUrls();
}

void QueueTreeView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this || (!e->source() && e->mimeData()->hasUrls()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void QueueTreeView::dragMoveEvent(QDragMoveEvent* e) {
    // The base call keeps auto-scroll and the drop indicator; its accept decision is then replaced
    // by acceptsDrag, which also checks the target row.
    QTreeView::dragMoveEvent(e);
    if (acceptsDrag(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void QueueTreeView::dropEvent(QDropEvent* e) {
    if (!acceptsDrag(e)) {
        e->ignore();
        return;
    }
    if (e->source() == this) {
        dropBefore(queue_, selectedEntries(), QueueModel::entryOf(indexAt(e->position().toPoint())));
        // The rows are moved here; the view must not remove them as a move would.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        if (rowsMoved) rowsMoved();
        return;
    }
    // Non-local URLs are skipped; if none remain, the drop is still accepted but filesDropped is
    // not called.
    std::vector<std::string> paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    e->acceptProposedAction();
    // The Shift state is read at drop time and passed as the paused flag.
    if (filesDropped && !paths.empty()) filesDropped(paths, QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

}  // namespace vexlo
