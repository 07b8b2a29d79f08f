#pragma once
// The RSS tab: the feed address box with its favourites, Refresh and Abort,
// the Timer toggle with its interval, Clear, the three queue switches, the
// Filters toggle with the filter editor, and the list ("rsstree") with its row
// menu. The requests, the timer and the files are RssClient's.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace vexlo {

class AppController;
class LanguageTexts;
class RssClient;
class RssModel;
struct RssItem;

class RssTab : public QWidget {
    Q_OBJECT
public:
    RssTab(AppController& app, RssClient& rss, QWidget* parent = nullptr);

    RssModel& model() { return *model_; }
    QTreeView& tree() { return *tree_; }
    QMenu& menu() { return *menu_; }
    QPlainTextEdit& filterEditor() { return *filters_; }

    // The enter-name prompt for "Add to queue" when PromptForName is set: may change
    // the name and folders; false cancels. Replaceable (tests).
    std::function<bool(std::string& name, std::string& download, std::string& unrar)> promptForName;

    // The language file's Refresh caption and filter help text.
    void applyTexts(const LanguageTexts& texts);
    // Widths into the options (before they are saved).
    void store();

    // The row menu's actions on the current selection.
    void addToQueue(bool paused);
    void copyName();
    // Refreshes the row menu's enable state (done whenever the menu opens).
    void updateMenu();

private:
    void buildControls();
    void refreshClick();
    void timerToggled(bool on);
    void filtersToggled(bool shown);
    void addFavorite();
    void removeFavorite();
    void updateButtons();
    void spin();
    std::vector<const RssItem*> selectedItems() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppController& app_;
    RssClient& rss_;
    RssModel* model_ = nullptr;
    QLabel* urlLabel_ = nullptr;
    QComboBox* url_ = nullptr;
    QComboBox* interval_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* abort_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* timer_ = nullptr;
    QToolButton* filtersButton_ = nullptr;
    QToolButton* fav_ = nullptr;
    QToolButton* favMinus_ = nullptr;
    QCheckBox* first_ = nullptr;
    QCheckBox* paused_ = nullptr;
    QCheckBox* rlsName_ = nullptr;
    QSplitter* split_ = nullptr;
    QTreeView* tree_ = nullptr;
    QPlainTextEdit* filters_ = nullptr;
    QMenu* menu_ = nullptr;
    QString refreshCaption_ = QStringLiteral("Refresh");
    int spinStep_ = 0;
};

}  // namespace vexlo
