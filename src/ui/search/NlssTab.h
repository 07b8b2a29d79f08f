#pragma once
// The NL SS tab: search box and buttons, category and age boxes, collection
// switches, filters, the status label and the result tree ("nlsstree") with its
// row menu. The search and fetch work is NlssSearch's, as for the command line.
#include <QWidget>
#include <QTimer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;

namespace vexlo {

class AppController;
class NlssModel;
class NlssSearch;
class NlssStatusPage;
struct NlssRow;

class NlssTab : public QWidget {
    Q_OBJECT
public:
    NlssTab(AppController& app, QWidget* parent = nullptr);
    ~NlssTab() override;
    // The [Misc] texts of the language in effect: the Search caption and, while idle, "NoResults".
    void applyTexts();

    NlssSearch& search() { return *search_; }
    NlssModel& model() { return *model_; }
    QTreeView& tree() { return *tree_; }
    // Recomputes the age texts and logs the time taken (the 60 s housekeeping, when
    // NLSSAgeing is set and the tab shows).
    void ageRows();

    // Where "Export to NZB" writes (the save dialog unless replaced, e.g. by tests).
    std::function<QString(const QString& proposed)> chooseNzbFile;
    // The enter-name prompt for "Add to queue" when PromptForName is set: may change
    // the name and folders; false cancels. Unset: the default folders are used.
    std::function<bool(std::string& name, std::string& download, std::string& unrar)> promptForName;
    // Shows the status page text (an information box unless replaced).
    std::function<void(const QString& text)> showStatusPage;

    // The row menu's actions, on the current selection.
    void addToQueue(bool paused);
    void open();
    void exportToNzb();
    void copySubject();

private:
    void buildControls();
    void searchClick(bool repeat);
    void clearClick();
    void collectionsToggled(bool down);
    void applyFilter();
    void applyHidden();
    void updateButtons();
    void fetchToQueue(int mode, const std::string& name, const std::string& download, const std::string& unrar);
    std::vector<NlssRow*> selectedRows() const;
    void spin();

    AppController& app_;
    std::unique_ptr<NlssSearch> search_;
    std::unique_ptr<NlssStatusPage> statusPage_;
    NlssModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QComboBox* searchBox_ = nullptr;
    QComboBox* typeBox_ = nullptr;
    QComboBox* ageBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* statusButton_ = nullptr;
    QToolButton* collections_ = nullptr;
    QCheckBox* mode1_ = nullptr;
    QCheckBox* mode1sam_ = nullptr;
    QCheckBox* mode2_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QToolButton* filterToggle_ = nullptr;
    QLineEdit* ageFrom_ = nullptr;
    QLineEdit* ageTo_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer filterTimer_;
    int spinStep_ = 0;
};

}  // namespace vexlo
