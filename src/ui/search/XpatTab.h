#pragma once
// The XPAT tab: the favourite groups ("favtree"), search controls, the subject
// filter and the result list ("xptree") with its row menu. The work is
// ServerSearch's (shared with `vexlo --search xpat`); this tab only drives it.
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;

namespace vexlo {

class AppController;
class ServerSearch;
class XpatModel;
struct XpatRow;

class XpatTab : public QWidget {
    Q_OBJECT
public:
    XpatTab(AppController& app, ServerSearch& search, QWidget* parent = nullptr);

    XpatModel& model() { return *model_; }
    QTreeView& tree() { return *tree_; }

    // Where "Export to NZB" writes (the save dialog unless replaced, e.g. by tests).
    std::function<QString()> chooseNzbFile;
    // The enter-name prompt for "Add to queue" when PromptForName is set: may change
    // the name and folders; false cancels. Unset: the default folders are used.
    std::function<bool(std::string& name, std::string& download, std::string& unrar)> promptForName;

    // The Search button, and the row menu's actions on the current selection.
    void searchClick();
    void abortClick();
    void clearClick();
    void addToQueue(int tag);  // 0 add, 1 add paused, 2 open
    void exportToNzb();
    void copySubject();
    // XPATage: every row's age (the minute tick while the tab shows, and on showing).
    void ageRows();
    // The favourites changed in the newsgroup list.
    void reloadFavourites();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void updateButtons();
    void applyFilter();
    void applyHidden();
    std::vector<XpatRow*> selectedRows() const;

    AppController& app_;
    ServerSearch& search_;
    XpatModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QTreeWidget* favourites_ = nullptr;
    QToolButton* groupToggle_ = nullptr;
    QComboBox* searchBy_ = nullptr;
    QComboBox* searchType_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QCheckBox* last_ = nullptr;
    QLineEdit* lastEdit_ = nullptr;
    QCheckBox* from_ = nullptr;
    QLineEdit* fromEdit_ = nullptr;
    QCheckBox* caseSensitive_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QToolButton* filterToggle_ = nullptr;
    QLabel* failure_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer filterTimer_;
    QElapsedTimer sinceAgeing_;
};

}  // namespace vexlo
