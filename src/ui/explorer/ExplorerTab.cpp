/*
 * Builds a two-pane file browser. On the left is a folder tree over one file system model; on the
 * right, a sortable, editable list of the shown folder's entries over a second model seen through
 * a word filter proxy. showFolder records visited folders in a history list, and display shows a
 * folder without touching that list. Favourites are read from the favourites file as caption/path
 * line pairs and written back, with the explorer options, by store. Tool buttons are found again
 * by object name, so each must be added by addTool before toolButton asks for it.
 */
#include "ui/explorer/ExplorerTab.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/BinaryFile.h"
#include "base/Strings.h"
#include "config/LanguageTexts.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/shared/WordFilterProxy.h"

namespace vexlo {

namespace {
QString qstr(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ExplorerTab::ExplorerTab(TOptions& options, std::filesystem::path favoritesFile, QWidget* parent)
    : QWidget(parent), o_(options), favoritesFile_(std::move(favoritesFile)) {
    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("ExpTB1"));
    bar_->setIconSize(QSize(16, 16));
    // Checkable: its toggled signal shows and hides the folder tree.
    addTool("exp_foldersbutton", QStringLiteral("Folders"), QStringLiteral("Show/Hide folders panel"))->setCheckable(true);
    addTool("exp_backbutton", QStringLiteral("Back"), QStringLiteral("Back"));
    addTool("exp_nextbutton", QStringLiteral("Forward"), QStringLiteral("Forward"));
    addTool("exp_upbutton", QStringLiteral("Up"), QStringLiteral("Up"));
    addTool("exp_refrbutton", QStringLiteral("Refresh"), QStringLiteral("Refresh"));
    bar_->addSeparator()->setObjectName(QStringLiteral("exp_split"));
    addTool("exp_addfavbutton", QStringLiteral("Add"), QStringLiteral("Add current folder to favorits"));
    addTool("exp_delfavbutton", QStringLiteral("Remove"), QStringLiteral("Remove folder from favorits"));
    bar_->addSeparator()->setObjectName(QStringLiteral("exp_split1"));
    filter_ = new QLineEdit(bar_);
    filter_->setObjectName(QStringLiteral("exp_filteredit"));
    filter_->setPlaceholderText(QStringLiteral("Filter"));
    filter_->setToolTip(QStringLiteral("Filter files/folders"));
    filter_->setMaximumWidth(200);
    bar_->addWidget(filter_);
    favBar_ = new QToolBar(this);
    favBar_->setObjectName(QStringLiteral("ExpTB2"));
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("exp_pathedit"));

    dirs_ = new QFileSystemModel(this);
    // The tree shows only folders, hidden ones included, starting from the file system root.
    dirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    dirs_->setRootPath(QDir::rootPath());
    files_ = new QFileSystemModel(this);
    files_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Writable so that renaming in the list and mkdir in the New menu work through the model.
    files_->setReadOnly(false);
    proxy_ = new WordFilterProxy(this);
    proxy_->setSourceModel(files_);

