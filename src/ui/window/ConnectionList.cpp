/*
 * Shows the connection rows through its own ConnectionModel, with a context menu rebuilt from the
 * Hooks each time it opens. The list keeps no thread state of its own. Enabling and disabling go
 * through disableRows or enableRows and the hooks, and then one model refresh repaints the rows
 * that changed.
 */
#include "ui/window/ConnectionList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <set>

#include "engine/ServerTable.h"
#include "engine/ThreadRow.h"
#include "ui/shared/ProgressBarDelegate.h"

namespace vexlo {

ConnectionList::ConnectionList(Tct* tct, Hooks hooks, QWidget* parent)
    : QTreeView(parent), model_(tct, this), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("threadtree"));
    setModel(&model_);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 3 is drawn as a bar from the value the model returns for kBarRole.
    setItemDelegateForColumn(3, new ProgressBarDelegate(ConnectionModel::kBarRole, this));
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(true);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("THR_popup"));
    addMenu_ = menu_->addMenu(QStringLiteral("Add thread"));
    add_ = addMenu_->menuAction();
    add_->setObjectName(QStringLiteral("THR_addthreadmenuitem"));
    enable_ = menu_->addAction(QStringLiteral("Enable thread"));
    enable_->setObjectName(QStringLiteral("THR_enablethreadmenuitem"));
    disable_ = menu_->addAction(QStringLiteral("Disable thread"));
    disable_->setObjectName(QStringLiteral("THR_disablethreadmenuitem"));
    connect(enable_, &QAction::triggered, this, [this] { setSelectedDisabled(false); });
    connect(disable_, &QAction::triggered, this, [this] { setSelectedDisabled(true); });
    // aboutToShow runs prepareMenu before each opening, so the groups and enablings are read fresh
    // every time.
    connect(menu_, &QMenu::aboutToShow, this, &ConnectionList::prepareMenu);
}

void ConnectionList::prepareMenu() {
    // Drops the group items of the previous opening before the current groups are added.
    addMenu_->clear();
    if (hooks_.groups)
        for (const auto& [name, group] : hooks_.groups()) {
            QAction* a = addMenu_->addAction(QString::fromStdString(name));
            // The group is copied, so each action's lambda keeps its own group number.
            const int g = group;
            connect(a, &QAction::triggered, this, [this, g] {
                if (hooks_.addWorker) hooks_.addWorker(g);
            });
        }
    const std::size_t selected = selectionModel() ? static_cast<std::size_t>(selectionModel()->selectedRows().size()) : 0;
    // A missing connected hook counts as not connected, and a missing selection model counts as
    // zero rows. The number of "Add thread" items built above is passed on as well.
    const ThreadMenuState st = threadMenuState(hooks_.connected && hooks_.connected(),
                                               static_cast<std::size_t>(addMenu_->actions().size()), selected);
    add_->setEnabled(st.AddThread);
    enable_->setEnabled(st.EnableThread);
    disable_->setEnabled(st.DisableThread);
}

void ConnectionList::setSelectedDisabled(bool disabled) {
    // The set sorts the rows in ascending order and keeps each row once.
    std::set<int> rows;  // top to bottom
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows.insert(i.row());
    std::vector<ThreadRow*> selected;
    for (int row : rows)
        if (ThreadRow* r = model_.rowAt(row)) selected.push_back(r);
    // Only the slots returned by disableRows or enableRows are marked and passed to the hooks.
    for (int slot : disabled ? disableRows(selected) : enableRows(selected)) {
        model_.markChanged(slot);
        if (disabled && hooks_.disableWorker) hooks_.disableWorker(slot);
        if (!disabled && hooks_.enableWorker) hooks_.enableWorker(slot);
    }
    // Called once after the loop, so all the marked slots go out in a single update.
    model_.refresh();
}

// popup does not block, and aboutToShow runs prepareMenu before the menu appears.
void ConnectionList::contextMenuEvent(QContextMenuEvent* e) { menu_->popup(e->globalPos()); }

}  // namespace vexlo
