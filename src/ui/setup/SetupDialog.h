#pragma once
// The setup dialog: a tree of 16 pages over a working copy of the settings and
// the server groups. OK clamps the numbers, copies the controls into the
// working copy and hands it to the controller (settings and server list
// written, history pruned, temp folder checked, file type registered), then
// applies tabs, toolbar and language to the window. Cancel drops the copy.
// A language choice and "Clear history" take effect at once.
#include <QDialog>
#include <functional>

#include "config/Options.h"
#include "ui/setup/SetupBinder.h"
#include "ui/setup/SetupPages.h"

class QComboBox;
class QLabel;
class QStackedWidget;
class QTreeWidget;

namespace vexlo {

class AppController;
class WindowHost;
class ScheduleGrid;
class ServerTreeEditor;
class UnrarMaskEditor;
class NewznabSetupPage;
class WebApiSetupPage;

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(AppController& controller, WindowHost& window);

    void selectPage(SetupPage p);
    SetupPage currentPage() const;
    QString headerText() const;

    // OK: true when the settings were taken and the dialog closed.
    bool ok();
    void cancel();
    // Empties the search histories in the program and in the working copy.
    void clearHistory();
    // A language picked in the language box (applied at once when its file exists).
    void chooseLanguage(const QString& name);

    const TOptions& working() const { return work_; }
    SetupBinder& binder() { return binder_; }
    ServerTreeEditor* serverEditor() const { return servers_; }
    ScheduleGrid* scheduleGrid() const { return grid_; }
    QLabel* scheduleText() const { return gridText_; }
    UnrarMaskEditor* maskEditor() const { return masks_; }
    QComboBox* languageBox() const { return language_; }
    NewznabSetupPage* newznabPage() const { return newznab_; }
    WebApiSetupPage* webApiPage() const { return webApi_; }
    // Shows the Newznab indexers' or the download-client API's page (after the numbered pages).
    void selectNewznabPage();
    void selectWebApiPage();
    QTreeWidget* pageTree() const { return tree_; }
    // The text of the last error message ("'x' is not a valid integer value").
    const QString& lastError() const { return lastError_; }

    // Shows an error to the user; by default a message box.
    std::function<void(const QString&)> showError;

protected:
    void reject() override;

private:
    QWidget* buildPage(SetupPage p);
    void fillLanguages();
    void validateNumbers();
    void applyToWindow();

    AppController& c_;
    WindowHost& w_;
    TOptions work_;
    SetupBinder binder_;
    QTreeWidget* tree_ = nullptr;
    QLabel* header_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    ServerTreeEditor* servers_ = nullptr;
    ScheduleGrid* grid_ = nullptr;
    QLabel* gridText_ = nullptr;
    UnrarMaskEditor* masks_ = nullptr;
    NewznabSetupPage* newznab_ = nullptr;
    WebApiSetupPage* webApi_ = nullptr;
    QComboBox* language_ = nullptr;
    QString lastError_;
};

}  // namespace vexlo
