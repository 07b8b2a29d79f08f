#pragma once
// The Newznab tab: search box, indexer and kind choice, categories, Search,
// More (the next page of every indexer that has one), Abort, Clear, the filter
// box, the status label and the merged result list of every enabled indexer
// with its row menu (Add to queue, Add to queue paused, Copy subject). The work
// is NewznabSearch's, as for `vexlo --search newznab`.
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;

namespace vexlo {

class AppController;
class NewznabModel;
class NewznabSearch;
class WordFilterProxy;
struct NewznabRow;

class NewznabTab : public QWidget {
    Q_OBJECT
public:
    explicit NewznabTab(AppController& app, QWidget* parent = nullptr);
    ~NewznabTab() override;

    NewznabSearch& search() { return *search_; }
    NewznabModel& model() { return *model_; }
    QTreeView& tree() { return *tree_; }
    QMenu& menu() { return *menu_; }

    void searchClick();
    void moreClick();
    void abortClick();
    void clearClick();
    void addToQueue(bool paused);
    void copySubject();
    // Selected rows, top to bottom as shown.
    std::vector<NewznabRow*> selectedRows() const;

private:
    void buildControls();
    void buildList();
    void fillIndexers();
    void updateButtons();
    void applyFilter();

    AppController& app_;
    std::unique_ptr<NewznabSearch> search_;
    NewznabModel* model_ = nullptr;
    WordFilterProxy* proxy_ = nullptr;
    QTreeView* tree_ = nullptr;
    QMenu* menu_ = nullptr;
    QComboBox* searchBox_ = nullptr;
    QComboBox* indexer_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* categories_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* moreButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer filterTimer_;
};

}  // namespace vexlo
