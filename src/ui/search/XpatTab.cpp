#include "ui/search/XpatTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppController.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/shared/PromptDialog.h"
#include "app/VersionCheck.h"
#include "base/Log.h"
#include "config/SearchHistory.h"
#include "queue/NzbNaming.h"
#include "queue/QueueText.h"
#include "search/server/ServerSearch.h"
#include "search/server/XpatImport.h"
#include "ui/search/XpatModel.h"
#include "ui/shared/ProgressBarDelegate.h"

namespace vexlo {

namespace {
template <class W>
W* named(W* w, const char* name, const char* hint = nullptr) {
    w->setObjectName(QString::fromLatin1(name));
    if (hint) w->setToolTip(QString::fromLatin1(hint));
    return w;
}
}  // namespace

XpatTab::XpatTab(AppController& app, ServerSearch& search, QWidget* parent)
    : QWidget(parent), app_(app), search_(search) {
    promptForName = [this](std::string& name, std::string& download, std::string& unrar) {
        return PromptDialog::askNameWith(this, app_.options(), name, download, unrar);
    };
    model_ = new XpatModel(search_.results(), this);
    chooseNzbFile = [this] {
        return QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(app_.options().NZBDir),
                                            QStringLiteral("NZB file (*.nzb)"));
    };
    buildControls();
    search_.results().onRowChanged = [this](XpatRow* row) { model_->rowChanged(row); };
    search_.onResultsChanged = [this] {
        model_->reload();
        applyHidden();
    };
    search_.onFavouritesChanged = [this] { reloadFavourites(); };
    search_.lists().onButtonsChanged = [this] { updateButtons(); };
    search_.lists().onFromNumber = [this](std::int64_t n) { fromEdit_->setText(QString::number(n)); };
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(500);
    connect(&filterTimer_, &QTimer::timeout, this, &XpatTab::applyFilter);
    connect(&app_, &AppController::housekeepingTicked, this, [this] {
        if (app_.options().XPATAgeing && isVisible()) ageRows();
    });
    reloadFavourites();
    updateButtons();
}

