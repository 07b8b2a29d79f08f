/*
 * Builds the download queue tab: the tree view over QueueModel, two toolbars and a context menu
 * that share one QAction per command, and a subject filter. Each command works on the view's
 * selected entries through queue functions, then calls afterCommand(), which repaints the changed
 * rows and re-enables the commands for the selection. Dialogs are reached through replaceable
 * callbacks (confirmDelete, askPassword, chooseFolder, chooseExportPath). The app's status tick
 * repaints changed rows, and its housekeeping tick repaints every row.
 */
#include "ui/queue/QueueTab.h"

#include <QAction>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppController.h"
#include "app/VersionCheck.h"
#include "base/DateTime.h"
#include "config/Options.h"
#include "queue/CollectionSettings.h"
#include "queue/NzbExportSelection.h"
#include "queue/QueueCommandAvailability.h"
#include "queue/QueueDelete.h"
#include "queue/QueueJoinSplit.h"
#include "queue/QueueMove.h"
#include "queue/QueuePauseCommands.h"
#include "ui/shared/ColumnLayout.h"
#include "ui/shared/PromptDialog.h"
#include "ui/queue/QueueBarDelegate.h"
#include "ui/queue/QueueIcons.h"
#include "ui/queue/QueueModel.h"
#include "ui/queue/QueueTreeView.h"

