/*
 * Builds the main window and ties it to the AppController: a toolbar, a vertical splitter holding
 * the tab widget and the connection list, a status bar, a tray icon and key shortcuts. The
 * window's parts reach the controller through std::function hooks, and the controller drives the
 * window back through its signals. The constructor's order matters: widgets are built, their
 * built-in texts are registered, the stored layout is restored, the language is applied, the
 * first-start width is fitted, and only then are the signals connected. TOptions is the shared
 * state: restoreSettings and applyTexts read it, and storeSettings writes it back on
 * teardownStarted. normalRect_ keeps the unmaximized geometry between those two steps.
 */
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/AppController.h"
#include "app/VersionCheck.h"
#include "base/Strings.h"
#include "config/LanguageFile.h"
#include "config/Options.h"
#include "engine/EngineStatus.h"
#include "engine/ServerTable.h"
#include "engine/SpeedGraph.h"
#include "engine/TMasterth.h"
#include "postproc/Par2Thread.h"
#include "ui/auxiliary/AboutBox.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/window/ConnectionList.h"
#include "ui/window/DesktopNotifier.h"
#include "ui/explorer/ExplorerTab.h"
#include "ui/window/GlobalSearchBox.h"
#include "ui/shared/HoverFocus.h"
#include "ui/shared/Icons.h"
#include "ui/shared/LanguageBinder.h"
#include "ui/window/LogModel.h"
#include "ui/window/LogTab.h"
#include "ui/search/NlssTab.h"
#include "ui/par2/Par2Tab.h"
#include "ui/search/NewznabTab.h"
#include "ui/search/XpatTab.h"
#include "ui/search/GroupsTab.h"
#include "ui/window/NzbDropTarget.h"
#include "ui/shared/PromptDialog.h"
#include "ui/queue/QueueTab.h"
#include "ui/search/RssTab.h"
#include "ui/window/MainStatusBar.h"
#include "ui/window/MainToolbar.h"
#include "ui/auxiliary/NotesWindow.h"
#include "ui/setup/SetupDialog.h"
#include "ui/search/SiteTab.h"
#include "ui/window/SpeedGraphWidget.h"
#include "ui/shared/Themes.h"
#include "ui/window/TrayIcon.h"

namespace vexlo {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so every engine and option string passes
// through here on its way to a widget.
QString qstr(const std::string& s) { return QString::fromStdString(s); }


// The main input of a tab for F4, by tab prefix.
const char* mainInputOf(const QString& prefix) {
    // Maps a tab prefix to the object name of the widget F4 focuses, for example "XPAT" to
    // "XPAT_searchcombo". The lookup is a linear scan, and a prefix that is not listed yields
    // null, in which case F4 does nothing.
    static const std::pair<const char*, const char*> inputs[] = {
        {"DQ", "downtoolfilteredit"},     {"XPAT", "XPAT_searchcombo"},    {"NZL", "NZL_searchcombo"},
        {"BS", "BS_searchcombo"},         {"BNL", "BINNL_searchcombo"},    {"NLSS", "NLSS_searchcombo"},
        {"NZBidx", "NZBidx_search_combo"}, {"Yab", "yab_search_combo"},    {"NGS", "NG_filteredit"},
    };
    for (const auto& [tab, input] : inputs)
        if (prefix == QLatin1String(tab)) return input;
    return nullptr;
}

// The web search site shown by a main tab, null for the other tabs.
const SiteKind* siteOfTab(MainTab tab) {
    // The table is static, so the pointer returned into it stays valid for the program's lifetime
    // and SiteTab can be built from it. Tabs not listed, such as DQ or LOG, return null and fall
    // through to the other branches in buildTabs.
    static const std::pair<MainTab, SiteKind> sites[] = {
        {MainTab::NZL, SiteKind::Newzleech}, {MainTab::BS, SiteKind::Binsearch}, {MainTab::BNL, SiteKind::Bnl},
        {MainTab::NZBidx, SiteKind::NzbIndex}, {MainTab::Yab, SiteKind::Yabse},  {MainTab::Aeton, SiteKind::Aeton},
    };
    for (const auto& [t, site] : sites)
        if (t == tab) return &site;
    return nullptr;
}

// The picture of a main tab.
QIcon tabIcon(MainTab tab) {
    // Every tab without its own case, such as the search sites and XPAT, gets the search icon.
    switch (tab) {
        case MainTab::DQ: return vexloIcon(IconId::DownloadFolder);
        case MainTab::PAR2: return vexloIcon(IconId::Par2Complete);
        case MainTab::NGS: return vexloIcon(IconId::Forum);
        case MainTab::LOG: return vexloIcon(IconId::Notes);
        case MainTab::Explorer: return vexloIcon(IconId::UnrarDone);
        case MainTab::RSS: return vexloIcon(IconId::Homepage);
        default: return vexloIcon(IconId::Search);
    }
}

}  // namespace

