/*
 * Builds the settings dialog: a page tree on the left, a stack of scrolled pages on the right, and
 * Clear history, OK and Cancel below. The constructor adds one stack page per numbered SetupPage
 * in enum order, then the Newznab and download-client API pages, so each tree item's stored number
 * equals its stack index. Table pages come from the binder, while Servers, Scheduler and Tabs get
 * editors of their own. All controls are filled from work_; ok() clamps and checks numbers, copies
 * the controls back, keeps live window state, hands the result to the controller and updates the
 * main window.
 */
#include "ui/setup/SetupDialog.h"

#include <QComboBox>
#include <algorithm>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "config/LanguageFile.h"
#include "ui/shared/WindowHost.h"
#include "ui/setup/NewznabSetupPage.h"
#include "ui/setup/WebApiSetupPage.h"
#include "ui/setup/ScheduleGrid.h"
#include "ui/setup/ServerTreeEditor.h"
#include "ui/setup/SetupTabsPage.h"
#include "ui/setup/UnrarMaskEditor.h"

namespace vexlo {

namespace {

// Table captions, object names and tab prefixes are UTF-8 C strings; this turns them into QString.
QString q(const char* s) { return QString::fromUtf8(s); }

// The search boxes whose drop-down length follows <prefix>searchvisiblet.
const std::pair<SearchTab, const char*> kSearchCombos[] = {
    {SearchTab::XPAT, "XPAT_searchcombo"},      {SearchTab::NLZ, "NZL_searchcombo"},
    {SearchTab::BS, "BS_searchcombo"},          {SearchTab::BNL, "BINNL_searchcombo"},
    {SearchTab::NLSS, "NLSS_searchcombo"},      {SearchTab::NZBidx, "NZBidx_search_combo"},
    {SearchTab::Yab, "yab_search_combo"},       {SearchTab::Aeton, "aeton_searchcombo"},
};

}  // namespace

// work_ is initialised from controller.options() after c_ and w_, following the member order, and
// is the only settings copy the controls edit until OK.
SetupDialog::SetupDialog(AppController& controller, WindowHost& window)
    : QDialog(window.hostWidget()), c_(controller), w_(window), work_(controller.options()) {
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Setup"));
    // As with close(), done() deletes a dialog with WA_DeleteOnClose, so no pointer to it should
    // be kept past OK or Cancel.
    setAttribute(Qt::WA_DeleteOnClose);
    // Nothing else of the program can be used while the dialog is open.
    setWindowModality(Qt::ApplicationModal);
    // The default is a non-blocking message box parented to the dialog that deletes itself when
    // closed; showError is a public std::function, so it can be replaced.
    showError = [this](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Vexlo"), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("setuppagetree"));
    tree_->setHeaderHidden(true);
    tree_->setFixedWidth(170);
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("setupheader"));
    QFont f = header_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    header_->setFont(f);
    stack_ = new QStackedWidget(this);

    // Items are kept by page number so a child can find its parent's item; this works because
    // setupPageParent only names pages numbered below the child, which the loop has already
    // created.
    std::vector<QTreeWidgetItem*> items(kSetupPageCount, nullptr);
    for (int i = 0; i < kSetupPageCount; ++i) {
        const auto p = static_cast<SetupPage>(i);
        auto* item = new QTreeWidgetItem(QStringList{q(setupPageCaption(p))});
        // The stored number is also the page's stack index, since each iteration adds exactly one
        // stack widget in the same order.
        item->setData(0, Qt::UserRole, i);
        const SetupPage parent = setupPageParent(p);
        if (parent == SetupPage::Count) tree_->addTopLevelItem(item);
        else items[static_cast<std::size_t>(parent)]->addChild(item);
        items[static_cast<std::size_t>(i)] = item;
        auto* scroll = new QScrollArea(stack_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Pages are built in enum order, so any control a page looks up through the binder already
        // exists by then.
        scroll->setWidget(buildPage(p));
        stack_->addWidget(scroll);
    }
    // The Newznab indexers: a page of its own after the numbered ones, under Servers.
    {
        auto* item = new QTreeWidgetItem(QStringList{QStringLiteral("Newznab indexers")});
        // kSetupPageCount is the first stack index after the loop and the API page takes the next
        // one; the tree handler below dispatches on exactly these two numbers.
        item->setData(0, Qt::UserRole, kSetupPageCount);
        items[static_cast<std::size_t>(SetupPage::Servers)]->addChild(item);
        auto* scroll = new QScrollArea(stack_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        newznab_ = new NewznabSetupPage(work_.NewznabIndexers, scroll);
        scroll->setWidget(newznab_);
        stack_->addWidget(scroll);
        auto* api = new QTreeWidgetItem(QStringList{QStringLiteral("Download client API")});
        api->setData(0, Qt::UserRole, kSetupPageCount + 1);
        items[static_cast<std::size_t>(SetupPage::Servers)]->addChild(api);
        auto* apiScroll = new QScrollArea(stack_);
        apiScroll->setWidgetResizable(true);
        apiScroll->setFrameShape(QFrame::NoFrame);
        webApi_ = new WebApiSetupPage(work_.WebApi, apiScroll);
        apiScroll->setWidget(webApi_);
        stack_->addWidget(apiScroll);
    }
    tree_->expandAll();
    // currentItemChanged can report a null item; otherwise the stored number picks one of the
    // three selectors.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        const int page = item->data(0, Qt::UserRole).toInt();
        if (page == kSetupPageCount) selectNewznabPage();
        else if (page == kSetupPageCount + 1) selectWebApiPage();
        else selectPage(static_cast<SetupPage>(page));
    });

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("setupok"));
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("setupcancel"));
    auto* clear = new QPushButton(QStringLiteral("Clear history"), this);
    clear->setObjectName(QStringLiteral("clearhistory"));
    clear->setToolTip(QStringLiteral("Clear search string history"));
    connect(okButton, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancelButton, &QPushButton::clicked, this, &SetupDialog::cancel);
    connect(clear, &QPushButton::clicked, this, &SetupDialog::clearHistory);

    auto* right = new QVBoxLayout;
    right->addWidget(header_);
    right->addWidget(stack_, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(tree_);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);

    // Fill every control from the working copy.
    binder_.load(work_);
    // By now every page is built, so servers_, grid_, masks_ and language_ are set; the server
    // groups come from the controller, not from the working copy.
    servers_->setServers(c_.servers());
    grid_->setSchedule(work_.Schedule);
    masks_->setValue(work_.MoveFilesToUnrarDir);
    fillLanguages();
    tree_->setCurrentItem(items[0]);
    // selectPage sets the stack and header directly; its tree loop finds items[0] already current
    // and selects nothing again.
    selectPage(SetupPage::Download);
    resize(900, 640);
}

