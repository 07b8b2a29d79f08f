/*
 * Builds and runs the Newznab search tab: a NewznabSearch owned by the tab does the querying, a
 * NewznabModel shows its rows, and a WordFilterProxy sits between that model and the tree view.
 * Button clicks and the row menu call into the search. The search's rowsChanged, statusChanged and
 * requestEnded signals flow back to reload the model, set the status label and refresh which
 * controls are enabled. The settingsApplied signal aborts any running request before the indexers
 * are re-read. Every control gets an object name through named().
 */
#include "ui/search/NewznabTab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppController.h"
#include "queue/ImportnzbThread.h"
#include "search/newznab/NewznabSearch.h"
#include "ui/search/NewznabModel.h"
#include "ui/shared/WordFilterProxy.h"

namespace vexlo {

namespace {

// Sets the widget's object name and hands the same pointer back, so a widget can be created, named
// and stored in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

// The search is built before the model and proxy because both refer to it. Controls are built
// before the list because buildList adds the tree to the layout that buildControls creates.
NewznabTab::NewznabTab(AppController& app, QWidget* parent)
    : QWidget(parent), app_(app), search_(std::make_unique<NewznabSearch>(app.options(), app.dataFolder().root)) {
    // Forwards each import request to the application's import thread. When there is no import
    // thread, the request is dropped.
    search_->setImportSink([this](const ImportRequest& r) {
        if (TImportnzbThread* import = app_.importThread())
            import->AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder);
    });
    model_ = new NewznabModel(*search_, this);
    proxy_ = new WordFilterProxy(this);
    proxy_->setSourceModel(model_);
    buildControls();
    buildList();
    // A changed row set is pushed to the model first, so that updateButtons reads the new row
    // count.
    connect(search_.get(), &NewznabSearch::rowsChanged, this, [this] {
        model_->reload();
        updateButtons();
    });
    connect(search_.get(), &NewznabSearch::statusChanged, status_, &QLabel::setText);
    connect(search_.get(), &NewznabSearch::requestEnded, this, &NewznabTab::updateButtons);
    // Each keystroke in the filter box restarts this single-shot timer, so the filter runs once,
    // 300 ms after the last change.
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(300);
    connect(&filterTimer_, &QTimer::timeout, this, &NewznabTab::applyFilter);
    // The setup dialog's OK may have changed the indexers or the proxy.
    connect(&app_, &AppController::settingsApplied, this, [this] {
        // A running request is aborted before applyOptions, so no reply arrives for an indexer
        // list that has just been replaced.
        if (search_->busy()) search_->abort();
        search_->applyOptions();
        fillIndexers();
        updateButtons();
    });
    fillIndexers();
    // Only the indexer count decides the first status text. With none enabled, updateButtons also
    // leaves Search disabled.
    status_->setText(search_->indexerNames().empty() ? QStringLiteral("No Newznab indexer is enabled") : QStringLiteral("No results"));
    updateButtons();
}

NewznabTab::~NewznabTab() = default;

void NewznabTab::buildControls() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    searchBox_ = named(new QComboBox(this), "NZNAB_searchcombo");
    searchBox_->setEditable(true);
    searchBox_->setMinimumWidth(260);
    connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this, &NewznabTab::searchClick);
    indexer_ = named(new QComboBox(this), "NZNAB_indexercombo");
    kind_ = named(new QComboBox(this), "NZNAB_kindcombo");
    kind_->addItems({QStringLiteral("Search"), QStringLiteral("TV"), QStringLiteral("Movie")});
    categories_ = named(new QLineEdit(this), "NZNAB_catedit");
    categories_->setPlaceholderText(QStringLiteral("Categories"));
    categories_->setToolTip(QStringLiteral("Category numbers separated by commas, e.g. 5000,5040"));
    categories_->setMaximumWidth(120);
    searchButton_ = named(new QPushButton(QStringLiteral("Search"), this), "NZNAB_searchbutton");
    moreButton_ = named(new QPushButton(QStringLiteral("More"), this), "NZNAB_morebutton");
    abortButton_ = named(new QPushButton(QStringLiteral("Abort"), this), "NZNAB_abortbutton");
    clearButton_ = named(new QPushButton(QStringLiteral("Clear"), this), "NZNAB_clearbutton");
    connect(searchButton_, &QPushButton::clicked, this, &NewznabTab::searchClick);
    connect(moreButton_, &QPushButton::clicked, this, &NewznabTab::moreClick);
    connect(abortButton_, &QPushButton::clicked, this, &NewznabTab::abortClick);
    connect(clearButton_, &QPushButton::clicked, this, &NewznabTab::clearClick);
    for (QWidget* w : std::initializer_list<QWidget*>{searchBox_, indexer_, kind_, categories_, searchButton_, moreButton_,
                                                      abortButton_, clearButton_})
        row->addWidget(w);
    row->addStretch(1);
    lay->addLayout(row);

    auto* second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    filterEdit_ = named(new QLineEdit(this), "NZNAB_filteredit");
    filterEdit_->setToolTip(QStringLiteral("Show only the rows whose subject holds every word"));
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    second->addWidget(filterEdit_, 1);
    status_ = named(new QLabel(this), "NZNAB_statuslabel");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    second->addWidget(status_, 2);
    lay->addLayout(second);
}