    split_ = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeView(split_);
    tree_->setObjectName(QStringLiteral("expfolders"));
    tree_->setModel(dirs_);
    // Only the tree's name column stays visible.
    for (int c = 1; c < dirs_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    // Deep folders widen the column and scroll rather than show blank rows.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_ = new QTreeView(split_);
    list_->setObjectName(QStringLiteral("exptree"));
    list_->setModel(proxy_);
    list_->setRootIsDecorated(false);
    list_->setSortingEnabled(true);
    list_->sortByColumn(0, Qt::AscendingOrder);
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    split_->addWidget(tree_);
    split_->addWidget(list_);
    split_->setSizes({o_.ExpFoldersWidth, 600});
    tree_->setVisible(o_.ExpFoldersVisible);
    toolButton("exp_foldersbutton")->setChecked(o_.ExpFoldersVisible);
    // The stored column layout is applied, with a fresh TOptions' layout as the defaults.
    setupColumns(list_, o_.Views[static_cast<int>(ViewId::ExpTree)], TOptions().Views[static_cast<int>(ViewId::ExpTree)]);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    lay->addWidget(bar_);
    lay->addWidget(favBar_);
    lay->addWidget(path_);
    lay->addWidget(split_, 1);

    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    // Each keystroke restarts this single-shot timer, so the filter is applied 500 ms after the
    // last change.
    filterTimer_->setInterval(500);
    connect(filterTimer_, &QTimer::timeout, this, &ExplorerTab::applyFilterNow);
    connect(filter_, &QLineEdit::textChanged, this, &ExplorerTab::setFilter);
    connect(toolButton("exp_foldersbutton"), &QToolButton::toggled, tree_, &QWidget::setVisible);
    connect(toolButton("exp_backbutton"), &QToolButton::clicked, this, &ExplorerTab::back);
    connect(toolButton("exp_nextbutton"), &QToolButton::clicked, this, &ExplorerTab::forward);
    connect(toolButton("exp_upbutton"), &QToolButton::clicked, this, &ExplorerTab::up);
    connect(toolButton("exp_refrbutton"), &QToolButton::clicked, this, &ExplorerTab::refresh);
    connect(toolButton("exp_addfavbutton"), &QToolButton::clicked, this, [this] {
        // The caption is the folder's own name. A root such as "/" has an empty name, so the whole
        // path is used.
        addFavorite(QDir(current_).dirName().isEmpty() ? current_ : QDir(current_).dirName(), current_);
    });
    favDeleteMenu_ = new QMenu(this);
    favDeleteMenu_->setObjectName(QStringLiteral("favdeletepopup"));
    connect(toolButton("exp_delfavbutton"), &QToolButton::clicked, this, [this] {
        // The menu is rebuilt on each click, so each action's captured index matches the current
        // favourites list.
        favDeleteMenu_->clear();
        for (int i = 0; i < static_cast<int>(favorites_.size()); ++i)
            connect(favDeleteMenu_->addAction(favorites_[static_cast<std::size_t>(i)].first), &QAction::triggered, this,
                    [this, i] { removeFavorite(i); });
        favDeleteMenu_->addSeparator();
        favDeleteMenu_->exec(QCursor::pos());
    });
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& i) { showFolder(dirs_->filePath(i)); });
    connect(path_, &QLineEdit::returnPressed, this, [this] { showFolder(path_->text()); });
    connect(list_, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        // The view's index belongs to the proxy and must be mapped to the file model before asking
        // about the entry. Files are ignored.
        const QModelIndex s = proxy_->mapToSource(i);
        if (files_->isDir(s)) showFolder(files_->filePath(s));
    });

    // The "New" menu of the list: the new item is selected and put into rename.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QMenu menu(this);
        QMenu* newMenu = menu.addMenu(QStringLiteral("New"));
        QAction* folder = newMenu->addAction(QStringLiteral("Folder"));
        newMenu->addAction(QStringLiteral("Text document"));
        QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
        if (!chosen || current_.isEmpty()) return;
        // A free name is found by counting up: "New folder", then "New folder (2)", "New folder
        // (3)" and so on. Text documents become "New text document (2).txt".
        QString name = chosen == folder ? QStringLiteral("New folder") : QStringLiteral("New text document.txt");
        const QString base = name;
        for (int n = 2; QFileInfo::exists(QDir(current_).filePath(name)); ++n)
            name = chosen == folder ? QStringLiteral("%1 (%2)").arg(base).arg(n)
                                    : QStringLiteral("New text document (%1).txt").arg(n);
        QModelIndex made;
        if (chosen == folder) {
            made = files_->mkdir(files_->index(current_), name);
        } else {
            QFile f(QDir(current_).filePath(name));
            // The text document is created empty by opening it for writing.
            if (f.open(QIODevice::WriteOnly)) f.close();
            made = files_->index(f.fileName());
        }
        // When the model has no index for the new entry, the select-and-rename step is skipped.
        if (!made.isValid()) return;
        const QModelIndex view = proxy_->mapFromSource(made);
        list_->setCurrentIndex(view);
        list_->scrollTo(view);
        list_->edit(view);
    });

    loadFavorites();
    // The start folder falls back from the saved explorer folder to the download folder, then to
    // the home folder.
    QString start = qstr(o_.ExplorerFolder);
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = qstr(o_.DownloadDir);
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
    showFolder(start);
}

QToolButton* ExplorerTab::addTool(const char* name, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(bar_);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    bar_->addWidget(b);
    return b;
}

// Finds the button by the object name given in addTool. An unknown name gives null.
QToolButton* ExplorerTab::toolButton(const char* name) const { return bar_->findChild<QToolButton*>(QLatin1String(name)); }

void ExplorerTab::showFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QFileInfo(clean).isDir()) return;  // a vanished favourite shows nothing
    if (clean != current_) {
        // Forward entries past the current position are dropped before the new folder is appended.
        // Example: history A, B, C at position 1 (B), then showing D, gives A, B, D at position 2.
        // Showing the current folder again adds nothing but still redisplays it.
        history_.resize(static_cast<std::size_t>(historyPos_ + 1));
        history_.push_back(clean);
        historyPos_ = static_cast<int>(history_.size()) - 1;
    }
    display(clean);
}

void ExplorerTab::display(const QString& path) {
    current_ = path;
    // setRootPath loads the folder into the file model. The proxy is told which folder to filter,
    // and the list's root becomes that folder's proxy index.
    const QModelIndex src = files_->setRootPath(path);
    proxy_->setFolder(src);
    list_->setRootIndex(proxy_->mapFromSource(src));
    path_->setText(QDir::toNativeSeparators(path));
    tree_->setCurrentIndex(dirs_->index(path));
    updateEnablings();
}

void ExplorerTab::back() {
    if (historyPos_ <= 0) return;
    // Only the position moves; the history is kept so forward can return.
    display(history_[static_cast<std::size_t>(--historyPos_)]);
}

