/*
 * Builds one search site's tab from its layout table and drives a SiteSearch through it. The
 * constructor creates the search, a result model seen through a word-filter proxy, the three
 * control rows, the result tree with its row menu, and the links from the search's signals.
 * Optional widgets whose layout name is null stay null, so later code checks them before use. User
 * actions turn the controls into a SiteQuery and start a request. The search's spin, status, rows,
 * groups and end signals then update the caption, the label, the model and the button states.
 * Option widgets write every change straight back into the application's options.
 */
#include "ui/search/SiteTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/AppController.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "config/LanguageTexts.h"
#include "config/SearchHistory.h"
#include "queue/NzbNaming.h"
#include "queue/QueueText.h"
#include "queue/ImportnzbThread.h"
#include "search/sites/SiteSearch.h"
#include "ui/shared/NfoViewer.h"
#include "ui/shared/PromptDialog.h"
#include "ui/search/SiteModel.h"
#include "ui/search/SiteTabLayout.h"
#include "ui/shared/WordFilterProxy.h"

namespace vexlo {

namespace {

// Frames of the Search button's busy caption; spin() steps through them modulo 4.
const char* const kSpinner[] = {"--", "\\", "|", "/"};
// Caption of the entry whose id is empty; groupChosen() treats that entry as no group at all.
const char* const kAllGroups = "all groups";

// The settings section of a site's result list.
ViewId viewOfSite(SiteKind kind) {
    // Picks the view id under which keepColumns ties this site's result columns to the settings.
    switch (kind) {
        case SiteKind::Newzleech: return ViewId::NLZTree;
        case SiteKind::Binsearch: return ViewId::BinSTree;
        case SiteKind::Bnl: return ViewId::BinNlTree;
        case SiteKind::NzbIndex: return ViewId::NZBidxTree;
        case SiteKind::Yabse: return ViewId::YabTree;
        case SiteKind::Aeton: return ViewId::AetonTree;
    }
    // Reached only for a value outside the listed enumerators; it falls back to the first view.
    return ViewId::NLZTree;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Sets the object name from the layout table and returns the same widget, so creating and naming
// fit in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A box as wide as its items where there is room, down to a few characters
// where there is none: the tab must fit a small screen.
void narrow(QComboBox* box, int chars) {
    // The first policy measures the box at its widest item and caps the maximum width there. The
    // second policy then lets the size hint shrink to `chars` characters, so the box ranges
    // between those two widths.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMaximumWidth(box->sizeHint().width());
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(chars);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The message-table key of a status text the client shows in English.
const char* messageKey(const QString& builtin) {
    // Maps the English statuses the search reports to language-table keys; for any other text it
    // returns null and the text is shown unchanged.
    if (builtin == QLatin1String("No results")) return "NoResults";
    if (builtin == QLatin1String("Aborted!")) return "aborted_string";
    if (builtin == QLatin1String("Error during transfer")) return "errorduringtransfer_string";
    if (builtin == QLatin1String("Error parsing results!")) return "errorparsingresults_string";
    return nullptr;
}

}  // namespace

SiteTab::SiteTab(AppController& app, SiteKind kind, const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent),
      app_(app),
      layout_(siteTabLayout(kind)),
      texts_(texts),
      search_(std::make_unique<SiteSearch>(kind, app.options(), app.dataFolder().root)) {
    // Import requests from the search go to the application's import thread; when there is none,
    // the request is not passed on.
    search_->setImportSink([this](const ImportRequest& r) {
        if (TImportnzbThread* import = app_.importThread())
            import->AddtoNZBThread(r.name, r.path, r.mode, r.move, r.downloadFolder, r.unrarFolder);
    });
    // The default prompt fills the dialog from the folder options. On cancel it returns false and
    // leaves the three strings untouched. On OK it writes back the name and both folders.
    promptForName = [this](std::string& name, std::string& download, std::string& unrar) {
        const TOptions& o = app_.options();
        PromptDialog::NameRequest request;
        request.name = qs(name);
        request.downloadBase = qs(o.DownloadDir);
        request.explicitUnrar = o.UnrarToDifferentDir;
        request.addNameToUnrar = o.CreateDirNZBName;
        request.addNameToDownload = o.BasedOnNZBName;
        request.unrarBase = qs(o.UnrarDifferentDir);
        request.releaseNameDefault = o.RlsNameDefault;
        QString n, d, u;
        if (!PromptDialog::askName(this, request, n, d, u)) return false;
        name = n.toStdString();
        download = d.toStdString();
        unrar = u.toStdString();
        return true;
    };
    // The viewer is parented to the tab and shown without blocking, so several NFO windows can be
    // open at once.
    showNfo = [this](const QString& caption, const QString& text) {
        auto* viewer = new NfoViewer(app_.options().NFOForm, app_.dataFolder().root, caption, text, this);
        viewer->show();
    };
    // The tree shows the model only through proxy_, so the word filter hides rows without changing
    // the model. buildControls must run before buildList, because it creates the vertical layout
    // that buildList appends the tree to.
    model_ = new SiteModel(*search_, layout_.columns, this);
    proxy_ = new WordFilterProxy(this);
    proxy_->setSourceModel(model_);
    buildControls();
    buildList();
    connectSearch();
    // Each text change restarts this 500 ms single-shot timer, so the filter is applied once,
    // after typing pauses for half a second.
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(500);
    connect(&filterTimer_, &QTimer::timeout, this, &SiteTab::applyFilter);
    // The setup dialog's OK may have changed the HTTP proxy.
    connect(&app_, &AppController::settingsApplied, this, [this] { search_->applyOptions(); });

    // The stored group list: Binsearch by the group set of BSwhat, aEton its one list.
    if (groupSet_) chooseGroupSet(groupSet_->currentIndex());
    else if (layout_.fetchButton) {
        // Layouts with a fetch button but no group-set box load their single stored list here; the
        // fetch button then shows only if that list file is missing.
        search_->loadGroups(false);
        updateFetchButton();
    }
    // Shows the search's current status and sets the button states before any request has run.
    showStatus(search_->status());
    updateButtons();
}

SiteTab::~SiteTab() = default;

void SiteTab::buildControls() {
    TOptions& o = app_.options();
    // The layout's history slot in SearchBoxes supplies both the stored strings and the
    // visible-row count.
    const TSearchBoxSettings& history = o.SearchBoxes[static_cast<std::size_t>(layout_.history)];
    searchBox_ = named(new QComboBox(this), layout_.searchBox);
    searchBox_->setEditable(true);
    searchBox_->setInsertPolicy(QComboBox::NoInsert);
    searchBox_->setMinimumWidth(120);
    // A stored count of 0 or less still shows one row.
    searchBox_->setMaxVisibleItems(std::max(history.searchvisiblet, 1));
    for (const auto& s : history.searchstrings) searchBox_->addItem(qs(s));
    // No current item, so the edit starts empty instead of showing the newest history entry.
    searchBox_->setCurrentIndex(-1);
    // eventFilter turns a double-click in the edit into clearing it.
    searchBox_->lineEdit()->installEventFilter(this);

    // Returns null when the layout names no such button, so the tab simply has no widget for it.
    auto button = [this](const char* name, const char* caption) {
        return name ? named(new QPushButton(QString::fromLatin1(caption), this), name) : nullptr;
    };
    searchButton_ = button(layout_.searchButton, "Search");
    abortButton_ = button(layout_.abortButton, "Abort");
    prevButton_ = button(layout_.prevButton, "<");
    nextButton_ = button(layout_.nextButton, ">");
    clearButton_ = button(layout_.clearButton, "Clear");
    browseButton_ = button(layout_.browseButton, "Browse");
    fetchButton_ = button(layout_.fetchButton, "Fetch");
    prevButton_->setToolTip(QStringLiteral("Previous page"));
    nextButton_->setToolTip(QStringLiteral("Next page"));
    if (fetchButton_) fetchButton_->setToolTip(QStringLiteral("Fetch the site's group list"));

    // Builds an option box from the layout's choices. The box's minimum shrinks to at most 4
    // characters. Its index comes from the option behind the member pointer, clamped to the valid
    // range: for example, a stored 7 with four choices becomes 3. Every later index change writes
    // back to that option.
    auto combo = [&](const SiteCombo& c) -> QComboBox* {
        if (!c.name) return nullptr;
        auto* box = named(new QComboBox(this), c.name);
        int longest = 0;
        for (const SiteChoice& choice : c.choices) {
            box->addItem(QString::fromLatin1(choice.text));
            longest = std::max(longest, static_cast<int>(std::strlen(choice.text)));
        }
        narrow(box, std::min(longest, 4));
        if (c.setting) box->setCurrentIndex(std::clamp(o.*c.setting, 0, box->count() - 1));
        if (c.setting)
            connect(box, &QComboBox::currentIndexChanged, this, [this, s = c.setting](int i) { app_.options().*s = i; });
        return box;
    };
    perPage_ = combo(layout_.perPage);
    age_ = combo(layout_.age);
    sort_ = combo(layout_.sort);
    sizeMode_ = combo(layout_.sizeMode);
    // The edit starts with the option's string and writes each keystroke back into it.
    auto edit = [&](const SiteEdit& e) -> QLineEdit* {
        if (!e.name) return nullptr;
        auto* line = named(new QLineEdit(qs(o.*e.setting), this), e.name);
        line->setMinimumWidth(40);
        line->setMaximumWidth(70);
        connect(line, &QLineEdit::textChanged, this,
                [this, s = e.setting](const QString& t) { app_.options().*s = t.toStdString(); });
        return line;
    };
    minSize_ = edit(layout_.minSize);
    maxSize_ = edit(layout_.maxSize);
    // The checkbox starts from the option's flag and writes each toggle back into it.
    auto check = [&](const SiteCheck& c) -> QCheckBox* {
        if (!c.name) return nullptr;
        auto* box = named(new QCheckBox(QString::fromLatin1(c.caption), this), c.name);
        box->setChecked(o.*c.setting);
        connect(box, &QCheckBox::toggled, this, [this, s = c.setting](bool on) { app_.options().*s = on; });
        return box;
    };
    collections_ = check(layout_.collections);
    nfoOnly_ = check(layout_.nfoOnly);
    complete_ = check(layout_.complete);
    crossposts_ = check(layout_.crossposts);

    // Index 0 is the popular set and 1 the others set. The stored BSwhat is clamped to 0..1. A
    // change stores the new index and reloads the groups through chooseGroupSet.
    if (layout_.groupSetBox) {
        groupSet_ = named(new QComboBox(this), layout_.groupSetBox);
        groupSet_->addItems({QStringLiteral("popular"), QStringLiteral("others")});
        groupSet_->setCurrentIndex(std::clamp(o.BSwhat, 0, 1));
        connect(groupSet_, &QComboBox::currentIndexChanged, this, [this](int i) {
            app_.options().BSwhat = i;
            chooseGroupSet(i);
        });
    }
    // The groups box starts with only the all-groups entry, and ids_ holds its empty id at the
    // same index. Choosing a group mirrors the index into the hidden id box and re-evaluates
    // Browse.
    if (layout_.groupsBox) {
        groups_ = named(new QComboBox(this), layout_.groupsBox);
        narrow(groups_, 10);
        groups_->setMaximumWidth(260);
        groups_->addItem(QString::fromLatin1(kAllGroups));
        ids_ = {std::string()};
        connect(groups_, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (groupIds_) groupIds_->setCurrentIndex(i);
            updateButtons();
        });
    }
    // Kept hidden. fillGroups loads it with the same ids as ids_, so index i in both boxes refers
    // to the same group.
    if (layout_.groupIdsBox) {
        groupIds_ = named(new QComboBox(this), layout_.groupIdsBox);
        groupIds_->addItem(QString());
        groupIds_->hide();
    }

    filterEdit_ = named(new QLineEdit(this), layout_.filterEdit);
    filterEdit_->setPlaceholderText(QStringLiteral("Filter"));
    filterEdit_->setMaximumWidth(160);
    filterEdit_->setMinimumWidth(60);
    filterToggle_ = named(new QToolButton(this), layout_.filterToggle);
    filterToggle_->setCheckable(true);
    filterToggle_->setText(QStringLiteral("Include"));
    status_ = named(new QLabel(this), layout_.statusLabel);
    // The Ignored horizontal policy lets the label shrink below its text's width instead of
    // widening the window.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Three rows, so the tab never makes the window wider than a small screen: the
    // search and its buttons, the groups and the result boxes, then sizes, switches
    // and the filter. A long status text is cut, not widened for.
    prevButton_->setMaximumWidth(36);
    nextButton_->setMaximumWidth(36);
    auto* top = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{searchBox_, searchButton_, abortButton_, prevButton_, nextButton_,
                                                      clearButton_})
        top->addWidget(w);
    top->addWidget(status_, 1);
    auto* second = new QHBoxLayout;
    auto* third = new QHBoxLayout;
    // Puts a caption label before the widget, adds nothing when the widget is absent, and returns
    // the label so the caller can rename it.
    auto labelled = [&](QHBoxLayout* row, const char* caption, QWidget* w) -> QLabel* {
        if (!w) return nullptr;
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        row->addWidget(label);
        row->addWidget(w);
        return label;
    };
    for (QWidget* w : std::initializer_list<QWidget*>{groupSet_, groups_, browseButton_, fetchButton_})
        if (w) second->addWidget(w);
    labelled(second, "Results", perPage_);
    // Only the index layout's age label gets an object name of its own.
    if (QLabel* ageLabel = labelled(second, layout_.kind == SiteKind::NzbIndex ? "Max age" : "Age", age_);
        ageLabel && layout_.kind == SiteKind::NzbIndex)
        ageLabel->setObjectName(QStringLiteral("NZBidx_agelabel"));
    labelled(second, "Sort", sort_);
    // The boxes grow to their items' width before the free space does.
    for (QWidget* w : std::initializer_list<QWidget*>{groups_, perPage_, age_, sort_})
        if (w) second->setStretchFactor(w, 1);
    second->addStretch(1);
    if (sizeMode_) third->addWidget(sizeMode_);
    labelled(third, layout_.minSize.label, minSize_);
    labelled(third, layout_.maxSize.label, maxSize_);
    for (QWidget* w : std::initializer_list<QWidget*>{collections_, nfoOnly_, complete_, crossposts_})
        if (w) third->addWidget(w);
    third->addStretch(1);
    third->addWidget(filterEdit_);
    third->addWidget(filterToggle_);

