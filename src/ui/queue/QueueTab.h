#pragma once
// The "Download queue" tab (DQ): its toolbar of queue commands and the subject
// filter, the queue tree, the context menu with the commands the selection
// allows, and the folder, password, delete and export dialogs of the commands.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "queue/QueueSort.h"
#include "queue/SubjectFilter.h"

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace vexlo {

class AppController;
class QueueModel;
class QueueTreeView;
struct QueueEntry;

class QueueTab : public QWidget {
    Q_OBJECT
public:
    explicit QueueTab(AppController& app, QWidget* parent = nullptr);

    QueueModel* model() const { return model_; }
    QueueTreeView* view() const { return view_; }
    // A command by its object name ("DQ_movetotopbutton", ...).
    QAction* action(const QString& name) const;
    // Enables the commands from the selection (also run when the menu opens).
    void updateAvailability();
    // The context menu as it would open now.
    QMenu* contextMenu() const { return menu_; }
    // Applies the filter text now (the 500 ms timer's work).
    void applyFilter();
    const SubjectFilter& filter() const { return filter_; }
    QLineEdit* filterEdit() const { return filterEdit_; }
    QToolButton* includeButton() const { return includeButton_; }
    QTimer& filterTimer() { return filterTimer_; }
    // A left click on a column header.
    void headerClicked(int column);

    // Dialogs, replaceable in tests. Each returns false when cancelled.
    std::function<bool()> confirmDelete;
    std::function<bool(QString& password)> askPassword;
    std::function<bool(const QString& title, QString& folder)> chooseFolder;
    std::function<bool(const QString& proposedName, QString& path)> chooseExportPath;

protected:
    // A double click in the filter box clears it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildActions();
    void buildToolbar();
    void filterRowsOf(const QModelIndex& collection, int first, int last);
    void afterCommand();
    std::vector<QueueEntry*> selection() const;
    QueueEntry* singleCollection() const;
    void deleteSelected();
    void renameSelected();
    void changeFolder(bool unrar);
    void setPassword();
    void exportSelected();
    void selectEntry(QueueEntry* e);

    AppController& app_;
    QueueModel* model_ = nullptr;
    QueueTreeView* view_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QToolBar* toolbar2_ = nullptr;
    QMenu* menu_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QToolButton* includeButton_ = nullptr;
    QTimer filterTimer_;
    SubjectFilter filter_;
    QueueSortState sort_;
    std::map<QString, QAction*> actions_;
};

}  // namespace vexlo
