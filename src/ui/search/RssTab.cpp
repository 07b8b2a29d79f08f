/*
 * Builds the RSS tab's widgets and wires them to RssClient, which owns the requests, the timer and
 * the filter file, and to the options, which most controls write back into as soon as they change.
 * RssClient's busyChanged and timerChanged signals drive updateButtons, which sets the controls'
 * enable state and, through updateMenu, the row menu's. While a request runs, spin turns the
 * Refresh caption into a four-frame spinner. The model reads RssClient's item vector and is reset
 * on itemsChanged, and queue adds take the topmost selected item, optionally passed through
 * promptForName.
 */
#include "ui/search/RssTab.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/AppController.h"
#include "config/Options.h"
#include "ui/shared/ColumnLayout.h"
#include "base/Log.h"
#include "base/Strings.h"
#include "config/LanguageTexts.h"
#include "queue/NzbNaming.h"
#include "queue/QueueText.h"
#include "search/rss/RssClient.h"
#include "ui/shared/PromptDialog.h"
#include "ui/search/RssModel.h"

namespace vexlo {

namespace {
// Spinner frames cycled by spin(); refreshClick and a successful addToQueue show frame 0 first.
const char* const kSpinner[] = {"--", "\\", "|", "/"};
// Interval choices in combo order; the option stores the index, not the text, and timerToggled
// gets the minutes from rssIntervalMinutes of that index.
const char* const kIntervals[] = {"10", "20", "30", "40", "50", "60", "120"};

// Sets the object name and returns the widget, so creating and naming fit in one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

RssTab::RssTab(AppController& app, RssClient& rss, QWidget* parent) : QWidget(parent), app_(app), rss_(rss) {
    // The model is parented to the tab but reads rss_'s vector directly; the view only picks up
    // whole-list changes when reload runs.
    model_ = new RssModel(rss_.items(), this);
    // Default prompt: seeds the dialog with the current name and the folder options and writes all
    // three strings back only when the dialog is accepted; on cancel they stay untouched and false
    // is returned.
    promptForName = [this](std::string& name, std::string& download, std::string& unrar) {
        const TOptions& o = app_.options();
        PromptDialog::NameRequest r;
        r.name = qs(name);
        r.downloadBase = qs(o.DownloadDir);
        r.explicitUnrar = o.UnrarToDifferentDir;
        r.unrarBase = qs(o.UnrarDifferentDir);
        r.addNameToDownload = o.BasedOnNZBName;
        r.addNameToUnrar = o.CreateDirNZBName;
        r.releaseNameDefault = o.RlsNameDefault;
        QString n, d, u;
        if (!PromptDialog::askName(this, r, n, d, u)) return false;
        name = n.toStdString();
        download = d.toStdString();
        unrar = u.toStdString();
        return true;
    };
    // The controls must exist before the connects and updateButtons below use them.
    buildControls();

    connect(&rss_, &RssClient::itemsChanged, model_, &RssModel::reload);
    connect(&rss_, &RssClient::spin, this, &RssTab::spin);
    connect(&rss_, &RssClient::busyChanged, this, &RssTab::updateButtons);
    connect(&rss_, &RssClient::timerChanged, this, &RssTab::updateButtons);
    // Matches the initial enable state to whatever busy and timer state rss_ already has.
    updateButtons();
}

void RssTab::buildControls() {
    TOptions& o = app_.options();
    auto* bar = new QHBoxLayout;
    urlLabel_ = named(new QLabel(QStringLiteral("RSS feed:"), this), "RSSurl_label");
    url_ = named(new QComboBox(this), "RSSurl_combo");
    url_->setEditable(true);
    url_->setInsertPolicy(QComboBox::NoInsert);
    url_->setMinimumWidth(250);
    // At least one item stays visible, even if the option is zero or negative.
    url_->setMaxVisibleItems(std::max(o.RSSsearchvisiblet, 1));
    for (const std::string& f : o.RSS.Favorites) url_->addItem(qs(f));
    // Set after the favourites are added, so the box shows the saved URL rather than the first
    // favourite.
    url_->setEditText(qs(o.RSS.URL));
    // Watched so eventFilter can catch double clicks.
    url_->lineEdit()->installEventFilter(this);
    fav_ = named(new QToolButton(this), "RSSfav_button");
    fav_->setText(QStringLiteral("+"));
    fav_->setToolTip(QStringLiteral("Add current RSS feed to favorites"));
    favMinus_ = named(new QToolButton(this), "RSSfavminus_button");
    favMinus_->setText(QStringLiteral("-"));
    favMinus_->setToolTip(QStringLiteral("Remove current RSS feed from favorites"));
    // refreshCaption_ still holds its default here; applyTexts replaces it later.
    refresh_ = named(new QPushButton(refreshCaption_, this), "RSSrefresh_button");
    abort_ = named(new QPushButton(QStringLiteral("Abort"), this), "RSSabort_button");
    timer_ = named(new QToolButton(this), "RSStimer_button");
    timer_->setText(QStringLiteral("Timer"));
    timer_->setCheckable(true);
    interval_ = named(new QComboBox(this), "RSSmin_combo");
    for (const char* m : kIntervals) interval_->addItem(QString::fromLatin1(m));
    // Clamped so a stored index outside 0..6 picks the nearest end instead of leaving no
    // selection.
    interval_->setCurrentIndex(std::clamp(o.RSS.Timermin, 0, interval_->count() - 1));
    clear_ = named(new QPushButton(QStringLiteral("Clear"), this), "RSSclear_button");
    auto* split = named(new QFrame(this), "rss_split");
    split->setFrameShape(QFrame::VLine);
    filtersButton_ = named(new QToolButton(this), "RSSfilters_button");
    filtersButton_->setText(QStringLiteral("Filters"));
    filtersButton_->setCheckable(true);
    first_ = named(new QCheckBox(QStringLiteral("First in queue"), this), "RSSfirst_checkbox");
    paused_ = named(new QCheckBox(QStringLiteral("Paused"), this), "RSSpaused_checkbox");
    rlsName_ = named(new QCheckBox(QStringLiteral("Release name"), this), "RSSrlsname_checkbox");
    first_->setChecked(o.RSS.FirstinQueue);
    paused_->setChecked(o.RSS.Paused);
    rlsName_->setChecked(o.RSS.RlsName);
    // Two rows, so the tab never makes the window wider than a small screen: the feed
    // above, the timer and the queue switches below.
    for (QWidget* w : std::initializer_list<QWidget*>{urlLabel_, url_, fav_, favMinus_, refresh_, abort_}) bar->addWidget(w);
    bar->setStretchFactor(url_, 1);
    auto* switches = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{timer_, interval_, clear_, split, filtersButton_, first_, paused_, rlsName_})
        switches->addWidget(w);
    switches->addStretch();

