/*
 * Builds the PAR2 tab: a tree over a Par2Model of the controller's PAR2 view, a context menu of
 * commands, and reordering of set rows by dragging. Commands read the selection through
 * selectedRows and pass it on to the PAR2 thread as import jobs, commands, a stop or delete
 * requests. Reordering works on the view itself through moveSetRow; the model follows through the
 * view's change callback, and reselect restores the selection afterwards. prepareMenu sets the
 * actions' enablings from the selection and runs again on every selection change and every row
 * insertion, removal, reset or layout change. The controller's status tick drives the model's
 * refresh.
 */
#include "ui/par2/Par2Tab.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/AppController.h"
#include "postproc/Par2Job.h"
#include "postproc/Par2Thread.h"
#include "postproc/Par2View.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/par2/Par2Model.h"
#include "ui/shared/ProgressBarDelegate.h"

namespace vexlo {

namespace {
bool isSetRow(const Par2ViewRow* r) { return r && r->kind == Par2ViewRow::SetRow; }
// The set a row stands for: its own or its set row's.
TPar2* setOf(const Par2ViewRow* r) { return isSetRow(r) ? r->set : r->parent ? r->parent->set : nullptr; }
}  // namespace

Par2Tab::Par2Tab(AppController& c, QWidget* parent) : QWidget(parent), c_(c) {
    model_ = new Par2Model(*c_.par2View(), this);
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("par2tree"));
    tree_->setModel(model_);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setUniformRowHeights(true);
    // The delegate draws the progress bar from the value the model returns for BarRole.
    tree_->setItemDelegateForColumn(ColProgress, new ProgressBarDelegate(Par2Model::BarRole, tree_));
    tree_->header()->setSectionsMovable(true);
    tree_->setColumnWidth(ColPar2Set, 300);
    tree_->setColumnWidth(ColBlocks, 75);
    tree_->setColumnWidth(ColInfo, 75);
    tree_->setColumnWidth(ColUnrar, 38);
    // The stored widths, visibility and order; stored back when the program closes.
    // Info gives way so that Unrar and the progress of a repair stay in view.
    keepColumns(tree_, c_, ViewId::Par2Tree, ColInfo);
    // The viewport filter implements dragging set rows, handled in eventFilter.
    tree_->viewport()->installEventFilter(this);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PAR2_popup"));
    // The object name is what action() and prepareMenu use to find each action later.
    auto item = [this](QMenu* m, const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = m->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
        return a;
    };
    item(menu_, "PAR2_import", "Import PAR2 file(s)", [this] { chooseImportFiles(); });
    item(menu_, "PAR2_repair", "Repair PAR2 set", [this] { repairSelected(); });
    item(menu_, "PAR2_unrar", "Unrar PAR2 set", [this] { unrarSelected(); });
    QMenu* move = menu_->addMenu(QStringLiteral("Move"));
    move->setObjectName(QStringLiteral("PAR2_move"));
    // The submenu and its menu action share the name; prepareMenu finds the submenu itself by it.
    move->menuAction()->setObjectName(QStringLiteral("PAR2_move"));
    item(move, "PAR2_movetotop", "To top", [this] { moveSelected(Move::ToTop); });
    item(move, "PAR2_moveup", "Up", [this] { moveSelected(Move::Up); });
    item(move, "PAR2_movedown", "Down", [this] { moveSelected(Move::Down); });
    item(move, "PAR2_movetobottom", "To bottom", [this] { moveSelected(Move::ToBottom); });
    menu_->addSeparator();
    item(menu_, "PAR2_collapseall", "Collapse all", [this] { tree_->collapseAll(); });
    item(menu_, "PAR2_expandall", "Expand all", [this] { tree_->expandAll(); });
    menu_->addSeparator();
    item(menu_, "PAR2_stoprepair", "Stop PAR2 repairing process", [this] { stopRepair(); });
    QAction* del = item(menu_, "PAR2_delete", "Delete", [this] { deleteSelected(); });
    // With a widget shortcut on an action added to the tree, Delete works only while the tree has
    // focus.
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    del->setShortcutContext(Qt::WidgetShortcut);
    tree_->addAction(del);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        prepareMenu();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(&c_, &AppController::statusTicked, model_, &Par2Model::refresh);
    // The commands (and the Delete key) follow the selection, not only the menu's opening.
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Par2Tab::prepareMenu);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &Par2Tab::prepareMenu);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &Par2Tab::prepareMenu);
    connect(model_, &QAbstractItemModel::modelReset, this, &Par2Tab::prepareMenu);
    // Moved and removed sets come as a layout change: a deleted selected set leaves the selection.
    connect(model_, &QAbstractItemModel::layoutChanged, this, &Par2Tab::prepareMenu);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    prepareMenu();
}