namespace vexlo {

namespace {

// One command: its action's object name, used as the lookup key and on the buttons, and its
// caption.
struct CommandRow {
    const char* name;
    const char* caption;
};

// Toolbar and menu order; nullptr names are separators.
const CommandRow kCommands[] = {
    {"DQ_movetotopbutton", "Move to top"},
    {"DQ_moveupbutton", "Move up"},
    {"DQ_movedownbutton", "Move down"},
    {"DQ_movetobottombutton", "Move to bottom"},
    {nullptr, nullptr},
    {"DQ_pausebutton", "Pause"},
    {"DQ_unpausebutton", "Unpause"},
    {"DQ_joinbutton", "Join"},
    {"DQ_splitbutton", "Split"},
    {"DQ_deletebutton", "Delete"},
    {nullptr, nullptr},
    {"DQ_renamegroupnamebutton", "Rename group name"},
    {"DQ_changefolderbutton", "Change download folder"},
    {"dq_unrarfolderbutton", "Change unrar folder"},
    {"DQ_unrarbutton", "Unrar"},
    {"DQ_notunrarbutton", "Do not unrar"},
    {"DQ_passbutton", "Set password"},
    {"DQ_delarch1", "Delete archives after unraring"},
    {"DQ_playbutton", "Play"},
    {"DQ_exporttoNZBbutton", "Export to NZB"},
    {nullptr, nullptr},
    {"DQ_expandallbutton", "Expand all"},
    {"DQ_collapseallbutton", "Collapse all"},
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QueueTab::QueueTab(AppController& app, QWidget* parent) : QWidget(parent), app_(app) {
    model_ = new QueueModel(app_.queue(), app_.options(), this);
    view_ = new QueueTreeView(app_.queue(), this);
    view_->setModel(model_);
    // The bar delegate is installed only on the Status column; the other columns are painted by
    // the view's default delegate.
    view_->setItemDelegateForColumn(QueueColStatus, new QueueBarDelegate(view_));
    QHeaderView* header = view_->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // Initial widths for the first six columns. The later columns keep the header's default width
    // until keepColumns applies any stored layout.
    const int widths[] = {692, 75, 75, 75, 100, 75};
    for (int c = 0; c < 6; ++c) header->resizeSection(c, widths[c]);
    // Widths the user stored replace the initial ones; the rest fit their content.
    keepColumns(view_, app_, ViewId::QueueTree);
    // A header click sorts the queue itself, not the view (see headerClicked).
    connect(header, &QHeaderView::sectionClicked, this, &QueueTab::headerClicked);

    // buildActions must run before buildToolbar, because the toolbar looks up its actions by name
    // in actions_.
    buildActions();
    buildToolbar();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(toolbar_);
    lay->addWidget(toolbar2_);
    lay->addWidget(view_);

    // The "show again" choice is saved to the options even when the user cancels the deletion.
    confirmDelete = [this] {
        bool showAgain = true;
        const bool ok = PromptDialog::askDelete(window(), showAgain);
        app_.options().Dialogs.Delete = showAgain;
        return ok;
    };
    askPassword = [this](QString& password) { return PromptDialog::askPassword(window(), password); };
    // Cancelling the folder dialog returns an empty string, which is reported as false so that
    // folder keeps its old value.
    chooseFolder = [this](const QString& title, QString& folder) {
        const QString chosen = QFileDialog::getExistingDirectory(this, title, folder);
        if (chosen.isEmpty()) return false;
        folder = chosen;
        return true;
    };
    // The save dialog starts in the NZB folder from the options, proposes the given file name, and
    // adds ".nzb" when the user leaves out the extension.
    chooseExportPath = [this](const QString& proposed, QString& path) {
        QFileDialog dlg(this, QString(), qs(app_.options().NZBDir), QStringLiteral("NZB file (*.nzb)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("nzb"));
        dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
        path = dlg.selectedFiles().front();
        return true;
    };

    // Typing restarts a single-shot 500 ms timer, so the filter runs once, 500 ms after the last
    // keystroke or toggle.
    filterTimer_.setSingleShot(true);
    filterTimer_.setInterval(500);
    connect(&filterTimer_, &QTimer::timeout, this, &QueueTab::applyFilter);
    // Files added by the import meet the current filter too.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // With no filter words, every row shows, so new rows need no check.
        if (filter_.words().empty()) return;
        // Files added to an existing collection are checked one by one. A new collection has all
        // of its files checked. For an empty collection the range is 0 to -1, and the loop does
        // nothing.
        if (parent.isValid()) {
            filterRowsOf(parent, first, last);
        } else {
            for (int r = first; r <= last; ++r) {
                const QModelIndex c = model_->index(r, 0);
                filterRowsOf(c, 0, model_->rowCount(c) - 1);
            }
        }
    });

    // The command states follow the selection and the number of rows in the queue.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QueueTab::updateAvailability);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &QueueTab::updateAvailability);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &QueueTab::updateAvailability);
    // The states are refreshed just before the menu pops up, so it matches the current selection.
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        updateAvailability();
        menu_->popup(view_->viewport()->mapToGlobal(pos));
    });
    connect(view_, &QueueTreeView::deletePressed, this, &QueueTab::deleteSelected);
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // afterCommand runs only when toggleFilePause reports that it changed something.
        if (toggleFilePause(app_.queue(), QueueModel::entryOf(index))) afterCommand();
    });
    view_->filesDropped = [this](const std::vector<std::string>& paths, bool paused) {
        // Dropped files are imported; the paused flag tells the import whether to add them paused.
        app_.importChosenFiles(paths, true, paused);
    };
    view_->rowsMoved = [this] { afterCommand(); };
    // Shown on the empty queue: it tells users to set up a server first when none is enabled.
    view_->emptyHint = [this] {
        if (!app_.anyServerEnabled())
            return QStringLiteral("Nothing to download yet.\n\nFirst set up your news server: Setup, Servers.\n"
                                  "Then add an NZB file with Import NZB, or drop one here.");
        return QStringLiteral("Nothing to download yet.\n\nAdd an NZB file with Import NZB, or drop one here.");
    };
    connect(&app_, &AppController::settingsApplied, view_->viewport(), [this] { view_->viewport()->update(); });
    // Each status tick repaints only the rows that changed; each housekeeping tick repaints all
    // rows, whose age and size texts change over time.
    connect(&app_, &AppController::statusTicked, model_, &QueueModel::refresh);
    connect(&app_, &AppController::housekeepingTicked, model_, &QueueModel::refreshAll);
    updateAvailability();
}