    tree_ = named(new QTreeView(this), "rsstree");
    tree_->setModel(model_);
    tree_->setRootIsDecorated(false);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->resizeSection(RssModel::Name, 330);
    tree_->header()->resizeSection(RssModel::Description, 300);
    keepColumns(tree_, app_, ViewId::RSSTree);
    filters_ = named(new QPlainTextEdit(this), "RSSfilters_memo");
    filters_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Unknown rules leave the editor empty, for applyTexts to fill in the help text when no filter
    // file exists.
    if (rss_.rulesKnown()) filters_->setPlainText(qs(rss_.rules()));
    // Hidden until the Filters toggle; filtersToggled sizes the splitter when it shows.
    filters_->hide();
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->addWidget(tree_);
    split_->addWidget(filters_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);

    menu_ = named(new QMenu(this), "RSS_popup");
    // Action order matters: updateMenu treats the first two actions as the queue adds and the rest
    // as needing only a selection.
    auto item = [&](const char* name, const char* caption, std::function<void()> fn) {
        QAction* a = menu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, std::move(fn));
    };
    item("RSS_addtoqueue", "Add to queue", [this] { addToQueue(false); });
    item("RSS_addtoqueuepaused", "Add to queue (paused)", [this] { addToQueue(true); });
    item("RSS_copyname", "Copy name to clipboard", [this] { copyName(); });
    // The enable state is refreshed right before showing, because busy and timer can change
    // without any change of selection.
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        updateMenu();
        menu_->popup(tree_->viewport()->mapToGlobal(p));
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RssTab::updateMenu);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(switches);
    layout->addWidget(split_);

    connect(refresh_, &QPushButton::clicked, this, &RssTab::refreshClick);
    // Enter refreshes only when the button allows it, that is, not busy and timer off.
    connect(url_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (refresh_->isEnabled()) refreshClick();
    });
    // Each edit goes into the option at once; store() writes it again before saving.
    connect(url_, &QComboBox::editTextChanged, this, [this](const QString& t) { app_.options().RSS.URL = t.toStdString(); });
    connect(abort_, &QPushButton::clicked, this, [this] { rss_.abort(); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // Clear is ignored while a request runs.
        if (!rss_.busy()) rss_.clear();
    });
    connect(timer_, &QToolButton::toggled, this, &RssTab::timerToggled);
    connect(interval_, &QComboBox::currentIndexChanged, this, [this](int i) { app_.options().RSS.Timermin = i; });
    connect(filtersButton_, &QToolButton::toggled, this, &RssTab::filtersToggled);
    // Every edit pushes the whole text as the rules; they are written to the file only when the
    // editor is hidden.
    connect(filters_, &QPlainTextEdit::textChanged, this, [this] { rss_.setRules(filters_->toPlainText().toStdString()); });
    connect(fav_, &QToolButton::clicked, this, &RssTab::addFavorite);
    connect(favMinus_, &QToolButton::clicked, this, &RssTab::removeFavorite);
    connect(first_, &QCheckBox::toggled, this, [this](bool on) { app_.options().RSS.FirstinQueue = on; });
    connect(paused_, &QCheckBox::toggled, this, [this](bool on) { app_.options().RSS.Paused = on; });
    connect(rlsName_, &QCheckBox::toggled, this, [this](bool on) { app_.options().RSS.RlsName = on; });
}

