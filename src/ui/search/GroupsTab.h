#pragma once
// The Newsgroups tab: "Get groups", the All/Fav pair, the filter, the status
// label and the group list ("groupstree"), whose checked rows are the XPAT
// favourites. The list itself is ServerSearch's GroupList.
#include <QTimer>
#include <QWidget>

class QLabel;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter();
    void applyHidden();
    void groupsChanged();

    AppController& app_;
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