void XpatTab::buildControls() {
    groupToggle_ = named(new QToolButton(this), "XPAT_groupbutton", "Select one group to search");
    groupToggle_->setText(QStringLiteral("Group"));
    groupToggle_->setCheckable(true);
    groupToggle_->setChecked(true);
    searchBy_ = named(new QComboBox(this), "XPAT_whatcombo");
    searchBy_->addItems({QStringLiteral("subject"), QStringLiteral("poster")});
    searchType_ = named(new QComboBox(this), "XPAT_typecombo");
    searchType_->addItems({QStringLiteral("substrings"), QStringLiteral("wildmat")});
    pattern_ = named(new QComboBox(this), "XPAT_searchcombo", "Enter substrings or wildmat pattern");
    pattern_->setEditable(true);
    pattern_->setMinimumWidth(200);
    for (const auto& s : app_.options().SearchBoxes[static_cast<int>(SearchTab::XPAT)].searchstrings)
        pattern_->addItem(QString::fromStdString(s));
    pattern_->setCurrentText(QString());
    searchButton_ = named(new QPushButton(QStringLiteral("Search"), this), "XPAT_searchbutton", "Go go go!");
    abortButton_ = named(new QPushButton(QStringLiteral("Abort"), this), "XPAT_abortbutton", "Abort search");
    last_ = named(new QCheckBox(QStringLiteral("Last"), this), "XPAT_lastcheckbox");
    lastEdit_ = named(new QLineEdit(this), "XPAT_lastedit", "How many last messages to search");
    from_ = named(new QCheckBox(QStringLiteral("From"), this), "XPAT_fromcheckbox");
    fromEdit_ = named(new QLineEdit(this), "XPAT_fromedit", "Start search from message number");
    lastEdit_->setMaximumWidth(80);
    fromEdit_->setMaximumWidth(100);
    caseSensitive_ = named(new QCheckBox(QStringLiteral("Case sensitive"), this), "XPAT_casecheckbox",
                           "In case of substring search is substring case sensitive");
    clearButton_ = named(new QPushButton(QStringLiteral("Clear"), this), "XPAT_clearbutton", "Clear results");
    filterEdit_ = named(new QLineEdit(this), "XPAT_filteredit", "Filter subjects");
    filterToggle_ = named(new QToolButton(this), "XPAT_filtertoggle");
    filterToggle_->setCheckable(true);
    filterToggle_->setText(QStringLiteral("Include"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{groupToggle_, new QLabel(QStringLiteral("Search by"), this), searchBy_,
                                                      new QLabel(QStringLiteral("Type of search"), this), searchType_,
                                                      pattern_, searchButton_, abortButton_})
        bar->addWidget(w);
    bar->addStretch();
    auto* second = new QHBoxLayout;
    failure_ = named(new QLabel(this), "XPAT_statuslabel");
    failure_->setStyleSheet(QStringLiteral("color: #b00000;"));
    failure_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    for (QWidget* w : std::initializer_list<QWidget*>{last_, lastEdit_, from_, fromEdit_, caseSensitive_, clearButton_,
                                                      filterEdit_, filterToggle_})
        second->addWidget(w);
    second->addWidget(failure_, 1);

    favourites_ = named(new QTreeWidget(this), "favtree");
    favourites_->setHeaderLabels({QStringLiteral("Favourites")});
    favourites_->setRootIsDecorated(false);
    tree_ = named(new QTreeView(this), "xptree");
    tree_->setModel(model_);
    keepColumns(tree_, app_, ViewId::XpatTree);
    auto* statusBar = new ProgressBarDelegate(XpatModel::BarRole, tree_);
    statusBar->setColourRole(XpatModel::BarColoursRole);
    tree_->setItemDelegateForColumn(XpatModel::Status, statusBar);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setSectionsClickable(true);
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        model_->sort(column);
        applyHidden();
    });
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(favourites_);
    split->addWidget(tree_);
    split->setStretchFactor(1, 1);
    split->setSizes({app_.options().XpatFavouriteListWidth, 600});

    menu_ = named(new QMenu(this), "XPAT_popup");
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    item("XPAT_addtoqueue", "Add to queue", [this] { addToQueue(0); });
    item("XPAT_addtoqueuepaused", "Add to queue (paused)", [this] { addToQueue(1); });
    item("XPAT_open", "Open", [this] { addToQueue(2); });
    item("XPAT_exporttonzb", "Export to NZB", [this] { exportToNzb(); });
    item("XPAT_copysubject", "Copy subject to clipboard", [this] { copySubject(); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateButtons();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &XpatTab::updateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(second);
    layout->addWidget(split, 1);

    connect(groupToggle_, &QToolButton::toggled, favourites_, &QWidget::setVisible);
    connect(searchType_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i == 1) caseSensitive_->setChecked(false);
        caseSensitive_->setEnabled(i == 0);
    });
    connect(last_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(!on);
        fromEdit_->setEnabled(!on);
    });
    connect(from_, &QCheckBox::toggled, this, [this](bool on) {
        last_->setEnabled(!on);
        lastEdit_->setEnabled(!on);
    });
    connect(searchButton_, &QPushButton::clicked, this, &XpatTab::searchClick);
    connect(pattern_->lineEdit(), &QLineEdit::returnPressed, this, &XpatTab::searchClick);
    connect(abortButton_, &QPushButton::clicked, this, &XpatTab::abortClick);
    connect(clearButton_, &QPushButton::clicked, this, &XpatTab::clearClick);
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    connect(filterToggle_, &QToolButton::toggled, this, [this](bool exclude) {
        filterToggle_->setText(exclude ? QStringLiteral("Exclude") : QStringLiteral("Include"));
        applyFilter();
    });
    connect(favourites_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) {
        search_.groups().setFavouriteChecked(static_cast<std::size_t>(favourites_->indexOfTopLevelItem(it)),
                                             it->checkState(0) == Qt::Checked);
    });
}

void XpatTab::reloadFavourites() {
    QSignalBlocker block(favourites_);
    favourites_->clear();
    for (const FavouriteGroup& f : search_.groups().favourites()) {
        auto* it = new QTreeWidgetItem(favourites_, {QString::fromStdString(f.name)});
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, f.checked ? Qt::Checked : Qt::Unchecked);
    }
}