MainWindow::MainWindow(AppController& controller, QWidget* parent)
    : QMainWindow(parent), c_(controller), texts_(controller.languageTexts()) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowIcon(vexloIcon(IconId::Program));
    // Must exist before restoreSettings, which calls applyHoverFocus.
    hoverFocus_ = new HoverFocus(this);
    // The default confirmation is a replaceable hook, and closeEvent only calls it when it is set.
    askClose = [this] { return defaultAskClose(); };
    buildToolbar();
    buildTabs();
    // A drop passes true as importChosenFiles' second argument, where importNzbFiles passes false;
    // paused comes from the drop target.
    new NzbDropTarget(this, [this](const std::vector<std::string>& paths, bool paused) {
        c_.importChosenFiles(paths, true, paused);
    });
    // The status bar and the tray are built before restoreSettings and languageMenus, which use
    // status_ and tray_->menu().
    buildStatusBar();
    buildTray();
    buildShortcuts();

    // Every named menu and tab toolbar control registers its built-in texts before a language file is applied.
    for (QMenu* m : languageMenus()) registerMenuTexts(texts_, m);
    registerTabToolbarTexts(texts_, this);

    // The language is applied after the restore so that fitFirstStartWidth can measure the
    // translated tab and toolbar captions.
    restoreSettings();
    applyLanguageSetting();
    fitFirstStartWidth();
    // connectController ends with syncButtons, so the toggle buttons start in the controller's
    // state.
    connectController();
    // The lines drained before the window existed come first, with their levels.
    c_.logFacility().setView(log_);
    // Fills the status bar panels, the tray hint and the title once before the first tick.
    refresh();
}

// Detaches the log tab from the log facility before the window's widgets are destroyed.
MainWindow::~MainWindow() { c_.logFacility().setView(nullptr); }

void MainWindow::buildToolbar() {
    toolbar_ = new MainToolbar(this);
    addToolBar(Qt::TopToolBarArea, toolbar_);
    auto on = [this](const char* name, auto fn) { connect(toolbar_->button(QLatin1String(name)), &QToolButton::clicked, this, fn); };
    // The five switch buttons are made checkable before the toggled connections below, because
    // only a checkable button emits toggled.
    for (const char* name : {"connbutton", "pauseb", "schedulerbutton", "Shutdownbutton", "newversionbutton"})
        toolbar_->button(QLatin1String(name))->setCheckable(true);
    // The switches follow the button's state however it changed (a click, a key, a
    // screen reader); syncButtons() setting the state back changes nothing.
    auto onToggle = [this](const char* name, auto fn) {
        connect(toolbar_->button(QLatin1String(name)), &QToolButton::toggled, this, fn);
    };
    onToggle("connbutton", [this](bool on) {
        // Returns early when the new state matches the controller, so syncButtons setting it back
        // is a no-op. Otherwise syncButtons runs afterwards, because connecting can change the
        // other switches.
        if (on == c_.connected()) return;
        c_.setConnected(on);
        c_.connectClickAction();
        syncButtons();
    });
    onToggle("pauseb", [this](bool on) {
        if (on != c_.paused()) c_.setPaused(on);
    });
    on("nzbimportbutton", [this] { importNzbFiles(); });
    // Opens the download folder in the desktop's file manager through a local-file URL.
    on("downfolderbutton", [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(qstr(c_.options().DownloadDir)));
    });
    on("Cleanupbutton", [this] { c_.cleanup(); });
    on("Searchbutton", [this] { openGlobalSearch(); });
    onToggle("schedulerbutton", [this](bool on) {
        if (on != c_.scheduler()) c_.setScheduler(on);
    });
    onToggle("Shutdownbutton", [this](bool on) {
        if (on != c_.shutdownArmed()) c_.setShutdown(on);
    });
    // These buttons stay hidden while their address is empty, which applyServiceAddresses
    // arranges.
    on("homepagebutton", [this] { QDesktopServices::openUrl(QUrl(qstr(c_.options().Services.HomepageUrl))); });
    on("forumbutton", [this] { QDesktopServices::openUrl(QUrl(qstr(c_.options().Services.ForumUrl))); });
    // A modal notes editor on the file notes.vex in the misc data folder. Its title is the
    // button's current, translated caption.
    on("notesbutton", [this] {
        NotesWindow w(c_.options().NotesForm, c_.dataFolder().misc() / "notes.vex",
                      toolbar_->button(QStringLiteral("notesbutton"))->text(), this);
        w.exec();
    });
    on("Aboutbutton", [this] {
        AboutBox box(toolbar_->button(QStringLiteral("Aboutbutton"))->text(), qstr(texts_.message("AboutText")),
                     qstr(c_.options().Services.HomepageUrl), this);
        box.exec();
    });
    // The button stays down while a request runs; toggling it then does nothing.
    onToggle("newversionbutton", [this](bool on) {
        // Starts a check only when pressed and none is running, then sets the button to the
        // running state. A started check keeps the button down until versionCaption releases it,
        // and a press that starts nothing springs the button back up.
        if (on && !c_.versionCheckRunning()) c_.versionCheck();
        toolbar_->button(QStringLiteral("newversionbutton"))->setChecked(c_.versionCheckRunning());
    });
    // The setup dialog is shown modelessly, so the main window stays usable while it is open.
    on("setupbutton", [this] { (new SetupDialog(c_, *this))->show(); });

    // The toolbar's context menu reaches the window only through these hooks. The current scheme
    // comes from scheme_, which chooseTreeScheme keeps.
    toolbar_->modeChosen = [this](int mode) { applyToolbarMode(mode); };
    toolbar_->themeChosen = [this](int t) { chooseTheme(t); };
    toolbar_->schemeChosen = [this](int s) { chooseTreeScheme(s); };
    toolbar_->currentTheme = [this] { return c_.options().Theme; };
    toolbar_->currentScheme = [this] { return scheme_; };
}