QWidget* SetupDialog::buildPage(SetupPage p) {
    auto* page = new QWidget;
    // The caption without spaces and '#' names the page: "NZB #2" gives "NZB2Page", "User
    // interface" gives "UserinterfacePage".
    page->setObjectName(q(setupPageCaption(p)).remove(QLatin1Char(' ')).remove(QLatin1Char('#')) + QStringLiteral("Page"));
    switch (p) {
        case SetupPage::Servers: {
            auto* lay = new QVBoxLayout(page);
            lay->setContentsMargins(0, 0, 0, 0);
            servers_ = new ServerTreeEditor(page);
            lay->addWidget(servers_);
            // The connections box is clamped with the other numbers.
            return page;
        }
        case SetupPage::Scheduler: {
            auto* lay = new QVBoxLayout(page);
            grid_ = new ScheduleGrid(page);
            gridText_ = new QLabel(q(ScheduleGrid::restingText()), page);
            gridText_->setObjectName(QStringLiteral("schedulehint"));
            connect(grid_, &ScheduleGrid::pointedText, gridText_, &QLabel::setText);
            lay->addWidget(grid_);
            lay->addWidget(gridText_);
            lay->addStretch(1);
            return page;
        }
        case SetupPage::Tabs: {
            QStringList captions;
            for (int t = 0; t < kMainTabCount; ++t)
                captions << w_.tabs()->tabText(w_.tabs()->indexOf(w_.tabPage(q(mainTabPrefix(static_cast<MainTab>(t))))));
            auto* lay = new QVBoxLayout(page);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->addWidget(new SetupTabsPage(binder_, captions, page));
            return page;
        }
        default: break;
    }
    // Servers, Scheduler and Tabs have empty tables and return above; the layout returned here
    // takes the extra controls below the rows.
    QVBoxLayout* lay = binder_.buildPage(setupPageTable(p), page);
    if (p == SetupPage::Connection) {
        auto* note = new QLabel(QStringLiteral("* - download threads need to be restarted (disconnect->connect)"), page);
        lay->addWidget(note);
    } else if (p == SetupPage::Unrar) {
        masks_ = new UnrarMaskEditor(page);
        lay->addWidget(masks_);
    } else if (p == SetupPage::Misc2) {
        auto* play = new QPushButton(QStringLiteral("Play"), page);
        play->setObjectName(QStringLiteral("playsound"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(play);
        lay->addLayout(row);
        QWidget* file = binder_.control(QStringLiteral("OnFinishedDownload"));
        auto* sound = binder_.control(QStringLiteral("PlaySound"));
        // The casts hold because PlaySound is a Check row and OnFinishedDownload a File row in
        // misc2Page. Play copies the file box's enabled state now and on each PlaySound toggle.
        play->setEnabled(file->isEnabled());
        connect(static_cast<QAbstractButton*>(sound), &QAbstractButton::toggled, play, [play, file] { play->setEnabled(file->isEnabled()); });
        connect(play, &QPushButton::clicked, play, [file] {
            // Played by the desktop's player in the background; nothing when it cannot be played.
            const QString path = static_cast<QLineEdit*>(file)->text();
            // Only an existing regular file is handed to aplay, detached so the dialog does not
            // wait; a failed start is ignored.
            if (QFileInfo(path).isFile()) QProcess::startDetached(QStringLiteral("aplay"), {QStringLiteral("-q"), path});
        });
    } else if (p == SetupPage::UserInterface) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Language"), page);
        language_ = new QComboBox(page);
        language_->setObjectName(QStringLiteral("languagecombo"));
        language_->setToolTip(QStringLiteral("Choose language file"));
        language_->setMinimumWidth(150);
        label->setBuddy(language_);
        row->addWidget(label);
        row->addWidget(language_);
        row->addStretch(1);
        lay->addLayout(row);
        // activated fires only on a user's choice, so fillLanguages setting the index in code does
        // not call chooseLanguage again.
        connect(language_, &QComboBox::activated, this, [this](int i) { chooseLanguage(language_->itemText(i)); });
    }
    lay->addStretch(1);
    return page;
}

void SetupDialog::fillLanguages() {
    language_->clear();
    for (const std::string& name : listLanguageFiles(c_.languageFolder())) language_->addItem(QString::fromStdString(name));
    // The stored name is lowercased before findText's exact, case-sensitive match; with no match
    // the index is -1 and the box shows no selection.
    language_->setCurrentIndex(language_->findText(QString::fromStdString(work_.Language).toLower()));
}

// The language is applied to the main window at once and kept in work_ only when its file is found
// and applies; otherwise the stored name is cleared and the box is refilled.
void SetupDialog::chooseLanguage(const QString& name) {
    work_.Language = name.toStdString();
    const auto file = findLanguageFile(c_.languageFolder(), work_.Language);
    if (file && w_.applyLanguageFile(QString::fromStdString(file->string()))) return;
    work_.Language.clear();
    fillLanguages();
}

// The loop keeps the tree in step when a page is chosen in code; the currentItem check ends the
// recursion, since setCurrentItem calls back here through currentItemChanged and then finds the
// item current.
void SetupDialog::selectPage(SetupPage p) {
    stack_->setCurrentIndex(static_cast<int>(p));
    header_->setText(q(setupPageCaption(p)) + QStringLiteral(" options"));
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == static_cast<int>(p) && tree_->currentItem() != *it) tree_->setCurrentItem(*it);
}

