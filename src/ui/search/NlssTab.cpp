/*
 * Runs the NL SS search tab. A toolbar and a filter row drive an NlssSearch, whose NlssResults are
 * shown through an NlssModel in a tree view with a row menu. Dialogs are reached only through
 * function members set in the constructor: the name prompt, the NZB save dialog and the
 * status-page box. Search signals drive model reloads, the spinner in the Search button, status
 * texts and button states. Hidden rows are set by applyHidden after each reset, regrouping or
 * filter change. Most toolbar choices are written straight back to the options.
 */
#include "ui/search/NlssTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/shared/PromptDialog.h"
#include "app/VersionCheck.h"
#include "config/LanguageTexts.h"
#include "base/Log.h"
#include "queue/NzbNaming.h"
#include "queue/QueueText.h"
#include "search/nlss/NlssSearch.h"
#include "search/nlss/NlssStatusPage.h"
#include "ui/search/NlssModel.h"

namespace vexlo {

namespace {
// Four frames that spin() shows in turn on the Search button while a search runs.
const char* const kSpinner[] = {"--", "\\", "|", "/"};

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
}  // namespace

NlssTab::NlssTab(AppController& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      search_(std::make_unique<NlssSearch>(app.queue(), app.options(), versionText(kProgramVersion))),
      statusPage_(std::make_unique<NlssStatusPage>()) {
    // Lets the user edit the name and the download and unrar folders. A false return cancels
    // queueing.
    promptForName = [this](std::string& name, std::string& download, std::string& unrar) {
        return PromptDialog::askNameWith(this, app_.options(), name, download, unrar);
    };
    model_ = new NlssModel(search_->results(), this);
    // Proposes the file inside the NZB folder. QFileDialog returns an empty string on cancel.
    chooseNzbFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QString(),
                                            QString::fromStdString(app_.options().NZBDir) + "/" + proposed,
                                            QStringLiteral("NZB file (*.nzb)"));
    };
    showStatusPage = [this](const QString& text) { QMessageBox::information(this, QStringLiteral("NL SS"), text); };
    buildControls();
    search_->setLanguage(&app_.languageTexts());

    search_->results().onRowChanged = [this](NlssRow* row) { model_->rowChanged(row); };
    // The failure text goes into the tooltip only once the search is idle and the client reports
    // one. Otherwise the tooltip keeps the service messages set through messagesChanged.
    connect(search_.get(), &NlssSearch::statusChanged, status_, [this](const QString& text) {
        status_->setText(text);
        // A failure's reason; the service's messages use the tooltip otherwise.
        if (!search_->busy() && !search_->client().failure().isEmpty()) status_->setToolTip(search_->client().failure());
    });
    connect(search_.get(), &NlssSearch::messagesChanged, status_, &QLabel::setToolTip);
    connect(search_.get(), &NlssSearch::spin, this, &NlssTab::spin);
    // The view hides rows only through applyHidden, so each reset is followed by it to match the
    // rows' hidden flags.
    connect(search_.get(), &NlssSearch::rowsChanged, this, [this] {
        model_->reload();
        applyHidden();
    });
    connect(search_.get(), &NlssSearch::requestEnded, this, &NlssTab::updateButtons);
    // The status page text is shown whether or not its fetch succeeded; the success flag is
    // ignored.
    connect(statusPage_.get(), &NlssStatusPage::done, this, [this](const QString& text, bool) { showStatusPage(text); });
    filterTimer_.setSingleShot(true);
    // Each keystroke in a filter edit restarts this timer, so filtering runs 500 ms after the last
    // change.
    filterTimer_.setInterval(500);
    connect(&filterTimer_, &QTimer::timeout, this, &NlssTab::applyFilter);
    updateButtons();
}

NlssTab::~NlssTab() = default;