    // Becomes the tab's top-level layout; buildList later adds the tree to it below the three
    // rows.
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addLayout(second);
    lay->addLayout(third);

    connect(searchButton_, &QPushButton::clicked, this, &SiteTab::searchClick);
    // Enter starts a search only when idle, like the Search button, which is disabled while busy.
    connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!search_->busy()) searchClick();
    });
    connect(abortButton_, &QPushButton::clicked, this, &SiteTab::abortClick);
    connect(clearButton_, &QPushButton::clicked, this, &SiteTab::clearClick);
    connect(prevButton_, &QPushButton::clicked, this, &SiteTab::previousClick);
    connect(nextButton_, &QPushButton::clicked, this, &SiteTab::nextClick);
    if (browseButton_) connect(browseButton_, &QPushButton::clicked, this, &SiteTab::browseClick);
    if (fetchButton_) connect(fetchButton_, &QPushButton::clicked, this, &SiteTab::fetchClick);
    // Only restarts the delay; applyFilter does the work when the timer fires.
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    // Checked means exclude. The caption follows the state, and the filter is applied at once,
    // without the typing delay.
    connect(filterToggle_, &QToolButton::toggled, this, [this](bool exclude) {
        filterToggle_->setText(exclude ? QStringLiteral("Exclude") : QStringLiteral("Include"));
        applyFilter();
    });
}