// Creates one page per MainTab in enum order, each named prefix + "Tab", which is the name tabPage
// looks them up by. Every enum value gets a page even when its feature object is missing, so the
// lookups by prefix in restoreSettings, applyTexts and storeSettings always find a widget.
void MainWindow::buildTabs() {
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("threadsplitter"));
    // Neither the tabs nor the connection list can be dragged down to zero height.
    splitter_->setChildrenCollapsible(false);
    tabs_ = new QTabWidget(splitter_);
    tabs_->setObjectName(QStringLiteral("MainTabs"));
    tabs_->setDocumentMode(false);
    for (int t = 0; t < kMainTabCount; ++t) {
        const QString prefix = QLatin1String(mainTabPrefix(static_cast<MainTab>(t)));
        QWidget* page = nullptr;
        if (static_cast<MainTab>(t) == MainTab::Explorer) {
            page = new ExplorerTab(c_.options(), c_.dataFolder().misc() / "favorites.vex", tabs_);
        } else if (static_cast<MainTab>(t) == MainTab::PAR2) {
            page = new Par2Tab(c_, tabs_);
        } else if (static_cast<MainTab>(t) == MainTab::DQ) {
            page = new QueueTab(c_, tabs_);
        } else if (static_cast<MainTab>(t) == MainTab::NLSS) {
            nlss_ = new NlssTab(c_, tabs_);
            page = nlss_;
        } else if (static_cast<MainTab>(t) == MainTab::RSS && c_.rss()) {
            page = new RssTab(c_, *c_.rss(), tabs_);
        } else if (static_cast<MainTab>(t) == MainTab::XPAT && c_.serverSearch()) {
            page = new XpatTab(c_, *c_.serverSearch(), tabs_);
        } else if (static_cast<MainTab>(t) == MainTab::NGS && c_.serverSearch()) {
            auto* groups = new GroupsTab(c_, *c_.serverSearch(), tabs_);
            // The groups tab jumps to the XPAT page and focuses its search combo.
            groups->showXpat = [this] {
                tabs_->setCurrentWidget(tabPage(QStringLiteral("XPAT")));
                focusMainInput();
            };
            page = groups;
        } else if (const SiteKind* site = siteOfTab(static_cast<MainTab>(t))) {
            page = new SiteTab(c_, *site, texts_, tabs_);
        } else {
            // A plain placeholder for LOG and for the RSS, XPAT and NGS tabs when their controller
            // object is absent.
            page = new QWidget(tabs_);
        }
        page->setObjectName(prefix + QStringLiteral("Tab"));
        // Only the LOG placeholder gets content: a margin-free layout holding the LogTab that log_
        // points to.
        if (static_cast<MainTab>(t) == MainTab::LOG) {
            auto* lay = new QVBoxLayout(page);
            lay->setContentsMargins(0, 0, 0, 0);
            log_ = new LogTab(page);
            lay->addWidget(log_);
        }
        // The caption stays empty here; applyTexts sets it from the options.
        tabs_->addTab(page, QString());
    }
    // Newznab indexers: a tab of their own after the numbered ones.
    auto* newznab = new NewznabTab(c_, tabs_);
    newznab->setObjectName(QStringLiteral("NewznabTab"));
    // The Newznab tab lies outside every kMainTabCount loop, so it is never reordered, hidden or
    // stored with the numbered tabs.
    tabs_->addTab(newznab, QStringLiteral("Newznab"));
    ConnectionList::Hooks hooks;
    hooks.connected = [this] { return c_.connected(); };
    // Offers the server groups as caption and tag pairs for the connection list's add-thread menu.
    hooks.groups = [this] {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& item : addThreadMenuItems(c_.servers())) out.emplace_back(item.Caption, item.Tag);
        return out;
    };
    // Every worker hook checks master(), which can be null, and does nothing when it is.
    hooks.disableWorker = [this](int slot) {
        if (c_.master()) c_.master()->disableWorker(slot);
    };
    hooks.enableWorker = [this](int slot) {
        if (c_.master()) c_.master()->enableWorker(slot);
    };
    hooks.addWorker = [this](int group) {
        if (c_.master()) c_.master()->addWorker(group);
    };
    connections_ = new ConnectionList(c_.connectionTable(), hooks, splitter_);
    // The tabs come first and take all extra height (stretch 1); the connection list keeps its
    // size (stretch 0).
    splitter_->addWidget(tabs_);
    splitter_->addWidget(connections_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    setCentralWidget(splitter_);
}