// Only a double click on the address edit while the box is enabled is consumed, so nothing happens
// while the timer locks the box; returning true keeps the edit from handling the click itself.
bool RssTab::eventFilter(QObject* watched, QEvent* event) {
    // A double click empties the address box.
    if (watched == url_->lineEdit() && event->type() == QEvent::MouseButtonDblClick && url_->isEnabled()) {
        url_->setEditText(QString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RssTab::applyTexts(const LanguageTexts& texts) {
    refreshCaption_ = qs(texts.message("Refresh_string"));
    // The caption is kept for later but shown now only when idle, so a running spinner is not
    // overwritten.
    if (!rss_.busy()) refresh_->setText(refreshCaption_);
    // A width of zero or less, including the absent default, leaves the button width as it is.
    if (const int width = texts.number(LangSection::Misc, "RefreshButtonWidth", 0); width > 0) refresh_->setFixedWidth(width);
    // Without a filter file the editor shows the help text of the language in effect.
    std::error_code ec;
    // An error while checking lands in ec and counts as a missing file, so the help text is shown;
    // its Windows line ends become plain newlines.
    if (!std::filesystem::exists(rss_.filtersFile(), ec))
        filters_->setPlainText(qs(replaceAll(texts.text("RSSToolbar", "RSShelptext"), "\r\n", "\n")));
}

void RssTab::store() {
    TOptions& o = app_.options();
    // The width is taken only while the editor shows, since a hidden editor does not hold its
    // shown width.
    if (filters_->isVisible()) o.RSSFiltersMemoWidth = filters_->width();
    o.RSS.URL = url_->currentText().toStdString();
}

// An empty trimmed address or a refused refresh leaves the caption alone; otherwise frame 0 shows
// until spin advances it and updateButtons restores the caption when busy ends.
void RssTab::refreshClick() {
    const std::string url = url_->currentText().trimmed().toStdString();
    if (url.empty() || !rss_.refresh(url)) return;
    refresh_->setText(QString::fromLatin1(kSpinner[0]));
}

void RssTab::timerToggled(bool on) {
    // Returns early when the button already matches rss_, so the timer is never switched twice.
    if (on == rss_.timerOn()) return;
    if (on) {
        // Refused while Refresh is disabled: the button pops up again.
        const int minutes = rssIntervalMinutes(interval_->currentIndex());
        if (!refresh_->isEnabled() || !rss_.switchTimerOn(url_->currentText().trimmed().toStdString(), minutes)) {
            // Blocked so unchecking does not re-enter timerToggled with off and call
            // switchTimerOff.
            QSignalBlocker block(timer_);
            timer_->setChecked(false);
        }
    } else {
        rss_.switchTimerOff();
    }
    // The other controls are synced whether the switch succeeded or not.
    updateButtons();
}

void RssTab::filtersToggled(bool shown) {
    if (shown) {
        filters_->show();
        // A stored width under 50 is raised to 50, and the tree keeps at least 100: a splitter 400
        // wide with 120 stored gives sizes 280 and 120, and one 130 wide gives 100 and 120.
        const int width = std::max(app_.options().RSSFiltersMemoWidth, 50);
        split_->setSizes({std::max(split_->width() - width, 100), width});
        return;
    }
    // The width is saved before hiding, then the text is committed as rules and written to the
    // filters file; a failed write is only logged.
    app_.options().RSSFiltersMemoWidth = filters_->width();
    filters_->hide();
    rss_.setRules(filters_->toPlainText().toStdString());
    if (!rss_.saveFilters()) logMsg(" [RSS] ", rss_.filtersFile().string() + " cannot be written", LogError);
}

void RssTab::addFavorite() {
    const QString text = url_->currentText().trimmed();
    // Empty addresses and exact matches of an existing entry are skipped, so this never adds a
    // duplicate to Favorites.
    if (text.isEmpty() || url_->findText(text) >= 0) return;
    url_->addItem(text);
    url_->setEditText(text);
    app_.options().RSS.Favorites.push_back(text.toStdString());
}

void RssTab::removeFavorite() {
    // Matched exactly as typed, without trimming; every equal entry is erased from the option, and
    // the box is emptied whether or not anything matched.
    const QString text = url_->currentText();
    const int at = url_->findText(text);
    if (at >= 0) url_->removeItem(at);
    auto& f = app_.options().RSS.Favorites;
    f.erase(std::remove(f.begin(), f.end(), text.toStdString()), f.end());
    url_->setEditText(QString());
}

// Maps the busy and timer state onto the controls: Refresh only when idle with the timer off,
// Abort only while busy, and the address, interval, switches and Clear locked while the timer
// runs.
void RssTab::updateButtons() {
    const bool busy = rss_.busy(), on = rss_.timerOn();
    {
        // Blocked so syncing the button does not call timerToggled.
        QSignalBlocker block(timer_);
        timer_->setChecked(on);
    }
    refresh_->setEnabled(!busy && !on);
    // Restores the caption once the spinner's request is over.
    if (!busy) refresh_->setText(refreshCaption_);
    abort_->setEnabled(busy);
    for (QWidget* w : std::initializer_list<QWidget*>{interval_, url_, first_, paused_, rlsName_, clear_})
        w->setEnabled(!on);
    updateMenu();
}

void RssTab::updateMenu() {
    const bool selected = tree_->selectionModel()->hasSelection();
    const bool canAdd = selected && !rss_.timerOn() && !rss_.busy();
    const auto actions = menu_->actions();
    // Indices 0 and 1 are the two Add to queue actions and need an idle client with the timer off;
    // Copy name needs only a selection.
    for (int i = 0; i < actions.size(); ++i) actions[i]->setEnabled(i < 2 ? canAdd : selected);
}

// The pre-increment skips frame 0 on the first call: spinStep_ 0 becomes 1 and shows the
// backslash; the modulo keeps the index in 0..3.
void RssTab::spin() { refresh_->setText(QString::fromLatin1(kSpinner[++spinStep_ % 4])); }

// Returned in list order, not click order, so front() is the topmost selected item; rows with no
// item behind them are skipped.
std::vector<const RssItem*> RssTab::selectedItems() const {
    QModelIndexList rows = tree_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const RssItem*> out;
    for (const QModelIndex& i : rows)
        if (const RssItem* item = model_->itemAt(i.row())) out.push_back(item);
    return out;
}

void RssTab::addToQueue(bool paused) {
    const auto items = selectedItems();
    // Only the first selected item is queued, and nothing happens while busy or while the timer
    // runs, matching updateMenu.
    if (items.empty() || rss_.busy() || rss_.timerOn()) return;
    // Copied, so the item stays valid even if the vector changes while the prompt is open.
    const RssItem item = *items.front();
    const TOptions& o = app_.options();
    RssClient::AddRequest request = RssClient::defaultAddRequest(item, o, paused);
    // Without PromptForName, or with no prompt set, the request from defaultAddRequest goes
    // through unchanged.
    if (o.PromptForName && promptForName) {
        std::string name = Newzbinunderscore(item.name, o);
        std::string download = request.downloadFolder, unrar = request.unrarFolder;
        if (!promptForName(name, download, unrar)) return;
        // The prompted name is cleaned with CleanFileName; the folders are used as returned.
        request.name = CleanFileName(name);
        request.downloadFolder = download;
        request.unrarFolder = unrar;
    }
    // Frame 0 marks the start of the add's request, as in refreshClick.
    if (rss_.addToQueue(item, request)) refresh_->setText(QString::fromLatin1(kSpinner[0]));
}

void RssTab::copyName() {
    const auto items = selectedItems();
    // Copies only when exactly one row is selected, although the menu enables the action for any
    // selection.
    if (items.size() == 1) QApplication::clipboard()->setText(qs(items.front()->name));
}

}  // namespace vexlo