void SiteTab::buildList() {
    tree_ = named(new QTreeView(this), layout_.tree);
    tree_->setModel(proxy_);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setStretchLastSection(false);
    // The subject column takes up the free width because the last section does not stretch.
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->setColumnWidth(0, 420);
    // Ties the header's columns to the settings section that viewOfSite picks for this kind.
    keepColumns(tree_, app_, viewOfSite(layout_.kind));
    // Sorting happens in the source model, not the proxy. The selection is cleared first because
    // the rows move. The indicator then shows the model's resulting direction.
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        tree_->clearSelection();
        model_->sort(column);
        tree_->header()->setSortIndicatorShown(true);
        tree_->header()->setSortIndicator(column, model_->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    // viewNfo does nothing while busy or with no selection.
    connect(tree_, &QTreeView::doubleClicked, this, [this] { viewNfo(); });
    static_cast<QVBoxLayout*>(QWidget::layout())->addWidget(tree_, 1);

    // The popup name up to "_popup" becomes the action-name prefix: "NZL_popup" gives "NZL", so
    // the actions are named "NZL_addtoqueue" and so on. Without "_popup", find returns npos and
    // the whole name is kept.
    const std::string prefix = std::string(layout_.popup).substr(0, std::string(layout_.popup).find("_popup"));
    menu_ = named(new QMenu(this), layout_.popup);
    auto item = [&](const char* suffix, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(qs(prefix + suffix));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    item("_addtoqueue", "Add to queue", [this] { addToQueue(false); });
    item("_addtoqueuepaused", "Add to queue (paused)", [this] { addToQueue(true); });
    // View NFO exists only for layouts whose results carry NFO links.
    if (layout_.nfoLinks) item("_viewnfo", "View NFO", [this] { viewNfo(); });
    item("_copysubject", "Copy subject to clipboard", [this] { copySubject(); });
    // Refreshes the action states before showing the menu, mapping the viewport position to screen
    // coordinates.
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateButtons();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SiteTab::updateButtons);
}

void SiteTab::connectSearch() {
    connect(search_.get(), &SiteSearch::spin, this, &SiteTab::spin);
    connect(search_.get(), &SiteSearch::statusChanged, this, &SiteTab::showStatus);
    // The model is rebuilt from the search's rows whenever they change; the proxy then filters the
    // new rows.
    connect(search_.get(), &SiteSearch::rowsChanged, this, [this] { model_->reload(); });
    connect(search_.get(), &SiteSearch::groupsChanged, this, &SiteTab::fillGroups);
    connect(search_.get(), &SiteSearch::nfoReady, this, [this](const QString& caption, const QString& text) {
        // showNfo may have been replaced by an empty function, so it is checked before the call.
        if (showNfo) showNfo(caption, text);
    });
    connect(search_.get(), &SiteSearch::requestEnded, this, [this] { updateButtons(); });
}

bool SiteTab::eventFilter(QObject* o, QEvent* e) {
    // Returning true consumes the double-click, so the edit only clears and does not also select a
    // word.
    if (o == searchBox_->lineEdit() && e->type() == QEvent::MouseButtonDblClick) {
        searchBox_->lineEdit()->clear();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// True only for an index inside ids_ whose id is non-empty; the all-groups entry therefore counts
// as no group.
bool SiteTab::groupChosen() const {
    if (!groups_) return false;
    const int i = groups_->currentIndex();
    return i >= 0 && static_cast<std::size_t>(i) < ids_.size() && !ids_[static_cast<std::size_t>(i)].empty();
}

SiteQuery SiteTab::query() const {
    // Maps a box's current index to its choice code; an absent box or no current item gives an
    // empty string.
    auto code = [](const SiteCombo& c, const QComboBox* box) -> std::string {
        if (!box || box->currentIndex() < 0) return {};
        return c.choices[static_cast<std::size_t>(box->currentIndex())].code;
    };
    // An absent edit, or one holding only whitespace, sends "0".
    auto size = [](const QLineEdit* e) {
        const std::string t = e ? e->text().trimmed().toStdString() : std::string();
        return t.empty() ? std::string("0") : t;
    };
    SiteQuery q;
    q.text = searchBox_->currentText().toStdString();
    if (groupChosen()) {
        q.group = groups_->currentText().toStdString();
        q.groupId = ids_[static_cast<std::size_t>(groups_->currentIndex())];
    }
    // True only when a group-set box exists and shows its second entry.
    q.others = groupSet_ && groupSet_->currentIndex() == 1;
    // A per-page box sends its choice's code as a number, for example "100" gives 100. Without the
    // box, the layout's fixed value is used.
    q.perPage = perPage_ ? std::stoi(code(layout_.perPage, perPage_)) : layout_.fixedPerPage;
    q.age = code(layout_.age, age_);
    q.sort = code(layout_.sort, sort_);
    q.minSize = size(minSize_);
    q.maxSize = size(maxSize_);
    q.collections = collections_ && collections_->isChecked();
    q.nfoOnly = nfoOnly_ && nfoOnly_->isChecked();
    q.complete = complete_ && complete_->isChecked();
    q.crossposts = crossposts_ && crossposts_->isChecked();
    // The size edit means a maximum only when the mode box shows its second entry.
    q.sizeMax = sizeMode_ && sizeMode_->currentIndex() == 1;
    return q;
}

void SiteTab::recordHistory() {
    TOptions& o = app_.options();
    auto& items = o.SearchBoxes[static_cast<std::size_t>(layout_.history)].searchstrings;
    const QString text = searchBox_->currentText();
    // When recordSearch reports no change, the box is left as it is. Otherwise the items are
    // reloaded from the updated list with signals blocked, with no current item and the typed text
    // put back.
    if (!recordSearch(items, text.toStdString(), searchHistoryLimit(o, layout_.historyKind))) return;
    QSignalBlocker block(searchBox_);
    searchBox_->clear();
    for (const auto& s : items) searchBox_->addItem(qs(s));
    searchBox_->setCurrentIndex(-1);
    searchBox_->setEditText(text);
}

void SiteTab::searchClick() {
    if (search_->busy()) return;
    recordHistory();
    // search() returns whether a request began; startedRequest ignores false.
    startedRequest(search_->search(query()));
}

void SiteTab::browseClick() {
    // Browsing needs a real group; the all-groups entry does not qualify.
    if (search_->busy() || !groupChosen()) return;
    startedRequest(search_->browse(query()));
}

// Each page call reports whether a request began, as search() does.
void SiteTab::nextClick() { startedRequest(search_->nextPage()); }
void SiteTab::previousClick() { startedRequest(search_->previousPage()); }

void SiteTab::abortClick() {
    search_->abort();
    updateButtons();
}

void SiteTab::clearClick() {
    if (search_->busy()) return;
    search_->clear();
    updateButtons();
}

void SiteTab::fetchClick() {
    if (search_->busy()) return;
    // Fetches the list of whichever group set is shown, or the single list when there is no set
    // box.
    startedRequest(search_->fetchGroups(groupSet_ && groupSet_->currentIndex() == 1));
}

void SiteTab::startedRequest(bool started) {
    // Resets the spinner to its first frame and shows it at once. Later frames come from the
    // search's spin signal, and updateButtons disables the controls that cannot run now.
    if (!started) return;
    spinStep_ = 0;
    spin();
    updateButtons();
}

// Takes the frame at spinStep_ % 4, then advances it: step 5 shows the backslash frame.
void SiteTab::spin() { searchButton_->setText(QString::fromLatin1(kSpinner[spinStep_++ % 4])); }

void SiteTab::updateButtons() {
    // While busy, Search, Clear, Fetch and Browse are off and Abort is on. The caption is restored
    // only when idle, so the spinner frame is not overwritten.
    const bool busy = search_->busy();
    searchButton_->setEnabled(!busy);
    if (!busy) searchButton_->setText(qs(texts_.message("Search_string")));
    abortButton_->setEnabled(busy);
    clearButton_->setEnabled(!busy);
    prevButton_->setEnabled(!busy && search_->previousEnabled());
    nextButton_->setEnabled(!busy && search_->nextEnabled());
    if (browseButton_) browseButton_->setEnabled(!busy && groupChosen());
    if (fetchButton_) fetchButton_->setEnabled(!busy);
    const bool selected = tree_->selectionModel()->hasSelection();
    for (QAction* a : menu_->actions()) {
        // Actions are told apart by the name suffixes set in buildList. Copying the subject needs
        // only a selection; every other action also needs the search to be idle.
        const bool fetches = !a->objectName().endsWith(QLatin1String("_copysubject"));
        a->setEnabled(selected && !(fetches && busy));
    }
}

void SiteTab::showStatus(const QString& builtin) {
    // The English text is kept so applyTexts can translate it again after a language change. The
    // tooltip carries the failure detail only for a transfer error.
    statusBuiltin_ = builtin;
    const char* key = messageKey(builtin);
    status_->setText(key ? qs(texts_.message(key)) : builtin);
    status_->setToolTip(builtin == QLatin1String("Error during transfer") ? search_->failure() : QString());
}

void SiteTab::applyTexts() {
    showStatus(statusBuiltin_);
    if (!search_->busy()) searchButton_->setText(qs(texts_.message("Search_string")));
}

void SiteTab::applyFilter() {
    // Reads the case option each time, so a changed setting applies on the next filter pass.
    proxy_->setWords(filterEdit_->text(),
                     app_.options().CaseInsensitiveSubjectfilters ? Qt::CaseInsensitive : Qt::CaseSensitive);
    proxy_->setExclude(filterToggle_->isChecked());
}

void SiteTab::fillGroups() {
    if (!groups_) return;
    const auto& names = search_->groups();
    const auto& ids = search_->groupIds();
    // Blocks the index handler while the box is emptied and refilled. updateButtons is therefore
    // called explicitly at the end.
    QSignalBlocker block(groups_);
    groups_->clear();
    ids_.clear();
    // Lists without ids name the groups themselves; a page's list starts with its own "all" entry.
    if (ids.empty() || ids.size() != names.size() || !ids.front().empty()) {
        groups_->addItem(QString::fromLatin1(kAllGroups));
        ids_.emplace_back();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        groups_->addItem(qs(names[i]));
        // When the counts differ, each group's name serves as its id.
        ids_.push_back(ids.size() == names.size() ? ids[i] : names[i]);
    }
    if (groupIds_) {
        QSignalBlocker blockIds(groupIds_);
        groupIds_->clear();
        for (const auto& id : ids_) groupIds_->addItem(qs(id));
    }
    groups_->setCurrentIndex(0);
    updateFetchButton();
    updateButtons();
}

void SiteTab::chooseGroupSet(int index) {
    // When loadGroups returns false, the box is reset here to the lone all-groups entry with its
    // empty id.
    if (!search_->loadGroups(index == 1)) {
        QSignalBlocker block(groups_);
        groups_->clear();
        groups_->addItem(QString::fromLatin1(kAllGroups));
        ids_ = {std::string()};
    }
    updateFetchButton();
    updateButtons();
}

void SiteTab::updateFetchButton() {
    // The fetch button is visible only while a list file is missing: both files with a group-set
    // box, otherwise the first. The error_code form returns false on a filesystem error, so an
    // error also counts as missing.
    if (!fetchButton_) return;
    std::error_code ec;
    bool missing = !std::filesystem::exists(search_->groupListFile(false), ec);
    if (groupSet_) missing = missing || !std::filesystem::exists(search_->groupListFile(true), ec);
    fetchButton_->setVisible(missing);
}

std::vector<SiteRow*> SiteTab::selectedRows() const {
    // The selection model returns rows in selection order. Sorting by proxy row gives the
    // on-screen order before each row is mapped to the model; rows that rowAt does not resolve are
    // skipped.
    QModelIndexList rows = tree_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<SiteRow*> out;
    for (const QModelIndex& i : rows)
        if (SiteRow* r = model_->rowAt(proxy_->mapToSource(i).row())) out.push_back(r);
    return out;
}

void SiteTab::addToQueue(bool paused) {
    const auto rows = selectedRows();
    if (rows.empty() || search_->busy()) return;
    const TOptions& o = app_.options();
    // The defaults come from the first selected row. With PromptForName set, the dialog is seeded
    // from that row's subject, a cancel stops before any request, and the entered name goes
    // through CleanFileName. All selected rows then share the one request.
    SiteSearch::AddRequest request = SiteSearch::defaultAddRequest(*rows.front(), o, paused);
    if (o.PromptForName && promptForName) {
        std::string name = Newzbinunderscore(rows.front()->subject, o);
        std::string download = request.downloadFolder, unrar = request.unrarFolder;
        if (!promptForName(name, download, unrar)) return;
        request.name = CleanFileName(name);
        request.downloadFolder = download;
        request.unrarFolder = unrar;
    }
    std::vector<const SiteRow*> chosen(rows.begin(), rows.end());
    startedRequest(search_->addToQueue(chosen, request));
}

void SiteTab::viewNfo() {
    const auto rows = selectedRows();
    if (rows.empty() || search_->busy()) return;
    // Fetches the NFO of the first selected row only.
    startedRequest(search_->viewNfo(*rows.front()));
}

void SiteTab::copySubject() {
    const auto rows = selectedRows();
    // Copies only the first selected row's subject. It works while a request runs, because no
    // fetch is involved.
    if (!rows.empty()) QApplication::clipboard()->setText(qs(rows.front()->subject));
}

}  // namespace vexlo