// A level chosen from a speed menu (status bar or tray) becomes the manual level.
void MainWindow::chooseSpeedLevel(int level) {
    // Both the status bar and the tray menu end up here. Without an engine status the choice is
    // dropped, and otherwise the level becomes both the manual level and the active limit.
    if (!c_.engineStatus()) return;
    c_.engineStatus()->ManualLevel = level;
    c_.engineStatus()->SetspeedLimit(level);
    refresh();
}

void MainWindow::buildStatusBar() {
    MainStatusBar::Hooks h;
    h.limitLevel = [this] { return c_.engineStatus() ? c_.engineStatus()->LimitLevel : 0; };
    h.chooseLevel = [this](int level) { chooseSpeedLevel(level); };
    // Each cycling hook calls refresh, so the panel shows its new mode at once and not on the next
    // tick.
    h.cycleQueueMode = [this] {
        if (c_.engineStatus()) c_.engineStatus()->cycleQueueBytesMode();
        refresh();
    };
    h.cycleTransferredMode = [this] {
        if (c_.engineStatus()) c_.engineStatus()->cycleTransferredBytesMode();
        refresh();
    };
    h.resetTransferred = [this] {
        if (c_.engineStatus()) c_.engineStatus()->resetTransferred();
        refresh();
    };
    h.toggleConnections = [this] { toggleConnections(); };
    // Records a panel's visibility straight into the options under the panel index the status bar
    // passes.
    h.panelShown = [this](int panel, bool shown) { c_.options().PanelVisible[static_cast<std::size_t>(panel)] = shown; };
    status_ = new MainStatusBar(h, this);
    setStatusBar(status_);
}

void MainWindow::buildTray() {
    TrayIcon::Hooks h;
    h.connected = [this] { return c_.connected(); };
    h.paused = [this] { return c_.paused(); };
    h.scheduler = [this] { return c_.scheduler(); };
    // The tray uses the controller's connectClick, while the toolbar button calls setConnected and
    // connectClickAction itself.
    h.toggleConnect = [this] { c_.connectClick(); };
    h.togglePause = [this] { c_.setPaused(!c_.paused()); };
    h.toggleScheduler = [this] { c_.setScheduler(!c_.scheduler()); };
    h.limitLevel = [this] { return c_.engineStatus() ? c_.engineStatus()->LimitLevel : 0; };
    h.chooseLevel = [this](int level) { chooseSpeedLevel(level); };
    h.showWindow = [this] { showFromTray(); };
    // Exit goes through close() and therefore through closeEvent, with its confirmation and
    // deferred teardown.
    h.exit = [this] { close(); };
    tray_ = new TrayIcon(h, this);
}