void NlssTab::buildControls() {
    const TOptions& o = app_.options();
    auto* bar = new QHBoxLayout;
    searchBox_ = named(new QComboBox(this), "NLSS_searchcombo");
    searchBox_->setEditable(true);
    searchBox_->setMinimumWidth(200);
    searchButton_ = named(new QPushButton(QStringLiteral("Search"), this), "NLSS_searchbutton");
    abortButton_ = named(new QPushButton(QStringLiteral("Abort"), this), "nlss_abortbutton");
    clearButton_ = named(new QPushButton(QStringLiteral("Clear"), this), "NLSS_clearbutton");
    typeBox_ = named(new QComboBox(this), "NLSS_typecombo");
    typeBox_->addItems({QStringLiteral("General"), QStringLiteral("Erotica")});
    // Stored indexes are clamped to the combos' ranges: type to 0 or 1, age to the last entry.
    typeBox_->setCurrentIndex(std::clamp(o.NLSSwhat, 0, 1));
    ageBox_ = named(new QComboBox(this), "NLSS_agecombo");
    // Adds the day count for each index while it stays below 200, always adding index 0. A final
    // "200" entry closes the list.
    for (int i = 0; nlssDaysForIndex(i) < 200 || i == 0; ++i) ageBox_->addItem(QString::number(nlssDaysForIndex(i)));
    ageBox_->addItem(QStringLiteral("200"));
    ageBox_->setCurrentIndex(std::clamp(o.NLSSdays, 0, ageBox_->count() - 1));
    collections_ = named(new QToolButton(this), "NLSS_collections");
    collections_->setText(QStringLiteral("Collections"));
    collections_->setCheckable(true);
    collections_->setChecked(o.NLSScoll);
    mode1_ = named(new QCheckBox(QStringLiteral("1st mode"), this), "NLSS_mode1");
    mode1sam_ = named(new QCheckBox(QStringLiteral("samples"), this), "NLSS_mode1sam");
    mode2_ = named(new QCheckBox(QStringLiteral("2nd mode"), this), "NLSS_mode2");
    mode1_->setChecked(o.NLSScollmode1);
    mode1sam_->setChecked(o.NLSScollmode1samples);
    mode2_->setChecked(o.NLSScollmode2);
    filterEdit_ = named(new QLineEdit(this), "NLSS_filteredit");
    filterToggle_ = named(new QToolButton(this), "NLSS_filtertoggle");
    filterToggle_->setCheckable(true);
    filterToggle_->setText(QStringLiteral("Include"));
    ageFrom_ = named(new QLineEdit(this), "NLSS_filteragefrom");
    ageTo_ = named(new QLineEdit(this), "NLSS_filterageto");
    ageFrom_->setPlaceholderText(QStringLiteral("From"));
    ageTo_->setPlaceholderText(QStringLiteral("To"));
    statusButton_ = named(new QPushButton(QStringLiteral("Status"), this), "NLSS_status");
    status_ = named(new QLabel(this), "NLSS_statuslabel");
    // Two rows, so the tab never makes the window wider than a small screen: the search
    // itself above, grouping and filters below. A long status text is cut, not widened for.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto separator = [this](const char* name) {
        auto* line = named(new QFrame(this), name);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    auto* ageLabel = named(new QLabel(QStringLiteral("Age"), this), "NLSS_ageflabel");
    for (QWidget* w : std::initializer_list<QWidget*>{searchBox_, searchButton_, abortButton_, clearButton_,
                                                      separator("NLSS_split1"), typeBox_, ageBox_,
                                                      separator("NLSS_split2"), statusButton_, status_})
        bar->addWidget(w);
    bar->setStretchFactor(status_, 1);
    auto* filters = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{collections_, mode1_, mode1sam_, mode2_, filterEdit_, filterToggle_,
                                                      ageLabel, ageFrom_, ageTo_})
        filters->addWidget(w);
    filters->addStretch();

    tree_ = named(new QTreeView(this), "nlsstree");
    tree_->setModel(model_);
    keepColumns(tree_, app_, ViewId::NLSSTree);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setUniformRowHeights(true);
    menu_ = named(new QMenu(this), "NLSS_popup");
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    item("NLSS_addtoqueue", "Add to queue", [this] { addToQueue(false); });
    item("NLSS_addtoqueuepaused", "Add to queue (paused)", [this] { addToQueue(true); });
    item("NLSS_open", "Open", [this] { open(); });
    item("NLSS_exporttonzb", "Export to NZB", [this] { exportToNzb(); });
    item("NLSS_copysubject", "Copy subject to clipboard", [this] { copySubject(); });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateButtons();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &NlssTab::updateButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(filters);
    layout->addWidget(tree_);

    // Shift held while clicking Search asks for a repeat search. Return in the box never does.
    connect(searchButton_, &QPushButton::clicked, this,
            [this] { searchClick(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] { searchClick(false); });
    connect(abortButton_, &QPushButton::clicked, this, [this] { search_->abort(); });
    connect(clearButton_, &QPushButton::clicked, this, &NlssTab::clearClick);
    connect(collections_, &QToolButton::toggled, this, &NlssTab::collectionsToggled);
    // The options follow each change at once, so the next start restores these choices.
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [this](int i) { app_.options().NLSSwhat = i; });
    connect(ageBox_, &QComboBox::currentIndexChanged, this, [this](int i) { app_.options().NLSSdays = i; });
    connect(mode1_, &QCheckBox::toggled, this, [this](bool on) { app_.options().NLSScollmode1 = on; });
    connect(mode1sam_, &QCheckBox::toggled, this, [this](bool on) { app_.options().NLSScollmode1samples = on; });
    connect(mode2_, &QCheckBox::toggled, this, [this](bool on) { app_.options().NLSScollmode2 = on; });
    for (QLineEdit* e : {filterEdit_, ageFrom_, ageTo_})
        connect(e, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    // When checked, the toggle excludes matching rows. Its caption follows the state, and the
    // filter is reapplied at once, without the timer.
    connect(filterToggle_, &QToolButton::toggled, this, [this](bool exclude) {
        filterToggle_->setText(exclude ? QStringLiteral("Exclude") : QStringLiteral("Include"));
        applyFilter();
    });
    connect(statusButton_, &QPushButton::clicked, this, [this] {
        statusPage_->fetch(QString::fromStdString(app_.options().Services.NLSSStatusUrl),
                           HttpFetcher::deadlineFor(app_.options()));
    });
}