// QObject::findChild searches recursively, so this also finds the actions inside the Move submenu,
// which is a child of menu_.
QAction* Par2Tab::action(const char* name) const { return menu_->findChild<QAction*>(QString::fromLatin1(name)); }

// Rows come in display order: each set row, if selected, followed by its selected children.
// rows.front() is therefore a set row only when the first selected row is a set; for example,
// selecting a file of set 0 and set row 1 puts the file first.
std::vector<Par2ViewRow*> Par2Tab::selectedRows() const {
    std::vector<Par2ViewRow*> rows;
    const QItemSelectionModel* sel = tree_->selectionModel();
    for (int s = 0; s < model_->rowCount(); ++s) {
        const QModelIndex set = model_->index(s, 0);
        if (sel->isRowSelected(s, {})) rows.push_back(model_->rowOf(set));
        for (int f = 0; f < model_->rowCount(set); ++f)
            if (sel->isRowSelected(f, set)) rows.push_back(model_->rowOf(model_->index(f, 0, set)));
    }
    return rows;
}

// Import needs a PAR2 thread. Repair needs every selected row, children included, to be repairable
// or failed. Unrar, Move and Delete need the first selected row to be a set row. Stop needs
// exactly one selected row that is repairing.
void Par2Tab::prepareMenu() {
    const auto rows = selectedRows();
    const bool any = !rows.empty();
    const bool firstIsSet = any && isSetRow(rows.front());
    const bool repairable = any && std::all_of(rows.begin(), rows.end(), [](const Par2ViewRow* r) {
        return r->status == SetRepairable || r->status == SetRepairFailed;
    });
    action("PAR2_import")->setEnabled(c_.par2Thread() != nullptr);
    action("PAR2_repair")->setEnabled(repairable);
    action("PAR2_unrar")->setEnabled(firstIsSet);
    menu_->findChild<QMenu*>(QStringLiteral("PAR2_move"))->setEnabled(firstIsSet);
    for (const char* n : {"PAR2_movetotop", "PAR2_moveup", "PAR2_movedown", "PAR2_movetobottom"})
        action(n)->setEnabled(firstIsSet);
    const bool hasRows = model_->rowCount() > 0;
    action("PAR2_collapseall")->setEnabled(hasRows);
    action("PAR2_expandall")->setEnabled(hasRows);
    action("PAR2_stoprepair")->setEnabled(rows.size() == 1 && rows.front()->status == SetRepairing);
    action("PAR2_delete")->setEnabled(firstIsSet);
}

// A cancelled dialog returns an empty list, so nothing is imported.
void Par2Tab::chooseImportFiles() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString::fromStdString(c_.options().DownloadDir),
                                      QStringLiteral("PAR2 file (*.par2)"));
    importFiles(files);
}

// Paths that are not regular files, or whose check fails, are skipped; each job gets the file and
// the folder it lies in.
void Par2Tab::importFiles(const QStringList& files) {
    TPar2thread* par2 = c_.par2Thread();
    if (!par2) return;
    for (const QString& f : files) {
        const std::filesystem::path p(f.toStdString());
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        par2->AddJob(Par2Job::import(p.string(), p.parent_path().string()));
    }
}

// The std::set sends each set one command even when a set row and its children are both selected;
// for example, set A's row and one of A's files give a single command for A.
void Par2Tab::commandForSelection(int command) {
    TPar2thread* par2 = c_.par2Thread();
    const auto rows = selectedRows();
    if (!par2 || rows.empty() || !isSetRow(rows.front())) return;
    std::set<TPar2*> done;
    for (const Par2ViewRow* r : rows) {
        TPar2* set = setOf(r);
        if (set && done.insert(set).second) par2->AddCommand(static_cast<TPar2thread::Command>(command), set);
    }
}

// The same rule as the Repair enabling is checked again before the command is sent.
void Par2Tab::repairSelected() {
    const auto rows = selectedRows();
    if (rows.empty() || !std::all_of(rows.begin(), rows.end(), [](const Par2ViewRow* r) {
            return r->status == SetRepairable || r->status == SetRepairFailed;
        }))
        return;
    commandForSelection(TPar2thread::CmdRepair);
}

void Par2Tab::unrarSelected() { commandForSelection(TPar2thread::CmdUnrar); }

// StopRepair takes no set, so it is called only when the single selected row is repairing.
void Par2Tab::stopRepair() {
    const auto rows = selectedRows();
    if (rows.size() == 1 && rows.front()->status == SetRepairing && c_.par2Thread()) c_.par2Thread()->StopRepair();
}

// Only set rows are asked for deletion; selected child rows are ignored.
void Par2Tab::deleteSelected() {
    TPar2thread* par2 = c_.par2Thread();
    const auto rows = selectedRows();
    if (!par2 || rows.empty() || !isSetRow(rows.front())) return;
    for (Par2ViewRow* r : rows)
        if (isSetRow(r)) par2->RequestDelete(r);
}