void MainWindow::buildShortcuts() {
    auto key = [this](const QKeySequence& k, auto fn) {
        auto* s = new QShortcut(k, this);
        // WindowShortcut makes each key work while any widget of the main window has focus.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    key(QKeySequence(Qt::Key_F2), [this] { tabs_->setCurrentWidget(tabPage(QStringLiteral("DQ"))); });
    key(QKeySequence(Qt::Key_F3), [this] { tabs_->setCurrentWidget(tabPage(QStringLiteral("PAR2"))); });
    key(QKeySequence(Qt::Key_F4), [this] { focusMainInput(); });
    key(QKeySequence(Qt::Key_F9), [this] { toggleConnections(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { openGlobalSearch(); });
}

void MainWindow::connectController() {
    connect(&c_, &AppController::statusTicked, this, &MainWindow::refresh);
    // The NL SS list ages on the minute tick while its tab shows.
    connect(&c_, &AppController::housekeepingTicked, this, [this] {
        // Ages the NL SS rows on the housekeeping tick, but only while that option is on and its
        // tab is the current one.
        if (nlss_ && c_.options().NLSSAgeing && tabs_->currentWidget() == nlss_) nlss_->ageRows();
    });
    connect(&c_, &AppController::buttonsChanged, this, &MainWindow::syncButtons);
    connect(&c_, &AppController::statusMessage, this, [this](const QString& text) { status_->showMessage(text, 10000); });
    // The automatic shutdown: 15 seconds to abort powering off or sleeping.
    connect(&c_, &AppController::shutdownPrompt, this, [this](int method) {
        // For any method other than 2, a countdown that returns true ends the prompt here.
        // Otherwise the controller is torn down before executeShutdown, and the application quits
        // afterwards. Method 2 goes straight to executeShutdown and the program keeps running.
        if (method != 2 && PromptDialog::shutdownCountdown(this, method == 1)) return;
        if (method != 2) c_.teardown();
        c_.executeShutdown(method);
        if (method != 2) QCoreApplication::quit();
    });
    connect(&c_, &AppController::threadRowChanged, this, [this](int slot) { connections_->connectionModel().markChanged(slot); });
    // Writes the window's layout into the options as soon as teardown begins.
    connect(&c_, &AppController::teardownStarted, this, &MainWindow::storeSettings);
    connect(&c_, &AppController::versionCaptionChanged, this, &MainWindow::versionCaption);
    connect(&c_, &AppController::versionCheckStarted, this,
            [this] { toolbar_->button(QStringLiteral("newversionbutton"))->setChecked(true); });
    connect(&c_, &AppController::showWindowRequested, this, &MainWindow::showFromTray);
    connect(&c_, &AppController::minimizeRequested, this, [this](bool toTrayWanted) {
        if (toTrayWanted) toTray();
        else showMinimized();
    });
    auto* notifier = new DesktopNotifier(this);
    connect(&c_, &AppController::desktopNotice, notifier, &DesktopNotifier::notify);
    connect(&c_, &AppController::balloonRequested, this, [this](const QString& title, const QString& text, int seconds) {
        // A balloon shows only while the tray icon is visible; its duration is turned from seconds
        // into the milliseconds Qt expects.
        if (tray_->isVisible()) tray_->showMessage(title, text, QSystemTrayIcon::Information, seconds * 1000);
    });
    syncButtons();
}

void MainWindow::restoreSettings() {
    const TOptions& o = c_.options();
    const TMainFormSettings unset;
    // First start means all five stored geometry fields still equal a default-constructed
    // TMainFormSettings.
    firstStart_ = o.MainForm.Left == unset.Left && o.MainForm.Top == unset.Top && o.MainForm.Width == unset.Width &&
                  o.MainForm.Height == unset.Height && o.MainForm.State == unset.State;
    if (firstStart_) {
        // First start: room for the whole toolbar and every tab, centred (widened once the captions are known).
        const QScreen* s = QGuiApplication::primaryScreen();
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
        // Four fifths of the screen but at least 1180x720, and never more than the screen. On
        // 1920x1040 this gives 1536x832; on 1024x768 it gives 1024x720.
        const QSize size(std::min(area.width(), std::max(area.width() * 4 / 5, 1180)),
                         std::min(area.height(), std::max(area.height() * 4 / 5, 720)));
        // Centres the window: its top-left is the area's centre minus half its size.
        const QRect r(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
        resize(size);
        move(r.topLeft());
        normalRect_ = r;
    } else {
        // The stored size, with a floor of 200x150. normalRect_ takes width() and height() after
        // the resize, so it holds the size actually applied.
        resize(std::max(o.MainForm.Width, 200), std::max(o.MainForm.Height, 150));
        move(o.MainForm.Left, o.MainForm.Top);
        normalRect_ = QRect(o.MainForm.Left, o.MainForm.Top, width(), height());
    }
    // State 2 is what storeSettings writes for a maximized window.
    if (o.MainForm.State == 2) setWindowState(windowState() | Qt::WindowMaximized);

    // Applies the mask first and then the availability, so a button without its address stays
    // hidden even if the mask shows it.
    toolbar_->applyMask(o.MainToolbarButtons);
    applyServiceAddresses();
    setStyleSheet(themeStyleSheet(o.Theme));

    // Tabs in their stored order; hidden ones stay out of the bar.
    std::vector<int> order(kMainTabCount);
    for (int t = 0; t < kMainTabCount; ++t) order[static_cast<std::size_t>(t)] = t;
    // A stable sort, so tabs with equal stored Index keep their enum order. If PAR2 has Index 0
    // and DQ has Index 1, PAR2 comes first.
    std::stable_sort(order.begin(), order.end(), [&o](int a, int b) {
        return o.Tabs[static_cast<std::size_t>(a)].Index < o.Tabs[static_cast<std::size_t>(b)].Index;
    });
    for (int pos = 0; pos < kMainTabCount; ++pos) {
        QWidget* page = tabPage(QLatin1String(mainTabPrefix(static_cast<MainTab>(order[static_cast<std::size_t>(pos)]))));
        const int from = tabs_->indexOf(page);
        // Positions before pos are already settled, so moving each page into pos in turn builds
        // the stored order.
        if (from != pos) tabs_->tabBar()->moveTab(from, pos);
    }
    // Hidden tabs stay in the widget with their index; only their bar entry is hidden.
    for (int t = 0; t < kMainTabCount; ++t)
        tabs_->setTabVisible(tabs_->indexOf(tabPage(QLatin1String(mainTabPrefix(static_cast<MainTab>(t))))),
                             o.Tabs[static_cast<std::size_t>(t)].Visible);
    QWidget* dq = tabPage(QStringLiteral("DQ"));
    // DQ is selected when visible, otherwise the first visible tab. If no tab is visible, the
    // selection is left alone.
    if (tabs_->isTabVisible(tabs_->indexOf(dq))) {
        tabs_->setCurrentWidget(dq);
    } else {
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->isTabVisible(i)) {
                tabs_->setCurrentIndex(i);
                break;
            }
    }

    applyTabImages();
    applyHoverFocus();

    keepColumns(connections_, c_, ViewId::ThreadTree);
    connections_->setVisible(o.ThreadListVisible);
    // The tabs get the window height minus the list height, at least 100 pixels, and the list at
    // least 40. A window 800 high with a stored height of 200 splits into 600 and 200.
    splitter_->setSizes({std::max(height() - o.ThreadListHeight, 100), std::max(o.ThreadListHeight, 40)});
    status_->setConnectionsShown(o.ThreadListVisible);
}

void MainWindow::fitFirstStartWidth() {
    if (!firstStart_) return;
    // Wider than four fifths of the screen when the tabs or the toolbar, in their captions, ask for it;
    // never wider than the screen.
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
    // Room for the tab widget's frame on both sides plus 8 pixels, added to each caption-based
    // width.
    const int frame = 2 * tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs_) + 8;
    // The window only ever widens here. With a 1920 area, a 1536 window, a tab bar hint of 1700
    // and a frame of 12, wanted is 1712; the window is recentred horizontally and keeps its y.
    const int wanted = std::min(area.width(), std::max({width(), tabs_->tabBar()->sizeHint().width() + frame,
                                                         toolbar_->sizeHint().width() + frame}));
    if (wanted <= width()) return;
    const QRect r(QPoint(area.center().x() - wanted / 2, y()), QSize(wanted, height()));
    resize(r.size());
    move(r.topLeft());
    normalRect_ = r;
}

void MainWindow::applyServiceAddresses() {
    const TServiceSettings& s = c_.options().Services;
    // An empty address keeps its button hidden, whatever the mask says.
    toolbar_->setAvailable(QStringLiteral("homepagebutton"), !s.HomepageUrl.empty());
    toolbar_->setAvailable(QStringLiteral("forumbutton"), !s.ForumUrl.empty());
    toolbar_->setAvailable(QStringLiteral("newversionbutton"), !s.VersionUrl.empty());
}

void MainWindow::applyTabImages() {
    const TOptions& o = c_.options();
    // Small images are 16 pixels and large ones 24. When Showimages is off, every tab gets an
    // empty icon.
    const int size = o.Smallimages ? 16 : 24;
    tabs_->setIconSize(QSize(size, size));
    for (int t = 0; t < kMainTabCount; ++t) {
        const MainTab tab = static_cast<MainTab>(t);
        tabs_->setTabIcon(tabs_->indexOf(tabPage(QLatin1String(mainTabPrefix(tab)))),
                          o.Showimages ? tabIcon(tab) : QIcon());
    }
    // The Newznab tab, after the numbered ones, is a search tab like the sites'.
    if (auto* newznab = findChild<NewznabTab*>())
        tabs_->setTabIcon(tabs_->indexOf(newznab), o.Showimages ? vexloIcon(IconId::Search) : QIcon());
    // Narrow side paddings: the tabs take less of the bar.
    const int height = o.Showimages && !o.Smallimages ? 34 : 26;
    tabs_->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; padding: 0px 5px; }").arg(height));
}

void MainWindow::applyHoverFocus() { hoverFocus_->apply(this, c_.options().Autofocus); }

void MainWindow::storeSettings() {
    TOptions& o = c_.options();
    // Updates normalRect_ from the live window first, so the last move or resize is saved.
    rememberNormalRect();
    o.MainForm.Left = normalRect_.x();
    o.MainForm.Top = normalRect_.y();
    o.MainForm.Width = normalRect_.width();
    o.MainForm.Height = normalRect_.height();
    // A minimized window is stored as 0, so the next start opens it normally.
    o.MainForm.State = isMaximized() ? 2 : 0;
    o.ThreadListVisible = !connections_->isHidden();
    // The height is saved only while the list shows, so hiding it keeps the last useful height.
    if (o.ThreadListVisible) o.ThreadListHeight = connections_->height();
    o.MainToolbarButtons = toolbar_->mask();
    o.MainToolbarMode = toolbar_->mode();
    // The stored Index is the tab's current position, including hidden tabs, which is what
    // restoreSettings sorts by.
    for (int t = 0; t < kMainTabCount; ++t)
        o.Tabs[static_cast<std::size_t>(t)].Index =
            tabs_->indexOf(tabPage(QLatin1String(mainTabPrefix(static_cast<MainTab>(t)))));
    if (auto* ex = findChild<ExplorerTab*>()) ex->store();
    if (auto* rss = findChild<RssTab*>()) rss->store();
}

void MainWindow::rememberNormalRect() {
    // While maximized, minimized or full screen, normalRect_ keeps the restored geometry, which
    // storeSettings saves instead of the screen-filling one.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    // Before the window is shown, only an empty normalRect_ is filled, so the rectangle computed
    // in restoreSettings is kept.
    if (!isVisible() && !normalRect_.isNull()) return;
    normalRect_ = QRect(pos(), size());
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    // Geometry events count only while the window is visible; resizeEvent below does the same.
    if (isVisible()) rememberNormalRect();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    if (isVisible()) rememberNormalRect();
}

void MainWindow::applyLanguageSetting() {
    vexlo::applyLanguageSetting(c_.languageFolder(), texts_, c_.options());
    applyTexts();
    // The stored toolbar mode is applied again once the captions have changed.
    applyToolbarMode(c_.options().MainToolbarMode);
}

bool MainWindow::applyLanguageFile(const QString& path) {
    // When the file is not applied, the widgets keep their current texts and the caller gets
    // false.
    if (!vexlo::applyLanguageFile(path.toStdString(), texts_, c_.options())) return false;
    applyTexts();
    applyToolbarMode(c_.options().MainToolbarMode);
    return true;
}

void MainWindow::applyTexts() {
    TOptions& o = c_.options();
    applyToolbarTexts(texts_, toolbar_);
    applyColumnHeaders(texts_, this);
    // The log tab paints its own lines; its one column title lives in its model.
    if (const auto log = texts_.columns("logtree"); !log.empty())
        log_->model()->setHeaderData(0, Qt::Horizontal, qstr(log.front()));
    applyTabToolbarTexts(texts_, this);
    applySearchButtonTexts(texts_, this);
    for (QMenu* m : languageMenus()) applyMenuTexts(texts_, m);
    for (int p = 0; p < MainStatusBar::kPanels; ++p) {
        const QString hint = qstr(texts_.statusbarHint(p));
        // Panel 2 is the speed graph, so its hint becomes the graph's tooltip, not a panel hint.
        if (p == 2) status_->graph()->setToolTip(hint);
        else status_->setHint(p, hint);
    }
    for (int t = 0; t < kMainTabCount; ++t) {
        const QString prefix = QLatin1String(mainTabPrefix(static_cast<MainTab>(t)));
        tabs_->setTabText(tabs_->indexOf(tabPage(prefix)), qstr(o.Tabs[static_cast<std::size_t>(t)].Caption));
    }
    // Saves the translated caption so versionCaption can restore it when a result is "Version?".
    versionCaption_ = toolbar_->button(QStringLiteral("newversionbutton"))->text();
    if (EngineStatus* s = c_.engineStatus()) {
        // The first entry of the speed menu gives the engine its no-limit text, and SetspeedLimit
        // then redraws the limit panel with it.
        s->NoLimitText = status_->speedMenu()->actions().value(0)->text().toStdString();
        s->SetspeedLimit(s->LimitLevel);
    }
    status_->applyWidths(o.Panelwidth, o.PanelVisible);
    if (auto* ex = findChild<ExplorerTab*>()) ex->applyTexts(texts_);
    for (SiteTab* site : findChildren<SiteTab*>()) site->applyTexts();
    if (nlss_) nlss_->applyTexts();
    if (auto* rss = findChild<RssTab*>()) rss->applyTexts(texts_);
    refresh();
}

QList<QMenu*> MainWindow::languageMenus() const {
    // Only the pop-up menus of the file format; a named submenu belongs to its menu's section.
    QList<QMenu*> out;
    // Collects each menu whose object name is in kLanguageMenus; named submenus are reached
    // through their parent's section.
    for (QMenu* m : findChildren<QMenu*>())
        for (std::string_view name : kLanguageMenus)
            if (m->objectName() == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) out << m;
    // The tray menu is always added.
    out << tray_->menu();
    return out;
}

void MainWindow::applyToolbarMode(int mode) {
    const TOptions& o = c_.options();
    toolbar_->applyMode(mode, o.MainToolbarButtonWidth, o.MainToolbarButtonHeight);
    // Stores the toolbar's own mode and not the argument, so an unknown mode is saved as the 0 the
    // toolbar fell back to.
    c_.options().MainToolbarMode = toolbar_->mode();
}

bool MainWindow::chooseTheme(int theme) {
    // Out-of-range or unchanged themes return false and touch nothing. Otherwise the theme's style
    // sheet replaces the whole window's.
    if (theme < 0 || theme >= kThemeCount || theme == c_.options().Theme) return false;
    c_.options().Theme = theme;
    setStyleSheet(themeStyleSheet(theme));
    return true;
}

bool MainWindow::chooseTreeScheme(int scheme) {
    // Only schemes 0 to 2 are accepted, and choosing the current scheme returns false.
    if (scheme < 0 || scheme > 2 || scheme == scheme_) return false;
    scheme_ = scheme;
    applyTreeScheme(this, static_cast<TreeScheme>(scheme));
    return true;
}

void MainWindow::refresh() {
    const TOptions& o = c_.options();
    MainStatusBar::Texts t;
    // Without an engine status, the engine panels keep their default texts, but free space is
    // still shown.
    if (EngineStatus* s = c_.engineStatus()) {
        t.limit = s->LimitPanel;
        t.speed = s->speedPanelText();
        t.queue = s->QueuePanel;
        // The engine's literal "Unknown" is replaced by the language file's word for it.
        t.eta = s->EtaPanel == "Unknown" ? texts_.statusbarWord("Unknown") : s->EtaPanel;
        t.transferred = s->TransferredPanel;
        // The graph is recomputed only while its panel is visible.
        if (o.PanelVisible[2])
            status_->graph()->setGraph(s->graph().rows(),
                                       SpeedGraph::limitRow(s->CurrentLimit, o.MaxSpeed));
        tray_->setSpeedIndex(s->trayIcon());
        // The engine separates hint lines with carriage returns; the tooltip gets newlines and is
        // reset only when it changed.
        const QString hint = qstr(s->TrayHint).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (tray_->toolTip() != hint) tray_->setToolTip(hint);
        const QString caption = qstr(s->Caption);
        // An empty engine caption leaves the title alone, and the fallback below covers a window
        // that never got one.
        if (!caption.isEmpty() && windowTitle() != caption) setWindowTitle(caption);
    }
    if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("Vexlo ") + qstr(versionText(kProgramVersion)));
    std::string free = c_.panels().freeSpace;
    // Translates only the label: "Free: 12 GB" becomes the language's word followed by " 12 GB",
    // since substr(5) keeps the space.
    if (startsWith(free, "Free:")) free = texts_.statusbarWord("Free") + free.substr(5);
    t.freeSpace = free;
    t.lowSpace = c_.lowFreeSpace();
    status_->setTexts(t);
    connections_->connectionModel().refresh();
}