void ExplorerTab::forward() {
    if (historyPos_ + 1 >= static_cast<int>(history_.size())) return;
    display(history_[static_cast<std::size_t>(++historyPos_)]);
}

void ExplorerTab::up() {
    QDir d(current_);
    // cdUp fails at the root. Going up passes through showFolder and so adds a history entry.
    if (d.cdUp()) showFolder(d.absolutePath());
}

void ExplorerTab::refresh() {
    const QString p = current_;
    // The file model's root is cleared first, so display sets it anew instead of to an unchanged
    // path.
    files_->setRootPath(QString());
    display(p);
}

void ExplorerTab::updateEnablings() {
    toolButton("exp_backbutton")->setEnabled(historyPos_ > 0);
    toolButton("exp_nextbutton")->setEnabled(historyPos_ + 1 < static_cast<int>(history_.size()));
    toolButton("exp_upbutton")->setEnabled(!QDir(current_).isRoot());
}

// The text argument is unused; applyFilterNow reads the edit when the timer fires.
void ExplorerTab::setFilter(const QString&) { filterTimer_->start(); }

void ExplorerTab::applyFilterNow() {
    // Stopping the timer makes a direct call cancel a pending delayed one.
    filterTimer_->stop();
    proxy_->setWords(filter_->text(), o_.CaseInsensitiveSubjectfilters ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // The list's root is mapped again after the words change, so the list stays on the current
    // folder.
    list_->setRootIndex(proxy_->mapFromSource(files_->index(current_)));
}

QStringList ExplorerTab::shownNames() const {
    QStringList names;
    const QModelIndex root = list_->rootIndex();
    // These are the names of the rows the filter lets through, in the list's sort order.
    for (int r = 0; r < proxy_->rowCount(root); ++r) names << proxy_->index(r, 0, root).data().toString();
    return names;
}

void ExplorerTab::addFavorite(const QString& caption, const QString& path) {
    // favorites_ and favButtons_ are parallel lists kept in step by index. Duplicate paths are
    // allowed.
    favorites_.emplace_back(caption, path);
    auto* b = new QToolButton(favBar_);
    b->setText(caption);
    b->setToolTip(path);
    b->setAutoRaise(true);
    favBar_->addWidget(b);
    favButtons_.push_back(b);
    connect(b, &QToolButton::clicked, this, [this, b] {
        // The click looks up its own button each time, since removing an earlier favourite shifts
        // the indexes.
        for (std::size_t i = 0; i < favButtons_.size(); ++i)
            if (favButtons_[i] == b) showFolder(favorites_[i].second);
    });
}

void ExplorerTab::removeFavorite(int index) {
    // Out-of-range indexes are ignored. Otherwise the entry and its button are removed at the same
    // index.
    if (index < 0 || index >= static_cast<int>(favorites_.size())) return;
    favorites_.erase(favorites_.begin() + index);
    delete favButtons_[static_cast<std::size_t>(index)];
    favButtons_.erase(favButtons_.begin() + index);
}

// at() throws std::out_of_range for an index outside the list.
QToolButton* ExplorerTab::favoriteButton(int index) const { return favButtons_.at(static_cast<std::size_t>(index)); }

void ExplorerTab::loadFavorites() {
    std::string text;
    if (!loadFile(favoritesFile_, text)) return;
    const std::vector<std::string> lines = split(replaceAll(text, "\r", ""), '\n');
    // Lines pair up as caption, then path. Carriage returns were removed, so CRLF files read the
    // same. A last unpaired line is ignored, and a pair with both lines empty is skipped.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2)
        if (!lines[i].empty() || !lines[i + 1].empty()) addFavorite(qstr(lines[i]), qstr(lines[i + 1]));
}

void ExplorerTab::store() {
    std::string text;
    for (const auto& [caption, path] : favorites_) text += caption.toStdString() + "\n" + path.toStdString() + "\n";
    std::error_code ec;
    // ec keeps a failure to create the folder from throwing; the save is tried anyway.
    std::filesystem::create_directories(favoritesFile_.parent_path(), ec);
    saveFileAtomic(favoritesFile_, text);
    o_.ExplorerFolder = current_.toStdString();
    o_.ExpFoldersVisible = !tree_->isHidden();
    // The width is stored only while the tree is visible, so a hidden tree keeps the last stored
    // width.
    if (o_.ExpFoldersVisible) o_.ExpFoldersWidth = tree_->width();
    storeColumnLayout(list_->header(), o_.Views[static_cast<int>(ViewId::ExpTree)]);
}

void ExplorerTab::applyTexts(const LanguageTexts& texts) {
    // Captions and hints come through the window's tab toolbar walk; the width is ours.
    const int width = texts.number("ExpToolbar", "exp_foldersbutton_WIDTH", 0);
    // A missing or non-positive width leaves the button's size as it is.
    if (width > 0) toolButton("exp_foldersbutton")->setFixedWidth(width);
}

}  // namespace vexlo