QAction* QueueTab::action(const QString& name) const {
    // Returns nullptr for a name that has no action.
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

std::vector<QueueEntry*> QueueTab::selection() const { return view_->selectedEntries(); }

QueueEntry* QueueTab::singleCollection() const {
    const auto rows = selection();
    // Non-null only when exactly one row is selected and that row is a collection.
    return rows.size() == 1 && rows.front()->isCollection() ? rows.front() : nullptr;
}

void QueueTab::buildActions() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("DQ_popup"));
    for (const CommandRow& row : kCommands) {
        // A null name in kCommands adds a menu separator.
        if (!row.name) {
            menu_->addSeparator();
            continue;
        }
        auto* a = new QAction(QString::fromLatin1(row.caption), this);
        a->setObjectName(QLatin1String(row.name));
        // actions_ is keyed by object name; action() and the toolbar both look up this map.
        actions_[a->objectName()] = a;
        menu_->addAction(a);
    }
    // on() connects an action, found by its object name, to a handler.
    auto on = [this](const char* name, auto fn) { connect(action(QLatin1String(name)), &QAction::triggered, this, fn); };
    // Each handler takes the selection when it is triggered, not when it is connected.
    on("DQ_movetotopbutton", [this, &q = app_.queue()] { moveToTop(q, selection()); afterCommand(); });
    on("DQ_moveupbutton", [this, &q = app_.queue()] { moveUp(q, selection()); afterCommand(); });
    on("DQ_movedownbutton", [this, &q = app_.queue()] { moveDown(q, selection()); afterCommand(); });
    on("DQ_movetobottombutton", [this, &q = app_.queue()] { moveToBottom(q, selection()); afterCommand(); });
    on("DQ_pausebutton", [this, &q = app_.queue()] { pauseSelection(q, selection()); afterCommand(); });
    on("DQ_unpausebutton", [this, &q = app_.queue()] { unpauseSelection(q, selection()); afterCommand(); });
    on("DQ_joinbutton", [this, &q = app_.queue()] {
        // Joining or splitting can delete the collection that is playing while it downloads; the
        // app is then told so.
        const RegroupOutcome out = joinSelection(q, selection(), nowLocal());
        if (out.playCollectionDeleted) app_.playCollectionDeleted();
        afterCommand();
    });
    on("DQ_splitbutton", [this, &q = app_.queue()] {
        const RegroupOutcome out = splitSelection(q, selection(), nowLocal());
        if (out.playCollectionDeleted) app_.playCollectionDeleted();
        afterCommand();
    });
    on("DQ_deletebutton", [this] { deleteSelected(); });
    on("DQ_renamegroupnamebutton", [this] { renameSelected(); });
    on("DQ_changefolderbutton", [this] { changeFolder(false); });
    on("dq_unrarfolderbutton", [this] { changeFolder(true); });
    on("DQ_unrarbutton", [this, &q = app_.queue()] {
        for (QueueEntry* c : selection())
            if (c->isCollection()) setUnrar(q, c, true);
        afterCommand();
    });
    on("DQ_notunrarbutton", [this, &q = app_.queue()] {
        for (QueueEntry* c : selection())
            if (c->isCollection()) setUnrar(q, c, false);
        afterCommand();
    });
    on("DQ_passbutton", [this] { setPassword(); });
    QAction* delArch = action(QStringLiteral("DQ_delarch1"));
    // The check mark is set by updateAvailability from the single selected collection, not by the
    // user's click.
    delArch->setCheckable(true);
    connect(delArch, &QAction::triggered, this, [this, &q = app_.queue()] {
        // The toggle applies only when one collection is selected. The commands are refreshed even
        // when it does not apply, which also resets the check mark.
        if (QueueEntry* c = singleCollection()) toggleDeleteArchives(q, c, app_.options().DeleteUnraredFiles);
        afterCommand();
    });
    on("DQ_playbutton", [this] {
        if (QueueEntry* c = singleCollection()) app_.togglePlayWhileDownloading(c);
        afterCommand();
    });
    on("DQ_exporttoNZBbutton", [this] { exportSelected(); });
    on("DQ_expandallbutton", [this] { view_->expandAll(); });
    on("DQ_collapseallbutton", [this] { view_->collapseAll(); });
}