void MainWindow::syncButtons() {
    // setChecked emits toggled, but the handlers in buildToolbar find the controller already in
    // that state and return.
    toolbar_->button(QStringLiteral("connbutton"))->setChecked(c_.connected());
    toolbar_->button(QStringLiteral("pauseb"))->setChecked(c_.paused());
    toolbar_->button(QStringLiteral("schedulerbutton"))->setChecked(c_.scheduler());
    toolbar_->button(QStringLiteral("Shutdownbutton"))->setChecked(c_.shutdownArmed());
}

void MainWindow::versionCaption(const QString& caption, bool newer) {
    QToolButton* b = toolbar_->button(QStringLiteral("newversionbutton"));
    QString text = caption;
    // The controller's keywords become translated messages, and "Version?" restores the idle
    // caption saved in applyTexts.
    if (caption == QLatin1String("Current")) text = qstr(texts_.message("Current"));
    else if (caption == QLatin1String("Error")) text = qstr(texts_.message("Error"));
    else if (caption == QLatin1String("Version?")) text = versionCaption_;
    b->setText(text);
    // A newer version shows in red; unchecking ends the pressed state that a running check set.
    b->setStyleSheet(newer ? QStringLiteral("color: red;") : QString());
    b->setChecked(false);
}

void MainWindow::toggleConnections() {
    // Hidden means show: F9 and the status bar hook flip the list and keep the status bar's
    // indicator in step.
    const bool show = connections_->isHidden();
    connections_->setVisible(show);
    status_->setConnectionsShown(show);
}