void NlssTab::searchClick(bool repeat) {
    NlssSearch::SearchParams p;
    p.text = searchBox_->currentText().toStdString();
    p.category = typeBox_->currentIndex() == 1 ? NlssCategory::Erotica : NlssCategory::General;
    p.days = nlssDaysForIndex(ageBox_->currentIndex());
    p.repeat = repeat;
    p.collections = collections_->isChecked();
    p.modes = {mode1_->isChecked(), mode1sam_->isChecked(), mode2_->isChecked()};
    std::string error;
    // On failure the reason is logged, and the history and buttons are left as they were.
    if (!search_->search(p, error)) {
        logMsg(LogTag::Main, "NL SS: " + error, LogError);
        return;
    }
    // The text goes to the top of the history only when not already listed.
    if (searchBox_->findText(searchBox_->currentText()) < 0) searchBox_->insertItem(0, searchBox_->currentText());
    updateButtons();
}

void NlssTab::clearClick() {
    if (search_->busy()) return;
    search_->results().clear();
    model_->reload();
    updateButtons();
}

void NlssTab::collectionsToggled(bool down) {
    app_.options().NLSScoll = down;
    const NlssGroupingModes modes{mode1_->isChecked(), mode1sam_->isChecked(), mode2_->isChecked()};
    if (search_->busy()) {
        // While busy, only the grouping choice is stored; the results are not regrouped here.
        search_->setGrouping(down, modes);  // the reply's handling groups when it arrives
        return;
    }
    // Grouping uses the current time, since rows are grouped by age as well as subject.
    if (down) search_->results().group(modes, nowLocal());
    else search_->results().ungroup();
    model_->reload();
    applyHidden();
}

void NlssTab::applyFilter() {
    NlssFilter f;
    f.setWords(filterEdit_->text().trimmed().toStdString());
    f.exclude = filterToggle_->isChecked();
    f.caseInsensitive = app_.options().CaseInsensitiveSubjectfilters;
    // Empty or unreadable age fields are handled by nlssParseAgeDays; the filter is then evaluated
    // against the current time.
    f.fromDays = nlssParseAgeDays(ageFrom_->text().toStdString());
    f.toDays = nlssParseAgeDays(ageTo_->text().toStdString());
    search_->results().setFilter(f, nowLocal());
    applyHidden();
}

// Copies each root's and each child's hidden flag onto the view, covering the two levels the model
// shows.
void NlssTab::applyHidden() {
    const auto& roots = search_->results().roots();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        tree_->setRowHidden(static_cast<int>(i), QModelIndex(), roots[i]->hidden);
        const QModelIndex parent = model_->index(static_cast<int>(i), 0);
        for (std::size_t k = 0; k < roots[i]->children.size(); ++k)
            tree_->setRowHidden(static_cast<int>(k), parent, roots[i]->children[k]->hidden);
    }
}

void NlssTab::updateButtons() {
    const bool busy = search_->busy();
    const bool selected = tree_->selectionModel()->hasSelection();
    searchButton_->setEnabled(!busy);
    // Restores the caption only when idle, because spin() replaces it with spinner frames while
    // busy.
    if (!busy) searchButton_->setText(QString::fromStdString(app_.languageTexts().message("Search_string")));
    abortButton_->setEnabled(busy);
    clearButton_->setEnabled(!busy);
    const auto actions = menu_->actions();
    // The first four actions (Add, Add paused, Open, Export) need a selection and an idle search.
    // The fifth, Copy subject, needs only a selection.
    for (int i = 0; i < actions.size(); ++i) actions[i]->setEnabled(i < 4 ? selected && !busy : selected);
}