void QueueTab::buildToolbar() {
    // Every command has its button, in two rows so that none is hidden behind the
    // toolbar's overflow at the usual window widths: the moves and the pause,
    // join, split and delete commands with the filter, then the collection commands.
    toolbar_ = new QToolBar(this);
    // The toolbars and their buttons carry object names, so they can be found by name.
    toolbar_->setObjectName(QStringLiteral("DQ_toolbar"));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar2_ = new QToolBar(this);
    toolbar2_->setObjectName(QStringLiteral("DQ_toolbar2"));
    toolbar2_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The two toolbar rows, listed by action name; a nullptr adds a separator.
    const std::initializer_list<const char*> rows[] = {
        {"DQ_movetotopbutton", "DQ_moveupbutton", "DQ_movedownbutton", "DQ_movetobottombutton", nullptr, "DQ_pausebutton",
         "DQ_unpausebutton", "DQ_joinbutton", "DQ_splitbutton", "DQ_deletebutton", nullptr, "DQ_expandallbutton",
         "DQ_collapseallbutton"},
        {"DQ_renamegroupnamebutton", "DQ_changefolderbutton", "dq_unrarfolderbutton", nullptr, "DQ_unrarbutton",
         "DQ_notunrarbutton", "DQ_passbutton", "DQ_delarch1", nullptr, "DQ_playbutton", "DQ_exporttoNZBbutton"},
    };
    QToolBar* bars[] = {toolbar_, toolbar2_};
    for (int r = 0; r < 2; ++r)
        for (const char* name : rows[r]) {
            if (!name) {
                bars[r]->addSeparator();
                continue;
            }
            QAction* a = action(QLatin1String(name));
            bars[r]->addAction(a);
            // The button gets the same object name as its action.
            bars[r]->widgetForAction(a)->setObjectName(a->objectName());
        }
    // The filter leads the first row: a narrow window hides the row's last buttons behind the overflow, never it.
    QAction* first = toolbar_->actions().isEmpty() ? nullptr : toolbar_->actions().first();
    filterEdit_ = new QLineEdit(toolbar_);
    filterEdit_->setObjectName(QStringLiteral("downtoolfilteredit"));
    filterEdit_->setPlaceholderText(QStringLiteral("Filter"));
    filterEdit_->setMaximumWidth(240);
    filterEdit_->setClearButtonEnabled(true);
    // insertWidget before the first action puts the filter at the row's front; if the row had no
    // actions, it is appended instead.
    toolbar_->insertWidget(first, filterEdit_);
    includeButton_ = new QToolButton(toolbar_);
    includeButton_->setObjectName(QStringLiteral("dq_filtertoggle"));
    includeButton_->setCheckable(true);  // checked: exclude
    includeButton_->setIcon(queueIcon(23));
    includeButton_->setToolTip(QStringLiteral("include/exclude"));
    toolbar_->insertWidget(first, includeButton_);
    toolbar_->insertSeparator(first);
    // The tab watches the filter box's double-clicks through eventFilter.
    filterEdit_->installEventFilter(this);
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { filterTimer_.start(); });
    connect(includeButton_, &QToolButton::toggled, this, [this](bool exclude) {
        includeButton_->setIcon(queueIcon(exclude ? 24 : 23));
        filterTimer_.start();
    });
}