void SetupDialog::selectNewznabPage() {
    stack_->setCurrentIndex(kSetupPageCount);
    header_->setText(QStringLiteral("Newznab indexers options"));
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == kSetupPageCount && tree_->currentItem() != *it) tree_->setCurrentItem(*it);
}

void SetupDialog::selectWebApiPage() {
    stack_->setCurrentIndex(kSetupPageCount + 1);
    header_->setText(QStringLiteral("Download client API options"));
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == kSetupPageCount + 1 && tree_->currentItem() != *it) tree_->setCurrentItem(*it);
}

// The stack index is returned as it is, so while the Newznab or API page shows, the value is
// kSetupPageCount or one more.
SetupPage SetupDialog::currentPage() const { return static_cast<SetupPage>(stack_->currentIndex()); }

QString SetupDialog::headerText() const { return header_->text(); }

void SetupDialog::validateNumbers() {
    binder_.clampNumbers();
    QLineEdit* conns = servers_->connectionsBox();
    bool isNumber = false;
    const long long n = conns->text().toLongLong(&isNumber);
    // Connections are clamped to 1..99 and a non-number becomes 1: "150" gives 99, "0" gives 1,
    // "x" gives 1.
    conns->setText(QString::number(isNumber ? std::clamp<long long>(n, 1, 99) : 1));
}