QWidget* MainWindow::tabPage(const QString& prefix) const {
    // findChild searches recursively by object name and returns null when no widget matches.
    return tabs_->findChild<QWidget*>(prefix + QStringLiteral("Tab"));
}

void MainWindow::focusMainInput() {
    for (int t = 0; t < kMainTabCount; ++t) {
        const QString prefix = QLatin1String(mainTabPrefix(static_cast<MainTab>(t)));
        // Finds which numbered tab is current. On the Newznab tab nothing matches and F4 does
        // nothing.
        if (tabs_->currentWidget() != tabPage(prefix)) continue;
        if (const char* input = mainInputOf(prefix))
            if (QWidget* w = tabs_->currentWidget()->findChild<QWidget*>(QLatin1String(input))) w->setFocus();
        // Returns after the current tab even when it has no main input or the input is not found.
        return;
    }
}

void MainWindow::importNzbFiles() {
    // Holding Shift when the import starts queues the chosen files paused.
    const bool paused = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    const QStringList files = QFileDialog::getOpenFileNames(this, QString(), qstr(c_.options().NZBDir),
                                                            QStringLiteral("NZB files (*.nzb *.zip *.gz *.rar);;All files (*)"));
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    // A cancelled dialog passes an empty list to the controller.
    c_.importChosenFiles(paths, false, paused);
}