bool QueueTab::eventFilter(QObject* watched, QEvent* e) {
    // A double-click clears the filter text and is consumed. Clearing emits textChanged, which
    // restarts the filter timer, so all rows show again.
    if (watched == filterEdit_ && e->type() == QEvent::MouseButtonDblClick) {
        filterEdit_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void QueueTab::updateAvailability() {
    const auto rows = selection();
    const QueueCommandAvailability a = commandAvailability(app_.queue(), rows);
    // Sets the enabled state of a group of actions, found by name, in one call.
    auto enable = [this](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names) action(QLatin1String(n))->setEnabled(on);
    };
    enable({"DQ_expandallbutton", "DQ_collapseallbutton"}, a.expandCollapse);
    enable({"DQ_unpausebutton", "DQ_pausebutton", "DQ_movetotopbutton", "DQ_moveupbutton", "DQ_movedownbutton",
            "DQ_movetobottombutton", "DQ_exporttoNZBbutton", "DQ_deletebutton"},
           a.anySelected);
    enable({"DQ_joinbutton"}, a.join);
    enable({"DQ_splitbutton"}, a.split);
    enable({"DQ_renamegroupnamebutton", "DQ_passbutton", "DQ_playbutton", "DQ_delarch1"}, a.oneCollection);
    enable({"DQ_unrarbutton", "DQ_notunrarbutton", "DQ_changefolderbutton", "dq_unrarfolderbutton"}, a.collections);
    QAction* delArch = action(QStringLiteral("DQ_delarch1"));
    // rows.front() is read only when oneCollection is true, so an empty selection never reaches
    // it.
    delArch->setChecked(a.oneCollection && deleteArchivesChecked(*rows.front(), app_.options().DeleteUnraredFiles));
}

void QueueTab::afterCommand() {
    // Repaints the rows the command changed, then matches the command states to the new selection.
    model_->refresh();
    updateAvailability();
}

void QueueTab::selectEntry(QueueEntry* e) {
    const QModelIndex i = model_->indexOf(e);
    if (!i.isValid()) return;
    // Selects the whole row, makes it current and scrolls it into view; an entry that is not in
    // the queue is ignored.
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
}

void QueueTab::deleteSelected() {
    const auto rows = selection();
    if (rows.empty()) return;
    // Deletion is confirmed only when the Delete dialog option is on and a confirmDelete callback
    // is set; without a callback, deletion goes ahead.
    if (app_.options().Dialogs.Delete && confirmDelete && !confirmDelete()) return;
    const DeleteOutcome out =
        deleteSelection(app_.queue(), rows, view_->currentEntry(), app_.options().TempDir);
    if (out.playCollectionDeleted) app_.playCollectionDeleted();
    // The old selection is cleared first, because its rows may be gone; then the suggested entry
    // is selected.
    view_->selectionModel()->clearSelection();
    if (out.select) selectEntry(out.select);
    afterCommand();
}

void QueueTab::renameSelected() {
    // This only opens the inline editor on the Subject cell; the rename happens in
    // QueueModel::setData when the edit is committed.
    if (QueueEntry* c = singleCollection()) view_->edit(model_->indexOf(c, QueueColSubject));
}

void QueueTab::changeFolder(bool unrar) {
    const auto rows = selection();
    // The dialog starts from the first selected row's folder; the first row must be a collection.
    if (rows.empty() || !rows.front()->isCollection()) return;
    QString folder = qs(unrar ? rows.front()->UnrarFolder : rows.front()->DownloadFolder);
    if (!chooseFolder || !chooseFolder(unrar ? QStringLiteral("Unrar folder") : QStringLiteral("Download folder"), folder))
        return;
    const std::string chosen = folder.toStdString();
    // The chosen folder is applied to each selected row. The name-based options from the settings
    // are passed along.
    for (QueueEntry* c : rows) {
        if (unrar)
            changeUnrarFolder(app_.queue(), c, chosen, app_.options().CreateDirNZBName);
        else
            changeDownloadFolder(app_.queue(), c, chosen, app_.options().BasedOnNZBName);
    }
    afterCommand();
}

void QueueTab::setPassword() {
    QueueEntry* c = singleCollection();
    // Works only on a single collection; the dialog starts with the current password.
    if (!c || !askPassword) return;
    QString password = qs(c->UnrarPassword);
    if (!askPassword(password)) return;
    setUnrarPassword(app_.queue(), c, password.toStdString());
    afterCommand();
}

void QueueTab::exportSelected() {
    const auto rows = selection();
    if (rows.empty() || !chooseExportPath) return;
    QString path;
    // The proposed file name is built from the selection; cancelling the save dialog exports
    // nothing.
    if (!chooseExportPath(qs(nzbExportProposedName(rows)), path)) return;
    exportQueueSelectionToNzb(rows, path.toStdString(), versionText(kProgramVersion));
}

void QueueTab::headerClicked(int column) {
    // The sort indicator is shown only when sortByHeaderClick reports that it sorted. The sort_
    // state decides the direction the indicator shows.
    if (sortByHeaderClick(app_.queue(), sort_, column, selection(), app_.options().AllowRootnodesSort)) {
        view_->header()->setSortIndicatorShown(true);
        view_->header()->setSortIndicator(column, sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

void QueueTab::filterRowsOf(const QModelIndex& collection, int first, int last) {
    for (int r = first; r <= last; ++r) {
        const QueueEntry* f = QueueModel::entryOf(model_->index(r, 0, collection));
        // Rows are hidden in the view only; the queue keeps every file. A row shows when its name
        // passes the filter.
        if (f) view_->setRowHidden(r, collection, !filter_.shows(f->Name));
    }
}

void QueueTab::applyFilter() {
    // Stopping the timer keeps a pending timeout from running the filter again when applyFilter is
    // called directly.
    filterTimer_.stop();
    filter_.setText(filterEdit_->text().trimmed().toStdString());
    // The toggle button's checked state means exclude, so include is its opposite.
    filter_.setInclude(!includeButton_->isChecked());
    filter_.setCaseInsensitive(app_.options().CaseInsensitiveSubjectfilters);
    // Repainting is paused while each file row is shown or hidden, so the view redraws once at the
    // end.
    view_->setUpdatesEnabled(false);
    for (int c = 0; c < model_->rowCount(); ++c) {
        const QModelIndex collection = model_->index(c, 0);
        filterRowsOf(collection, 0, model_->rowCount(collection) - 1);
    }
    view_->setUpdatesEnabled(true);
}

}  // namespace vexlo