void NewznabTab::buildList() {
    tree_ = named(new QTreeView(this), "NZNAB_tree");
    tree_->setModel(proxy_);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setStretchLastSection(false);
    // Only the Subject column takes the spare width; the others keep their own sizes.
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The selection is cleared before the model reorders its rows. The indicator then reads
        // the direction back from the model, because a repeated click on the same column flips it
        // rather than following the header.
        tree_->clearSelection();
        model_->sort(column);
        tree_->header()->setSortIndicatorShown(true);
        tree_->header()->setSortIndicator(column, model_->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(tree_, &QTreeView::doubleClicked, this, [this] { addToQueue(false); });
    static_cast<QVBoxLayout*>(layout())->addWidget(tree_, 1);

    menu_ = named(new QMenu(this), "NZNAB_popup");
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    item("NZNAB_addtoqueue", "Add to queue", [this] { addToQueue(false); });
    item("NZNAB_addtoqueuepaused", "Add to queue (paused)", [this] { addToQueue(true); });
    item("NZNAB_copysubject", "Copy subject to clipboard", [this] { copySubject(); });
    // Enabled states are refreshed just before the menu appears, so the actions match the current
    // selection and busy state.
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateButtons();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &NewznabTab::updateButtons);
}

// Keeps the chosen indexer by name across a refill. For example, "alpha" at 1 becomes "All
// indexers, beta, alpha" and findText gives 2. A name that is gone gives -1, which falls back to
// 0. Index 0 is always "All indexers", so an empty current text also selects it.
void NewznabTab::fillIndexers() {
    const QString current = indexer_->currentIndex() > 0 ? indexer_->currentText() : QString();
    indexer_->clear();
    indexer_->addItem(QStringLiteral("All indexers"));
    for (const auto& n : search_->indexerNames()) indexer_->addItem(QString::fromStdString(n));
    const int at = current.isEmpty() ? 0 : indexer_->findText(current);
    indexer_->setCurrentIndex(at < 0 ? 0 : at);
}

void NewznabTab::searchClick() {
    if (search_->busy()) return;
    NewznabQuery q;
    q.text = searchBox_->currentText().trimmed().toStdString();
    // currentIndex is -1 when the combo has no current item, so the index is clamped to 0, the
    // first kind.
    q.kind = static_cast<NewznabQuery::Kind>(std::max(0, kind_->currentIndex()));
    // Spaces are stripped, so "5000, 5040" is sent as "5000,5040".
    q.categories = categories_->text().remove(' ').toStdString();
    // A query needs either text or categories; with both empty nothing is sent.
    if (q.text.empty() && q.categories.empty()) return;
    // The text goes to the top of the history only when it is not already listed.
    if (searchBox_->findText(searchBox_->currentText()) < 0) searchBox_->insertItem(0, searchBox_->currentText());
    // An empty indexer name stands for index 0, which queries every indexer.
    search_->search(q, indexer_->currentIndex() > 0 ? indexer_->currentText().toStdString() : std::string());
    updateButtons();
}

void NewznabTab::moreClick() {
    search_->nextPage();
    updateButtons();
}

void NewznabTab::abortClick() { search_->abort(); }

// Clear is ignored while a request runs. The row change is then reported back through rowsChanged.
void NewznabTab::clearClick() {
    if (search_->busy()) return;
    search_->clear();
}

// Each proxy index is mapped to the source model to find its row. Sorting by the proxy row number
// gives the order shown on screen. Indexes whose rowAt is null are skipped.
std::vector<NewznabRow*> NewznabTab::selectedRows() const {
    std::vector<std::pair<int, NewznabRow*>> rows;
    for (const QModelIndex& i : tree_->selectionModel()->selectedRows())
        if (NewznabRow* r = model_->rowAt(proxy_->mapToSource(i).row())) rows.emplace_back(i.row(), r);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<NewznabRow*> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
}

void NewznabTab::addToQueue(bool paused) {
    const std::vector<NewznabRow*> rows = selectedRows();
    // Nothing is queued while a request runs or when no row is chosen.
    if (rows.empty() || search_->busy()) return;
    search_->addToQueue(std::vector<const NewznabRow*>(rows.begin(), rows.end()), paused);
    updateButtons();
}

void NewznabTab::copySubject() {
    QStringList subjects;
    // All selected subjects are joined one per line, top to bottom. The clipboard is left
    // untouched when nothing is selected.
    for (const NewznabRow* r : selectedRows()) subjects << QString::fromStdString(r->title);
    if (!subjects.isEmpty()) QApplication::clipboard()->setText(subjects.join('\n'));
}

// The proxy matches the filter words without regard to case.
void NewznabTab::applyFilter() { proxy_->setWords(filterEdit_->text(), Qt::CaseInsensitive); }

void NewznabTab::updateButtons() {
    const bool busy = search_->busy();
    const bool any = !search_->indexerNames().empty();
    // The null checks let this run before buildList has created the tree.
    const bool chosen = tree_ && tree_->selectionModel() && tree_->selectionModel()->hasSelection();
    searchButton_->setEnabled(!busy && any);
    // More needs an idle search that reports a further page.
    moreButton_->setEnabled(!busy && search_->hasMore());
    abortButton_->setEnabled(busy);
    clearButton_->setEnabled(!busy && !search_->rows().empty());
    // The row-menu actions need both a selection and an idle search.
    if (menu_)
        for (QAction* a : menu_->actions()) a->setEnabled(chosen && !busy);
}

}  // namespace vexlo
