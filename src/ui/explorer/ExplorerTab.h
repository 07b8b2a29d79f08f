#pragma once
// The file explorer tab: a folder tree beside the file list ("exptree") of
// the shown folder, a path box, Back/Forward/Up/Refresh, the Folders button,
// the word filter and the favourite folders as toolbar buttons (kept in
// misc/favorites.vex as pairs of lines: caption, folder).
#include <QWidget>
#include <filesystem>
#include <utility>
#include <vector>

class QFileSystemModel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace vexlo {

class LanguageTexts;
class WordFilterProxy;
struct TOptions;

class ExplorerTab : public QWidget {
    Q_OBJECT
public:
    using Favorite = std::pair<QString, QString>;  // caption, folder

    ExplorerTab(TOptions& options, std::filesystem::path favoritesFile, QWidget* parent = nullptr);

    // Shows a folder in the list (recorded in the history unless walking it).
    void showFolder(const QString& path);
    QString folder() const { return current_; }
    void back();
    void forward();
    void up();
    void refresh();
    void setFilter(const QString& text);  // restarts the 500 ms filter timer
    void applyFilterNow();

    void addFavorite(const QString& caption, const QString& path);
    void removeFavorite(int index);
    const std::vector<Favorite>& favorites() const { return favorites_; }
    QToolButton* favoriteButton(int index) const;

    // Loads the favourites file; store() writes it and the folder settings.
    void loadFavorites();
    void store();
    // The folders button's width from the language texts.
    void applyTexts(const LanguageTexts& texts);

    QTreeView* list() const { return list_; }
    QToolButton* toolButton(const char* name) const;
    // Visible rows of the list (for tests).
    QStringList shownNames() const;

private:
    void display(const QString& path);  // without touching the history
    void updateEnablings();
    QToolButton* addTool(const char* name, const QString& caption, const QString& hint);

    TOptions& o_;
    std::filesystem::path favoritesFile_;
    QFileSystemModel* dirs_ = nullptr;
    QFileSystemModel* files_ = nullptr;
    WordFilterProxy* proxy_ = nullptr;
    QTreeView* tree_ = nullptr;
    QTreeView* list_ = nullptr;
    QSplitter* split_ = nullptr;
    QToolBar* bar_ = nullptr;
    QMenu* favDeleteMenu_ = nullptr;  // "favdeletepopup", filled with the favourites when opened
    QToolBar* favBar_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTimer* filterTimer_ = nullptr;
    std::vector<QString> history_;
    int historyPos_ = -1;
    QString current_;
    std::vector<Favorite> favorites_;
    std::vector<QToolButton*> favButtons_;
};

}  // namespace vexlo
