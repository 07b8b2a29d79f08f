/*
 * Builds and runs the Newsgroups tab on top of ServerSearch's GroupList, which owns the filter,
 * the favourites-only mode and each row's hidden flag. The tab pushes user input into the list and
 * mirrors its state back through applyHidden, which sets row visibility and the status label.
 * Filter typing is debounced by a 500 ms single-shot timer, and the All/Fav pair switches the
 * mode. When the search reports new groups, groupsChanged reloads the model and restores the
 * buttons and the filter text from the list. The stored list is requested each time the tab is
 * shown.
 */
#include "ui/search/GroupsTab.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "search/server/ServerSearch.h"
#include "ui/search/GroupsModel.h"

namespace vexlo {

namespace {
// Sets the object name and tool tip, then returns the same widget so creation stays one
// expression.
template <class W>
W* named(W* w, const char* name, const char* hint) {
    w->setObjectName(QString::fromLatin1(name));
    w->setToolTip(QString::fromLatin1(hint));
    return w;
}
}  // namespace

GroupsTab::GroupsTab(AppController& app, ServerSearch& search, QWidget* parent)
    : QWidget(parent), app_(app), search_(search) {
    model_ = new GroupsModel(search_.groups(), this);
    getGroups_ = named(new QPushButton(QStringLiteral("Get groups"), this), "NG_getgroupsbutton", "Retrieve group list from server");
    all_ = named(new QToolButton(this), "NG_allbutton", "Show all groups");
    fav_ = named(new QToolButton(this), "NG_favbutton", "Show favourite groups");
    all_->setText(QStringLiteral("All"));
    fav_->setText(QStringLiteral("Fav"));
    all_->setCheckable(true);
    fav_->setCheckable(true);
    // All starts checked; the exclusive group keeps exactly one of the pair checked.
    all_->setChecked(true);
    auto* pair = new QButtonGroup(this);
    pair->setExclusive(true);
    pair->addButton(all_);
    pair->addButton(fav_);
    filterEdit_ = named(new QLineEdit(this), "NG_filteredit", "Filter groups");
    // Shows 0/0 until applyHidden writes the list's own status text.
    status_ = named(new QLabel(QStringLiteral("0/0"), this), "NG_statuslabel", "");
    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{getGroups_, all_, fav_, filterEdit_, status_}) bar->addWidget(w);
    bar->addStretch();
    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("groupstree"));
    tree_->setModel(model_);
    keepColumns(tree_, app_, ViewId::GroupsTree);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->header()->setSectionsClickable(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tree_);

    // Hidden flags are set by row number, so after sorting moves the groups they have to be
    // applied again.
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        model_->sort(column);
        applyHidden();
    });
    connect(getGroups_, &QPushButton::clicked, this, &GroupsTab::getGroupsClick);
    connect(all_, &QToolButton::clicked, this, [this] { showFavourites(false); });
    connect(fav_, &QToolButton::clicked, this, [this] { showFavourites(true); });
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(500);
    connect(&filterTimer_, &QTimer::timeout, this, &GroupsTab::applyFilter);
    // Each keystroke restarts the timer, so applyFilter runs 500 ms after the last change.
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    model_->onChecked = [this] {
        if (search_.onFavouritesChanged) search_.onFavouritesChanged();
        // Outside favourites-only mode a tick change leaves the shown rows alone.
        if (search_.groups().favouritesOnly()) applyHidden();
    };
    // This replaces any earlier onGroupsChanged callback on the search.
    search_.onGroupsChanged = [this] { groupsChanged(); };
    buildMenu();
}

