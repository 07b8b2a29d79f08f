#pragma once
// The Newsgroups tab: "Get groups", the All/Fav pair, the filter, the status
// label and the group list ("groupstree"), whose checked rows are the XPAT
// favourites. The list itself is ServerSearch's GroupList.
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;

namespace vexlo {

class AppController;
class GroupsModel;
class ServerSearch;

class GroupsTab : public QWidget {
    Q_OBJECT
public:
    GroupsTab(AppController& app, ServerSearch& search, QWidget* parent = nullptr);

    GroupsModel& model() { return *model_; }
    QTreeView& tree() { return *tree_; }
    QString statusText() const;

    void getGroupsClick();
    void showFavourites(bool fav);
    // The row menu ("NG_popup"): search the group on the Xpat tab (also a double
    // click), add it to or remove it from the favourites.
    QMenu* menu() const { return menu_; }
    void searchGroup(int row);
    void setFavourite(int row, bool on);
    // Shows the Xpat tab with its search box focused (set by the window).
    std::function<void()> showXpat;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    int currentRow() const;
    void applyFilter();
    void applyHidden();
    void groupsChanged();

    AppController& app_;
    QMenu* menu_ = nullptr;
    ServerSearch& search_;
    GroupsModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QPushButton* getGroups_ = nullptr;
    QToolButton* all_ = nullptr;
    QToolButton* fav_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer filterTimer_;
};

}  // namespace vexlo
