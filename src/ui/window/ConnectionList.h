#pragma once
// The connection list below the tabs: the thread list view with its bars and
// the menu "THR_popup" (Add thread with one item per usable server group,
// Enable thread, Disable thread).
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "ui/window/ConnectionModel.h"

class QMenu;
class QAction;

namespace vexlo {

class ConnectionList : public QTreeView {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool()> connected;                           // the Connect button is down
        std::function<std::vector<std::pair<std::string, int>>()> groups;  // "Add thread" items: name, 1-based group
        std::function<void(int slot)> disableWorker, enableWorker;
        std::function<void(int group)> addWorker;
    };

    ConnectionList(Tct* tct, Hooks hooks, QWidget* parent = nullptr);

    ConnectionModel& connectionModel() { return model_; }
    QMenu* menu() const { return menu_; }
    QAction* addThreadItem() const { return add_; }
    QAction* enableItem() const { return enable_; }
    QAction* disableItem() const { return disable_; }

    // The menu's opening step: rebuilds "Add thread" and sets the enablings.
    void prepareMenu();
    // Disables or enables the selected rows (each row once; rows without a number are skipped).
    void setSelectedDisabled(bool disabled);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    ConnectionModel model_;
    Hooks hooks_;
    QMenu* menu_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QAction* add_ = nullptr;
    QAction* enable_ = nullptr;
    QAction* disable_ = nullptr;
};

}  // namespace vexlo