void SetupDialog::clearHistory() {
    AppController::clearSearchHistories(c_.options());
    // Clearing work_ as well keeps OK from writing the old histories back.
    AppController::clearSearchHistories(work_);
    // The search boxes' drop-downs empty too; the texts typed stay.
    for (const auto& [box, name] : kSearchCombos)
        if (auto* combo = w_.hostWidget()->findChild<QComboBox*>(q(name))) {
            const QString text = combo->currentText();
            combo->clear();
            combo->setEditText(text);
        }
}

bool SetupDialog::ok() {
    // Clamping runs first, so invalidNumber can only still report boxes without a range, which
    // clamping leaves alone; "12x" in one gives "'12x' is not a valid integer value".
    validateNumbers();
    if (QLineEdit* bad = binder_.invalidNumber()) {
        lastError_ = QLatin1Char('\'') + bad->text() + QStringLiteral("' is not a valid integer value");
        // The page holding the bad box is found by ancestry and shown before the box gets focus;
        // the dialog stays open.
        for (int i = 0; i < stack_->count(); ++i)
            if (stack_->widget(i)->isAncestorOf(bad)) selectPage(static_cast<SetupPage>(i));
        bad->setFocus();
        showError(lastError_);
        return false;
    }
    // Server details typed but not yet added are kept, not dropped.
    servers_->takePendingBoxes();
    binder_.store(work_);
    work_.Schedule = grid_->schedule();
    work_.MoveFilesToUnrarDir = masks_->value();
    work_.NewznabIndexers = newznab_->indexers();
    work_.WebApi = webApi_->settings();
    // Window state that changed while the dialog was open stays the window's.
    const TOptions& live = c_.options();
    // Of the tabs, only each one's Visible flag comes from the dialog; every other tab field, like
    // MainForm, keeps the live value.
    work_.MainForm = live.MainForm;
    work_.Tabs = [&] {
        auto tabs = live.Tabs;
        for (std::size_t t = 0; t < tabs.size(); ++t) tabs[t].Visible = work_.Tabs[t].Visible;
        return tabs;
    }();
    // The controller gets the settings and the edited server list together; applyToWindow reads
    // c_.options(), not work_, and so runs after this.
    c_.applySettings(work_, servers_->servers());
    applyToWindow();
    done(QDialog::Accepted);
    return true;
}

// Sets tab visibility per MainTab, makes toolbars movable when drag handles are on, reapplies a
// stored language whose file is found, and sets the drop-down lengths.
void SetupDialog::applyToWindow() {
    const TOptions& o = c_.options();
    QTabWidget* tabs = w_.tabs();
    for (int t = 0; t < kMainTabCount; ++t)
        tabs->setTabVisible(tabs->indexOf(w_.tabPage(q(mainTabPrefix(static_cast<MainTab>(t))))),
                            o.Tabs[static_cast<std::size_t>(t)].Visible);
    w_.applyTabImages();
    for (QToolBar* bar : w_.hostWidget()->findChildren<QToolBar*>()) bar->setMovable(o.ShowDragHandlesinToolbars);
    w_.applyHoverFocus();
    if (!o.Language.empty())
        if (const auto file = findLanguageFile(c_.languageFolder(), o.Language))
            w_.applyLanguageFile(QString::fromStdString(file->string()));
    for (const auto& [box, name] : kSearchCombos)
        if (auto* combo = w_.hostWidget()->findChild<QComboBox*>(q(name)))
            combo->setMaxVisibleItems(o.SearchBoxes[static_cast<std::size_t>(box)].searchvisiblet);
    if (auto* rss = w_.hostWidget()->findChild<QComboBox*>(QStringLiteral("RSSurl_combo")))
        rss->setMaxVisibleItems(std::max(o.RSSsearchvisiblet, 1));
}

// The boxes are clamped but nothing is copied to work_ or the controller; only a language choice
// or history clearing made earlier stays in effect.
void SetupDialog::cancel() {
    validateNumbers();
    done(QDialog::Rejected);
}

// Escape and the window's close button reach reject(), which goes through cancel() so both paths
// behave alike.
void SetupDialog::reject() { cancel(); }

}  // namespace vexlo
