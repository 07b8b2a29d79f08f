/*
 * Edits the servers as a two-level tree beside a box of property fields: each top-level item is a
 * main server and its children are the backups. values_ maps every item to its Tservers, while the
 * item itself shows only the name and the check state. servers() rebuilds the groups from values_
 * and reads enabled from the checks. loaded_ is the item whose values fill the boxes, and edited_
 * says whether the boxes changed since. Loading, adding, applying and takePendingBoxes reset both,
 * while boxesChanged, hooked to every box, sets edited_.
 */
#include "ui/setup/ServerTreeEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/setup/SetupBinder.h"

namespace vexlo {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QCheckBox* checkBox(const char* name, const char* caption, const char* hint, QWidget* parent) {
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->setToolTip(QLatin1String(hint));
    return c;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

ServerTreeEditor::ServerTreeEditor(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ServersPage"));
    auto* outer = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("servertree"));
    tree_->setHeaderHidden(true);
    // Several nodes can be selected for deleting; Apply, the moves, Add as backup and the loading
    // of the boxes act only when exactly one node is selected, through singleSelected.
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setToolTip(QStringLiteral("Click to select server, dbl click to display server properties"));
    left->addWidget(tree_, 1);
    auto* moves = new QHBoxLayout;
    QPushButton* up = button("servermoveup", "Move up", this);
    QPushButton* down = button("servermovedown", "Move down", this);
    QPushButton* del = button("serverdelete", "Delete server", this);
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addWidget(del);
    left->addLayout(moves);
    auto* adds = new QHBoxLayout;
    QPushButton* primary = button("serveraddprimary", "Add as primary", this);
    addBackup_ = button("serveraddbackup", "Add as backup", this);
    adds->addWidget(primary);
    adds->addWidget(addBackup_);
    left->addLayout(adds);
    outer->addLayout(left, 1);

    auto* props = new QGroupBox(QStringLiteral("Server properties"), this);
    auto* form = new QFormLayout(props);
    name_ = lineEdit("servername", props);
    address_ = lineEdit("serveraddress", props);
    port_ = lineEdit("serverport", props);
    // 119 and 1 are only starting values; the port checks below refuse just the exact text "0".
    port_->setText(QStringLiteral("119"));
    port_->setToolTip(QStringLiteral("Default port is 119, SSL default port is 563"));
    port_->setMaximumWidth(80);
    connections_ = lineEdit("serverconnections", props);
    connections_->setText(QStringLiteral("1"));
    connections_->setMaximumWidth(80);
    auth_ = checkBox("serverauth", "Server requires authentication", "", props);
    user_ = lineEdit("serverusername", props);
    password_ = lineEdit("serverpassword", props);
    password_->setEchoMode(QLineEdit::Password);
    ssl_ = checkBox("serverssl", "SSL", "Enable Secure Sockets Layer (encryption) protocol", props);
    selectGroup_ = checkBox("serverselectgroup", "Select group", "Enable if server requires selecting group before downloading articles", props);
    articleCmd_ = checkBox("serverarticlecmd", "ARTICLE cmd", "Use ARTICLE command instead of BODY to download articles", props);
    apply_ = button("serverapply", "Apply", props);
    apply_->setToolTip(QStringLiteral("Apply changes made to the server properties"));
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Address"), address_);
    form->addRow(QStringLiteral("Port"), port_);
    form->addRow(QStringLiteral("Number of connections"), connections_);
    form->addRow(auth_);
    form->addRow(QStringLiteral("Username"), user_);
    form->addRow(QStringLiteral("Password"), password_);
    form->addRow(ssl_);
    form->addRow(selectGroup_);
    form->addRow(articleCmd_);
    form->addRow(apply_);
    outer->addWidget(props, 1);

    // These three boxes drop anything after a first line break, both when it is pasted in and when
    // editing ends.
    for (QLineEdit* e : {address_, user_, password_}) SetupBinder::keepFirstLine(e);
    for (QLineEdit* e : {name_, address_, port_, connections_, user_, password_})
        connect(e, &QLineEdit::textChanged, this, &ServerTreeEditor::boxesChanged);
    for (QCheckBox* c : {auth_, ssl_, selectGroup_, articleCmd_})
        connect(c, &QCheckBox::toggled, this, &ServerTreeEditor::boxesChanged);
    // The handler is tied to clicked, which setChecked does not emit, so loadNode keeps the stored
    // port; a user's click replaces whatever port was typed.
    connect(ssl_, &QCheckBox::clicked, this, [this](bool on) { port_->setText(on ? QStringLiteral("563") : QStringLiteral("119")); });
    connect(auth_, &QCheckBox::toggled, this, [this](bool on) {
        user_->setEnabled(on);
        password_->setEnabled(on);
    });
    connect(up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down, &QPushButton::clicked, this, [this] { move(1); });
    connect(del, &QPushButton::clicked, this, &ServerTreeEditor::deleteSelected);
    connect(primary, &QPushButton::clicked, this, &ServerTreeEditor::addPrimary);
    connect(addBackup_, &QPushButton::clicked, this, &ServerTreeEditor::addBackup);
    connect(apply_, &QPushButton::clicked, this, &ServerTreeEditor::applyProperties);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { loadNode(item); });
    // Enter on a node does what a double click does.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), tree_, nullptr, nullptr, Qt::WidgetShortcut);
    // The shortcut is a WidgetShortcut, so Return acts only while the tree has focus; a null
    // current item is ignored by loadNode.
    connect(enter, &QShortcut::activated, this, [this] { loadNode(tree_->currentItem()); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A node that is already loaded is not reloaded, so selecting it again keeps edits not yet
        // applied.
        if (QTreeWidgetItem* one = singleSelected(); one && one != loaded_) loadNode(one);
        updateButtons();
    });
    user_->setEnabled(false);
    password_->setEnabled(false);
    apply_->setEnabled(false);
    updateButtons();
}