// Walks the wanted order and moves each set that is not already in place, rereading the view's
// list after every move. For example, [A,B,C] with target [C,A,B] moves C to 0, after which
// positions 1 and 2 already match.
void Par2Tab::reorder(const std::vector<const Par2ViewRow*>& order) {
    Par2View& view = *c_.par2View();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (view.sets()[i].get() != order[i]) view.moveSetRow(order[i], i);
}

// Each row found is selected from column 0 to ColProgress, replacing the whole previous selection;
// rows without an index are left out.
void Par2Tab::reselect(const std::vector<Par2ViewRow*>& rows) {
    QItemSelection sel;
    for (const Par2ViewRow* r : rows) {
        const QModelIndex i = model_->indexOf(r);
        if (i.isValid()) sel.select(i, model_->indexOf(r, ColProgress));
    }
    tree_->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

void Par2Tab::moveSelected(Move how) {
    const auto rows = selectedRows();
    if (rows.empty() || !isSetRow(rows.front())) return;
    std::vector<Par2ViewRow*> picked;
    std::set<const Par2ViewRow*> selected;
    for (Par2ViewRow* r : rows)
        if (isSetRow(r)) {
            picked.push_back(r);
            selected.insert(r);
        }
    std::vector<const Par2ViewRow*> order;
    for (const auto& r : c_.par2View()->sets()) order.push_back(r.get());
    auto isSel = [&](const Par2ViewRow* r) { return selected.count(r) != 0; };
    switch (how) {
    // stable_partition keeps the relative order inside both groups, so the selected sets reach the
    // top in their current order.
    case Move::ToTop: std::stable_partition(order.begin(), order.end(), isSel); break;
    case Move::ToBottom: std::stable_partition(order.begin(), order.end(), [&](const Par2ViewRow* r) { return !isSel(r); }); break;
    case Move::Up:
        // Each selected set swaps with an unselected set above it, so a block moves up one place
        // together; [A,B,C,D] with C and D selected becomes [A,C,D,B], and a selected top row
        // stays put.
        for (std::size_t i = 1; i < order.size(); ++i)
            if (isSel(order[i]) && !isSel(order[i - 1])) std::swap(order[i], order[i - 1]);
        break;
    case Move::Down:
        // Walking from the bottom moves a block down one place together; [A,B,C,D] with A and B
        // selected becomes [C,A,B,D].
        for (std::size_t i = order.size(); i-- > 1;)
            if (isSel(order[i - 1]) && !isSel(order[i])) std::swap(order[i], order[i - 1]);
        break;
    }
    reorder(order);
    reselect(picked);
}

// The selected sets other than the target are placed just before the target, in selection order;
// for example, [A,B,C,D] with B and D selected and dropped on A becomes [B,D,A,C].
void Par2Tab::dropBefore(const Par2ViewRow* target) {
    if (!isSetRow(target)) return;
    std::set<const Par2ViewRow*> moving;
    std::vector<Par2ViewRow*> picked;
    for (Par2ViewRow* r : selectedRows())
        if (isSetRow(r) && r != target) {
            moving.insert(r);
            picked.push_back(r);
        }
    // Dropping the only selected set on itself changes nothing.
    if (moving.empty()) return;
    std::vector<const Par2ViewRow*> order;
    for (const auto& r : c_.par2View()->sets()) {
        if (r.get() == target) order.insert(order.end(), picked.begin(), picked.end());
        if (!moving.count(r.get())) order.push_back(r.get());
    }
    reorder(order);
    reselect(picked);
}

bool Par2Tab::eventFilter(QObject* watched, QEvent* event) {
    // A set row dragged with the left button and let go on another set row goes before it.
    const QEvent::Type type = event->type();
    if (watched != tree_->viewport() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* me = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        dragging_ = false;
        // Every press ends a drag; only a left press records the start point.
        if (me->button() == Qt::LeftButton) pressAt_ = me->position().toPoint();
        break;
    case QEvent::MouseMove:
        // A drag starts only while the left button is held, the press was on a set row and the
        // mouse has moved at least the system drag distance.
        if ((me->buttons() & Qt::LeftButton) && isSetRow(model_->rowOf(tree_->indexAt(pressAt_))) &&
            (me->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance())
            dragging_ = true;
        if (dragging_) return true;  // no rubber-band selection while a row is dragged
        break;
    case QEvent::MouseButtonRelease:
        // A release over a child row or empty space makes dropBefore return without change, but
        // the event is still consumed.
        if (dragging_ && me->button() == Qt::LeftButton) {
            dragging_ = false;
            dropBefore(model_->rowOf(tree_->indexAt(me->position().toPoint())));
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vexlo