void MainWindow::openGlobalSearch() {
    GlobalSearchBox box(c_.options(), this, this);
    box.exec();
}

bool MainWindow::defaultAskClose() {
    bool showAgain = true;
    // showAgain is written back only on a yes, so answering no keeps the setting as it was.
    const bool yes = PromptDialog::askClose(this, showAgain);
    if (yes) c_.options().Dialogs.Close = showAgain;
    return yes;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // After the teardown (SIGTERM, automatic shutdown, or our own close below) the
    // application's quit closes the window for good.
    if (c_.tornDown()) {
        tray_->hide();
        e->accept();
        return;
    }
    // Further close requests while the deferred teardown is pending are ignored.
    if (closeAccepted_) {
        e->ignore();
        return;
    }
    if (c_.options().Dialogs.Close && askClose && !askClose()) {
        e->ignore();
        return;
    }
    closeAccepted_ = true;
    e->ignore();  // the window stays until the teardown has saved its state
    tray_->hide();
    // The teardown runs on the next event-loop pass, after this event handler has returned.
    QTimer::singleShot(0, this, [this] {
        c_.teardown();
        QCoreApplication::quit();
    });
}

void MainWindow::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // A minimize with MinimizeToTray set moves to the tray after this event returns, not while the
    // state change is still being delivered.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && c_.options().MinimizeToTray &&
        QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, &MainWindow::toTray);
}

void MainWindow::toTray() {
    // Without a system tray, the window is minimized instead of hidden, so it stays reachable.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    tray_->show();
    hide();
}

void MainWindow::showFromTray() {
    tray_->hide();
    // showNormal also leaves the maximized state, so a window sent to the tray while maximized
    // returns at its normal size.
    showNormal();
    raise();
    activateWindow();
}

}  // namespace vexlo
