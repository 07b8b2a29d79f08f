#pragma once
// The main window over the application controller: toolbar, tabs, the log
// tab, the connection list below the tabs, the status bar and the tray icon.
// It applies the language texts by control name, keeps its geometry, column
// layout, toolbar and panels in the settings, and asks before closing.
#include <QMainWindow>
#include <functional>
#include <memory>

#include "config/LanguageTexts.h"
#include "ui/shared/WindowHost.h"

class QMenu;
class QSplitter;
class QTabWidget;

namespace vexlo {

class AppController;
class HoverFocus;
class ConnectionList;
class LogTab;
class NlssTab;
class MainStatusBar;
class MainToolbar;
class TrayIcon;

class MainWindow : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    explicit MainWindow(AppController& controller, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The language of the settings (at start); a named file at any time.
    void applyLanguageSetting();
    bool applyLanguageFile(const QString& path) override;
    void applyTabImages() override;
    void applyHoverFocus() override;
    // Site, Forum and Version? show only with their addresses set.
    void applyServiceAddresses();
    LanguageTexts& texts() { return texts_; }

    // Theme (0..7) and tree colour scheme (0..2); false when already in use.
    bool chooseTheme(int theme);
    bool chooseTreeScheme(int scheme);
    int treeScheme() const { return scheme_; }
    // Toolbar display mode with the current button size values.
    void applyToolbarMode(int mode);

    // The 1 s refresh: status bar, speed graph, caption, tray, connection list.
    void refresh();
    // Shows or hides the connection list (F9, panel 8).
    void toggleConnections();
    // Stores geometry, columns, toolbar and panels into the options.
    void storeSettings();
    // The tab page of a main tab prefix ("DQ", "LOG", ...).
    QWidget* tabPage(const QString& prefix) const override;
    QWidget* hostWidget() override { return this; }
    // Focuses the main input of the tab shown (F4).
    void focusMainInput();

    // Asked by the close query while Dialogs/Close is on; true closes.
    std::function<bool()> askClose;
    bool closeAccepted() const { return closeAccepted_; }

    MainToolbar* toolbar() const { return toolbar_; }
    QTabWidget* tabs() const override { return tabs_; }
    LogTab* logTab() const { return log_; }
    ConnectionList* connections() const { return connections_; }
    MainStatusBar* statusBarPanels() const { return status_; }
    TrayIcon* tray() const { return tray_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildToolbar();
    void buildTabs();
    void buildStatusBar();
    void chooseSpeedLevel(int level);
    void buildTray();
    void buildShortcuts();
    void connectController();
    void restoreSettings();
    // At a first start, widens the window until every tab and the whole toolbar are in sight.
    void fitFirstStartWidth();
    void applyTexts();
    QList<QMenu*> languageMenus() const;
    void syncButtons();
    void toTray();
    void showFromTray();
    void importNzbFiles();
    void openGlobalSearch();
    void versionCaption(const QString& caption, bool newer);
    bool defaultAskClose();
    void rememberNormalRect();

    AppController& c_;
    LanguageTexts& texts_;  // the controller's, shared with the tabs
    MainToolbar* toolbar_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QSplitter* splitter_ = nullptr;
    LogTab* log_ = nullptr;
    NlssTab* nlss_ = nullptr;
    ConnectionList* connections_ = nullptr;
    MainStatusBar* status_ = nullptr;
    TrayIcon* tray_ = nullptr;
    HoverFocus* hoverFocus_ = nullptr;
    int scheme_ = 0;
    bool closeAccepted_ = false;
    QString versionCaption_ = QStringLiteral("Version?");
    QRect normalRect_;
    bool firstStart_ = false;
};

}  // namespace vexlo