void GroupsTab::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("NG_popup"));
    auto item = [this](const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, std::move(fn));
        return a;
    };
    QAction* search = item("NG_searchgroup", "Search this group", [this] { searchGroup(currentRow()); });
    QAction* add = item("NG_addfavourite", "Add to favourites", [this] { setFavourite(currentRow(), true); });
    QAction* remove = item("NG_removefavourite", "Remove from favourites", [this] { setFavourite(currentRow(), false); });
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, [this, search, add, remove](const QPoint& pos) {
        const QModelIndex at = tree_->indexAt(pos);
        // A right click first makes the clicked row current so that the actions act on it; on
        // empty space the previous current row stays.
        if (at.isValid()) tree_->setCurrentIndex(at);
        const int row = currentRow();
        const auto& rows = search_.groups().rows();
        const bool valid = row >= 0 && static_cast<std::size_t>(row) < rows.size();
        search->setEnabled(valid);
        // The && short-circuit keeps rows[row] from being read when row is out of range.
        add->setEnabled(valid && !rows[static_cast<std::size_t>(row)].Favourite);
        remove->setEnabled(valid && rows[static_cast<std::size_t>(row)].Favourite);
        menu_->popup(tree_->viewport()->mapToGlobal(pos));
    });
    connect(tree_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { searchGroup(i.row()); });
}

int GroupsTab::currentRow() const {
    const QModelIndex i = tree_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void GroupsTab::setFavourite(int row, bool on) {
    // Going through setData gives the same dataChanged and onChecked path as ticking the box by
    // hand.
    if (row < 0 || row >= model_->rowCount()) return;
    model_->setData(model_->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void GroupsTab::searchGroup(int row) {
    const auto& rows = search_.groups().rows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    const std::string name = rows[static_cast<std::size_t>(row)].NewsgroupName;
    // A group that is not yet a favourite is added first, so that it shows up in favourites().
    if (!rows[static_cast<std::size_t>(row)].Favourite) setFavourite(row, true);
    // The group becomes the one favourite ticked for the search.
    const auto& favs = search_.groups().favourites();
    // Matching is by name. For example, with favourites a, b and c, searching b leaves only b
    // ticked.
    for (std::size_t i = 0; i < favs.size(); ++i) search_.groups().setFavouriteChecked(i, favs[i].name == name);
    if (search_.onFavouritesChanged) search_.onFavouritesChanged();
    if (showXpat) showXpat();
}

QString GroupsTab::statusText() const { return status_->text(); }

void GroupsTab::getGroupsClick() {
    // The button stays disabled until groupsChanged enables it again.
    getGroups_->setEnabled(false);
    search_.search().getGroups();
}

void GroupsTab::showFavourites(bool fav) {
    (fav ? fav_ : all_)->setChecked(true);
    {
        // Blocking the signal stops the clear from restarting the timer, and stopping the timer
        // drops any filter still pending from earlier typing.
        QSignalBlocker block(filterEdit_);
        filterEdit_->clear();
    }
    filterTimer_.stop();
    search_.groups().showFavouritesOnly(fav);
    applyHidden();
}

void GroupsTab::applyFilter() {
    // Surrounding spaces are trimmed before the text reaches the list.
    search_.groups().setFilter(filterEdit_->text().trimmed().toStdString());
    applyHidden();
}

void GroupsTab::applyHidden() {
    const auto& rows = search_.groups().rows();
    // Painting is paused so that the tree does not repaint once per row.
    tree_->setUpdatesEnabled(false);
    for (std::size_t i = 0; i < rows.size(); ++i) tree_->setRowHidden(static_cast<int>(i), QModelIndex(), rows[i].hidden);
    tree_->setUpdatesEnabled(true);
    status_->setText(QString::fromStdString(search_.groups().statusText()));
}

void GroupsTab::groupsChanged() {
    model_->reload();
    all_->setChecked(!search_.groups().favouritesOnly());
    fav_->setChecked(search_.groups().favouritesOnly());
    {
        // Blocked so that restoring the text does not start the filter timer.
        QSignalBlocker block(filterEdit_);
        filterEdit_->setText(QString::fromStdString(search_.groups().filter()));
    }
    applyHidden();
    getGroups_->setEnabled(true);
    if (search_.onFavouritesChanged) search_.onFavouritesChanged();
}

void GroupsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The file is allgroups.vex in the data folder's misc folder.
    search_.loadGroupsOnce(app_.dataFolder().misc() / "allgroups.vex");
}

}  // namespace vexlo