void XpatTab::searchClick() {
    const std::string text = pattern_->currentText().toStdString();
    auto& box = app_.options().SearchBoxes[static_cast<int>(SearchTab::XPAT)];
    if (recordSearch(box.searchstrings, text, searchHistoryLimit(app_.options(), SearchBoxKind::XPAT))) {
        QSignalBlocker block(pattern_);
        pattern_->clear();
        for (const auto& s : box.searchstrings) pattern_->addItem(QString::fromStdString(s));
        pattern_->setCurrentIndex(0);
    }
    XpatSearchParams p;
    p.group = search_.groups().searchGroup();
    p.text = text;
    p.byPoster = searchBy_->currentIndex() == 1;
    p.wildmat = searchType_->currentIndex() == 1;
    p.caseSensitive = caseSensitive_->isChecked();
    if (last_->isChecked()) p.last = lastEdit_->text().trimmed().toStdString();
    if (from_->isChecked()) p.from = fromEdit_->text().trimmed().toStdString();
    search_.search().start(p);
}

void XpatTab::abortClick() { search_.search().abort(); }

void XpatTab::clearClick() {
    // The list is empty again: the search it stopped no longer speaks for it.
    if (search_.results().limitReached()) search_.lists().searchFailure.clear();
    search_.results().clear();
    model_->reload();
    updateButtons();
}

void XpatTab::updateButtons() {
    const bool running = search_.lists().searchRunning;
    // A failed search says why, beside the controls and in the tooltip; a full
    // result list says so until it is cleared.
    const std::string why = search_.results().limitReached() ? search_.results().limitText() : search_.lists().searchFailure;
    const QString failure = running ? QString() : QString::fromStdString(why);
    failure_->setText(failure);
    failure_->setToolTip(failure);
    searchButton_->setEnabled(!running);
    abortButton_->setEnabled(running);
    const bool selected = tree_->selectionModel()->hasSelection();
    for (QAction* a : menu_->actions()) a->setEnabled(selected);
}

void XpatTab::applyFilter() {
    search_.results().setFilter(filterEdit_->text().toStdString(), !filterToggle_->isChecked());
    applyHidden();
}

void XpatTab::applyHidden() {
    const auto& rows = search_.results().rows();
    for (std::size_t i = 0; i < rows.size(); ++i) tree_->setRowHidden(static_cast<int>(i), QModelIndex(), rows[i]->hidden);
}

std::vector<XpatRow*> XpatTab::selectedRows() const {
    // Top to bottom, as the rows show.
    QModelIndexList rows = tree_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<XpatRow*> out;
    for (const QModelIndex& i : rows)
        if (XpatRow* r = model_->rowAt(i.row())) out.push_back(r);
    return out;
}

void XpatTab::addToQueue(int tag) {
    const auto rows = selectedRows();
    if (rows.empty()) return;
    const TOptions& o = app_.options();
    XpatQueueRequest request;
    request.mode = static_cast<XpatQueueRequest::Mode>(tag);
    if (tag == 2) {
        request.name = "Open";
        request.downloadFolder = o.DownloadDir;
    } else {
        std::string name = CleanFileName(rows.front()->Subject);
        const CollectionFolders folders = collectionFolders(name, o);
        std::string download = folders.download, unrar = folders.unrar;
        if (o.PromptForName && promptForName && !promptForName(name, download, unrar)) return;
        request.name = CleanFileName(name);
        request.downloadFolder = download;
        request.unrarFolder = unrar;
    }
    app_.queue().QueueExhausted = false;
    xpatAddToQueue(app_.queue(), o, search_.results(), rows, request);
}

void XpatTab::exportToNzb() {
    const auto rows = selectedRows();
    if (rows.empty()) return;
    QString file = chooseNzbFile();
    if (file.isEmpty()) return;
    if (!file.endsWith(QStringLiteral(".nzb"), Qt::CaseInsensitive)) file += QStringLiteral(".nzb");
    if (!xpatExportNzb(rows, file.toStdString(), versionText(kProgramVersion)))
        logMsg(LogTag::Main, "XPAT: " + file.toStdString() + " cannot be written", LogError);
    QDir::setCurrent(QString::fromStdString(app_.dataFolder().root.string()));
}

void XpatTab::copySubject() {
    const auto rows = selectedRows();
    if (!rows.empty()) QApplication::clipboard()->setText(QString::fromStdString(rows.front()->Subject));
}

void XpatTab::ageRows() {
    sinceAgeing_.start();
    search_.results().age(nowLocal());
    model_->refreshAll();
}

void XpatTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!sinceAgeing_.isValid() || sinceAgeing_.elapsed() > 59'000) ageRows();
}

}  // namespace vexlo
