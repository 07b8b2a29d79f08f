#pragma once
// The main toolbar: fourteen buttons named as the language file addresses
// them, five separators, the display modes (icons and text, icons, text),
// the button mask MainToolbarButtons and the separator rule, and the context
// menu "themepopup" (Show icons, Show text, Theme, Tree controls colors,
// Toolbuttons).
#include <QToolBar>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace vexlo {

class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit MainToolbar(QWidget* parent = nullptr);

    // The button of a control name ("connbutton", ...), or null.
    QToolButton* button(const QString& name) const;
    // Every item in toolbar order (buttons and separators).
    int itemCount() const { return static_cast<int>(items_.size()); }
    bool isSeparator(int item) const { return items_[static_cast<std::size_t>(item)].separator; }
    bool itemVisible(int item) const;
    QString itemName(int item) const;

    // Shows the buttons a mask leaves visible and places the separators.
    void applyMask(const std::string& mask);
    // The mask of the current button visibility (separators included).
    std::string mask() const;
    // A button that cannot work (no address set) stays hidden whatever the mask says.
    void setAvailable(const QString& name, bool available);
    // Shows or hides one button, then places the separators again.
    void setButtonShown(int item, bool shown);

    // 0 icons and text, 1 icons only, 2 text only (others count as 0), with the button size of modes 0 and 2.
    void applyMode(int mode, int buttonWidth, int buttonHeight);
    int mode() const { return mode_; }

    QMenu* contextMenu() const { return menu_; }
    // Runs the menu's opening step (the Toolbuttons list is rebuilt).
    void prepareContextMenu();

    // Hooks of the context menu: a new display mode, a theme, a tree colour scheme.
    std::function<void(int mode)> modeChosen;
    std::function<void(int theme)> themeChosen;
    std::function<void(int scheme)> schemeChosen;
    std::function<int()> currentTheme;
    std::function<int()> currentScheme;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct Item {
        bool separator = false;
        QAction* action = nullptr;
        QToolButton* button = nullptr;
        bool wanted = true;     // the user's choice for a button
        bool available = true;  // false: never shown (a button without its address)
    };
    void addButton(const char* name, int icon);
    void placeSeparators();
    void buildMenu();
    void rebuildToolbuttonsMenu();

    std::vector<Item> items_;
    int mode_ = 0;
    QMenu* menu_ = nullptr;
    QAction* showIcons_ = nullptr;
    QAction* showText_ = nullptr;
    QMenu* themeMenu_ = nullptr;
    QMenu* schemeMenu_ = nullptr;
    QMenu* buttonsMenu_ = nullptr;
};

// The mode after ticking or unticking "Show icons" / "Show text" in a mode.
int toolbarModeAfter(int mode, bool iconsItem, bool ticked);

}  // namespace vexlo
