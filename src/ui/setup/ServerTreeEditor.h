#pragma once
// The setup dialog's servers page: a tree of server groups (each root a main
// server, its children the backups, checked = enabled), the buttons that add,
// delete and move servers, and the server properties box with "Apply".
// Selecting one node (a click, a double click or Enter) loads its values into
// the boxes.
#include <QWidget>
#include <map>

#include "config/ServerList.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexlo {

class ServerTreeEditor : public QWidget {
    Q_OBJECT
public:
    explicit ServerTreeEditor(QWidget* parent = nullptr);

    // Builds the tree: each group's first server a root, the rest its children.
    void setServers(const TMultiservers& servers);
    // One group per root in tree order: the root, then its children; enabled = checked.
    TMultiservers servers() const;

    QTreeWidget* tree() const { return tree_; }
    QLineEdit* connectionsBox() const { return connections_; }

    // The buttons' actions.
    void addPrimary();
    void addBackup();
    void applyProperties();
    void deleteSelected();
    void move(int step);
    // Loads a node's values into the boxes (selecting a single node).
    void loadNode(QTreeWidgetItem* item);
    // Keeps what the boxes hold before the tree is read on OK: edits of the
    // node loaded into them are applied to it; a complete server that is in
    // no node yet becomes a new primary server. True when the tree changed.
    bool takePendingBoxes();

private:
    Tservers boxValues() const;
    // Focuses the first of name, address, port that is missing (port "0"); false then.
    bool boxesComplete();
    void boxesChanged();
    void updateButtons();
    QTreeWidgetItem* newItem(const Tservers& s);
    QTreeWidgetItem* singleSelected() const;
    bool inTree(const Tservers& s) const;
    void forget(QTreeWidgetItem* item);

    QTreeWidget* tree_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* connections_ = nullptr;
    QCheckBox* auth_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* ssl_ = nullptr;
    QCheckBox* selectGroup_ = nullptr;
    QCheckBox* articleCmd_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* addBackup_ = nullptr;
    std::map<const QTreeWidgetItem*, Tservers> values_;
    // The node whose values the boxes show, null once it is deleted.
    QTreeWidgetItem* loaded_ = nullptr;
    // The boxes were changed since they were loaded, added or applied.
    bool edited_ = false;
};

}  // namespace vexlo
