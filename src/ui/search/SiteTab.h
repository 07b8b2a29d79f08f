#pragma once
// The tab of one web search site (Newzleech, Binsearch, BNL beta site,
// NZBIndex, Yabse, aEton), built from the site's SiteTabLayout: search box
// with its history, Search/Browse/Previous/Next/Abort/Clear/Fetch with the
// request cycle and the spinner caption, the site's option boxes, the group
// box (Binsearch and aEton from their list files), the filter box, the status
// label and the result list with its row menu. The work is SiteSearch's, as
// for `vexlo --search SITE`.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/sites/SiteKind.h"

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
class LanguageTexts;
class SiteModel;
class SiteSearch;
class WordFilterProxy;
struct SiteQuery;
struct SiteRow;
struct SiteTabLayout;

class SiteTab : public QWidget {
    Q_OBJECT
public:
    // texts: the window's language texts (search caption and status messages).
    SiteTab(AppController& app, SiteKind kind, const LanguageTexts& texts, QWidget* parent = nullptr);
    ~SiteTab() override;

    const SiteTabLayout& siteLayout() const { return layout_; }
    SiteSearch& search() { return *search_; }
    SiteModel& model() { return *model_; }
    WordFilterProxy& filter() { return *proxy_; }
    QTreeView& tree() { return *tree_; }
    QMenu& menu() { return *menu_; }

    // The enter-name prompt of "Add to queue" when PromptForName is set: may change the
    // name and folders; false cancels. Replaceable by tests.
    std::function<bool(std::string& name, std::string& download, std::string& unrar)> promptForName;
    // Shows a fetched NFO text (the NFO viewer unless replaced).
    std::function<void(const QString& caption, const QString& text)> showNfo;

    // The buttons and the row menu's actions (each does nothing while it cannot run).
    void searchClick();
    void browseClick();
    void nextClick();
    void previousClick();
    void abortClick();
    void clearClick();
    void fetchClick();
    void addToQueue(bool paused);
    void viewNfo();
    void copySubject();
    // The language texts changed: search caption and status label again.
    void applyTexts();
    // Selected rows, top to bottom as shown.
    std::vector<SiteRow*> selectedRows() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildControls();
    void buildList();
    void connectSearch();
    SiteQuery query() const;
    bool groupChosen() const;
    void fillGroups();
    void chooseGroupSet(int index);
    void updateFetchButton();
    void startedRequest(bool started);
    void updateButtons();
    void spin();
    void showStatus(const QString& builtin);
    void applyFilter();
    void recordHistory();

    AppController& app_;
    const SiteTabLayout& layout_;
    const LanguageTexts& texts_;
    std::unique_ptr<SiteSearch> search_;
    SiteModel* model_ = nullptr;
    WordFilterProxy* proxy_ = nullptr;
    QTreeView* tree_ = nullptr;
    QMenu* menu_ = nullptr;
    QComboBox* searchBox_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* prevButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* fetchButton_ = nullptr;
    QComboBox* groupSet_ = nullptr;
    QComboBox* groups_ = nullptr;
    QComboBox* groupIds_ = nullptr;
    QComboBox* perPage_ = nullptr;
    QComboBox* age_ = nullptr;
    QComboBox* sort_ = nullptr;
    QComboBox* sizeMode_ = nullptr;
    QLineEdit* minSize_ = nullptr;
    QLineEdit* maxSize_ = nullptr;
    QCheckBox* collections_ = nullptr;
    QCheckBox* nfoOnly_ = nullptr;
    QCheckBox* complete_ = nullptr;
    QCheckBox* crossposts_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QToolButton* filterToggle_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<std::string> ids_;  // the group box's ids ("" for all groups)
    QString statusBuiltin_;
    QTimer filterTimer_;
    int spinStep_ = 0;
};

}  // namespace vexlo