void NlssTab::applyTexts() {
    // Skipped while busy, so the spinner frame and the live status stay on screen.
    if (search_->busy()) return;
    searchButton_->setText(QString::fromStdString(app_.languageTexts().message("Search_string")));
    status_->setText(QString::fromStdString(app_.languageTexts().message("NoResults")));
}

void NlssTab::spin() {
    // The step grows on every call, so calls 0 to 4 show frames 0, 1, 2, 3, 0.
    searchButton_->setText(QString::fromLatin1(kSpinner[spinStep_++ % 4]));
}

std::vector<NlssRow*> NlssTab::selectedRows() const {
    // Top to bottom, as the rows show.
    QModelIndexList rows = tree_->selectionModel()->selectedRows();
    // selectedRows follows selection order, not screen order, so the rows are sorted by their
    // drawn top edge. This also interleaves children with their roots as displayed.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return tree_->visualRect(a).top() < tree_->visualRect(b).top();
    });
    std::vector<NlssRow*> out;
    for (const QModelIndex& i : rows) out.push_back(NlssModel::rowOf(i));
    return out;
}

void NlssTab::fetchToQueue(int mode, const std::string& name, const std::string& download, const std::string& unrar) {
    std::string error;
    // The int mode is cast directly to the request's Mode enumeration.
    const NlssQueueRequest request{static_cast<NlssQueueRequest::Mode>(mode), name, download, unrar};
    if (!search_->fetchToQueue(selectedRows(), request, error)) logMsg(LogTag::Main, "NL SS: " + error, LogError);
    updateButtons();
}

void NlssTab::addToQueue(bool paused) {
    const auto rows = selectedRows();
    if (rows.empty() || search_->busy()) return;
    // The proposed name comes from the topmost selected subject; its folders are derived from that
    // name.
    std::string name = CleanFileName(rows.front()->subject);
    const CollectionFolders folders = collectionFolders(name, app_.options());
    std::string download = folders.download, unrar = folders.unrar;
    // With prompting enabled, cancelling the dialog stops here and nothing is queued.
    if (app_.options().PromptForName && promptForName && !promptForName(name, download, unrar)) return;
    // Gives the search a way to ask for an NZB path through the save dialog, converting the result
    // to a filesystem path.
    search_->askExportPath = [this](const std::string& proposed) {
        return std::filesystem::path(chooseNzbFile(QString::fromStdString(proposed)).toStdString());
    };
    // The name is cleaned again, because the prompt may have changed it.
    fetchToQueue(paused ? NlssQueueRequest::Paused : NlssQueueRequest::Normal, CleanFileName(name), download, unrar);
}

void NlssTab::open() {
    if (selectedRows().empty() || search_->busy()) return;
    // Opening uses the fixed name "Open", the plain download folder and no unrar folder.
    fetchToQueue(NlssQueueRequest::Open, "Open", app_.options().DownloadDir, std::string());
}

void NlssTab::exportToNzb() {
    const auto rows = selectedRows();
    if (rows.empty() || search_->busy()) return;
    const QString path = chooseNzbFile(QString::fromStdString(CleanFileName(rows.front()->subject)));
    if (path.isEmpty()) return;
    QString file = path;
    // The extension is added only when missing, compared without case: "a.NZB" is kept, and "a"
    // becomes "a.nzb".
    if (!file.endsWith(QStringLiteral(".nzb"), Qt::CaseInsensitive)) file += QStringLiteral(".nzb");
    std::string error;
    if (!search_->fetchToNzb(rows, file.toStdString(), error)) logMsg(LogTag::Main, "NL SS: " + error, LogError);
    updateButtons();
}

void NlssTab::copySubject() {
    const auto rows = selectedRows();
    // Only the topmost selected row's subject is copied.
    if (!rows.empty()) QApplication::clipboard()->setText(QString::fromStdString(rows.front()->subject));
}

// Does nothing unless ageing is enabled. Otherwise it re-ages every row against the current time,
// refreshes all texts and logs the time taken in milliseconds.
void NlssTab::ageRows() {
    if (!app_.options().NLSSAgeing) return;
    QElapsedTimer t;
    t.start();
    search_->results().age(nowLocal());
    model_->refreshAll();
    logMsg(LogTag::Main, "NLSS search results ageing done in " + std::to_string(t.elapsed()) + "ms");
}

}  // namespace vexlo