// Every item is registered in values_ here, keyed by its address; once it is added, the tree owns
// it.
QTreeWidgetItem* ServerTreeEditor::newItem(const Tservers& s) {
    auto* item = new QTreeWidgetItem(QStringList{qs(s.ServerName)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, s.Enabled ? Qt::Checked : Qt::Unchecked);
    values_[item] = s;
    return item;
}

void ServerTreeEditor::setServers(const TMultiservers& servers) {
    tree_->clear();
    values_.clear();
    loaded_ = nullptr;
    for (const Tserversarray& group : servers) {
        // Empty groups get no item, so servers() will not give them back.
        if (group.empty()) continue;
        QTreeWidgetItem* root = newItem(group.front());
        tree_->addTopLevelItem(root);
        for (std::size_t i = 1; i < group.size(); ++i) root->addChild(newItem(group[i]));
        root->setExpanded(true);
    }
}

TMultiservers ServerTreeEditor::servers() const {
    TMultiservers out;
    auto value = [this](const QTreeWidgetItem* item) {
        // at() needs every item to be in values_, which newItem ensures. Enabled comes from the
        // check, which the user can toggle without Apply.
        Tservers s = values_.at(item);
        s.Enabled = item->checkState(0) == Qt::Checked;
        return s;
    };
    for (int r = 0; r < tree_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* root = tree_->topLevelItem(r);
        Tserversarray group{value(root)};
        for (int c = 0; c < root->childCount(); ++c) group.push_back(value(root->child(c)));
        out.push_back(std::move(group));
    }
    return out;
}

Tservers ServerTreeEditor::boxValues() const {
    Tservers s;
    s.ServerName = name_->text().toStdString();
    s.ServerAddress = SetupBinder::firstLineTrimmed(address_->text()).toStdString();
    s.ServerPort = port_->text().toStdString();
    s.NumberOfConnections = connections_->text().toStdString();
    s.ReqAuth = auth_->isChecked();
    // Username and password are taken only when authentication is on, so a server without it
    // carries empty credentials.
    if (s.ReqAuth) {
        s.Username = SetupBinder::firstLineTrimmed(user_->text()).toStdString();
        s.Password = SetupBinder::firstLineTrimmed(password_->text()).toStdString();
    }
    s.UseSSL = ssl_->isChecked();
    s.SelectGroupFirst = selectGroup_->isChecked();
    s.UseArticleCmd = articleCmd_->isChecked();
    return s;
}

// Only port "0" is refused; any other text passes, an empty one included.
bool ServerTreeEditor::boxesComplete() {
    for (QLineEdit* e : {name_, address_})
        if (e->text().isEmpty()) {
            e->setFocus();
            return false;
        }
    if (port_->text() == QLatin1String("0")) {
        port_->setFocus();
        return false;
    }
    return true;
}

QTreeWidgetItem* ServerTreeEditor::singleSelected() const {
    const auto sel = tree_->selectedItems();
    return sel.size() == 1 ? sel.front() : nullptr;
}

void ServerTreeEditor::boxesChanged() {
    edited_ = true;
    // Apply lights up only for a single selection, the one node that Apply would write to.
    if (singleSelected()) apply_->setEnabled(true);
    updateButtons();
}

void ServerTreeEditor::updateButtons() {
    addBackup_->setEnabled(singleSelected() && !name_->text().isEmpty() && !address_->text().isEmpty() &&
                           port_->text() != QLatin1String("0"));
}

void ServerTreeEditor::addPrimary() {
    if (!boxesComplete()) return;
    // The new root becomes loaded_, so the boxes now count as its unedited values.
    QTreeWidgetItem* item = newItem(boxValues());
    tree_->addTopLevelItem(item);
    loaded_ = item;
    edited_ = false;
    apply_->setEnabled(false);
}

void ServerTreeEditor::addBackup() {
    QTreeWidgetItem* sel = singleSelected();
    if (!sel || !boxesComplete()) return;
    QTreeWidgetItem* item = newItem(boxValues());
    // A backup of a backup goes right after it under the same main server, while a backup of a
    // main server goes last among its children, so the tree stays two levels deep.
    if (QTreeWidgetItem* parent = sel->parent()) parent->insertChild(parent->indexOfChild(sel) + 1, item);
    else {
        sel->addChild(item);
        sel->setExpanded(true);
    }
    loaded_ = item;
    edited_ = false;
    apply_->setEnabled(false);
}

void ServerTreeEditor::applyProperties() {
    QTreeWidgetItem* sel = singleSelected();
    if (!sel || !boxesComplete()) return;
    Tservers s = boxValues();
    // The check, not the boxes, decides Enabled, so applying never flips it.
    s.Enabled = sel->checkState(0) == Qt::Checked;
    values_[sel] = s;
    sel->setText(0, qs(s.ServerName));
    if (sel == loaded_) edited_ = false;
    apply_->setEnabled(false);
}

void ServerTreeEditor::loadNode(QTreeWidgetItem* item) {
    if (!item || !values_.count(item)) return;
    const Tservers s = values_.at(item);
    name_->setText(qs(s.ServerName));
    address_->setText(qs(s.ServerAddress));
    connections_->setText(qs(s.NumberOfConnections));
    auth_->setChecked(s.ReqAuth);
    user_->setText(qs(s.Username));
    password_->setText(qs(s.Password));
    ssl_->setChecked(s.UseSSL);
    port_->setText(qs(s.ServerPort));
    selectGroup_->setChecked(s.SelectGroupFirst);
    articleCmd_->setChecked(s.UseArticleCmd);
    user_->setEnabled(s.ReqAuth);
    password_->setEnabled(s.ReqAuth);
    // The setText calls above fired boxesChanged; resetting edited_ and Apply here makes freshly
    // loaded values count as unedited.
    loaded_ = item;
    edited_ = false;
    apply_->setEnabled(false);
}

bool ServerTreeEditor::inTree(const Tservers& s) const {
    // Compares every field but Enabled, and compares credentials only when s needs authentication;
    // one match anywhere means the boxes hold nothing new.
    for (const auto& [item, v] : values_)
        if (v.ServerName == s.ServerName && v.ServerAddress == s.ServerAddress && v.ServerPort == s.ServerPort &&
            v.NumberOfConnections == s.NumberOfConnections && v.ReqAuth == s.ReqAuth &&
            (!s.ReqAuth || (v.Username == s.Username && v.Password == s.Password)) && v.UseSSL == s.UseSSL && v.SelectGroupFirst == s.SelectGroupFirst &&
            v.UseArticleCmd == s.UseArticleCmd)
            return true;
    return false;
}

bool ServerTreeEditor::takePendingBoxes() {
    // Unlike boxesComplete, an address of only spaces also counts as missing here, and nothing
    // takes focus.
    if (!edited_ || name_->text().isEmpty() || address_->text().trimmed().isEmpty() || port_->text() == QLatin1String("0"))
        return false;
    if (inTree(boxValues())) return false;
    // With a loaded node, the edits overwrite it and keep its check state. With none, for example
    // after it was deleted, the boxes become a new main server.
    if (loaded_) {
        Tservers s = boxValues();
        s.Enabled = loaded_->checkState(0) == Qt::Checked;
        values_[loaded_] = s;
        loaded_->setText(0, qs(s.ServerName));
        edited_ = false;
        apply_->setEnabled(false);
        return true;
    }
    addPrimary();
    return true;
}

void ServerTreeEditor::forget(QTreeWidgetItem* item) {
    // Children are forgotten too, since deleting an item also deletes its children.
    for (int c = 0; c < item->childCount(); ++c) forget(item->child(c));
    values_.erase(item);
    if (item == loaded_) loaded_ = nullptr;
}

void ServerTreeEditor::deleteSelected() {
    // A root's backups go with it; a backup whose root is also selected is gone already.
    QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    QList<QTreeWidgetItem*> roots;
    for (QTreeWidgetItem* item : sel)
        if (!item->parent() || !sel.contains(item->parent())) roots.push_back(item);
    // forget runs before delete, so no freed address stays a key in values_ or stays in loaded_.
    for (QTreeWidgetItem* item : roots) {
        forget(item);
        delete item;
    }
    updateButtons();
}

void ServerTreeEditor::move(int step) {
    QTreeWidgetItem* sel = singleSelected();
    if (!sel) return;
    QTreeWidgetItem* parent = sel->parent();
    // Moves happen among siblings only: a backup stays under its main server, and a main server
    // stays among the roots. For example, move(-1) on the root at index 2 of 3 moves it to 1; at
    // index 0 nothing happens.
    const int from = parent ? parent->indexOfChild(sel) : tree_->indexOfTopLevelItem(sel);
    const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
    const int to = from + step;
    if (to < 0 || to >= count) return;
    // Read before the take and set again after the insert, so a moved root keeps its backups shown
    // or hidden.
    const bool expanded = sel->isExpanded();
    if (parent) parent->insertChild(to, parent->takeChild(from));
    else tree_->insertTopLevelItem(to, tree_->takeTopLevelItem(from));
    sel->setExpanded(expanded);
    tree_->clearSelection();
    sel->setSelected(true);
    tree_->setCurrentItem(sel);
}

}  // namespace vexlo
