/*
 * Builds the main toolbar from a fixed layout of buttons and separators. Each is tracked as an
 * Item with its toolbar action, whether the user wants it, and whether it is available. Visibility
 * is never set directly: every change to wanted or available goes through placeSeparators, which
 * asks toolbarVisibility for all items at once so separators can follow the buttons around them.
 * The context menu switches between three display modes (0 icons and text, 1 icons only, 2 text
 * only) and chooses themes and tree colour schemes. Its Toolbuttons submenu is rebuilt on every
 * opening. Choices go out through the modeChosen, themeChosen and schemeChosen callbacks, each
 * called only when set.
 */
#include "ui/window/MainToolbar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

#include "config/ToolbarMask.h"
#include "ui/shared/Icons.h"
#include "ui/shared/Themes.h"
#include "ui/window/ToolbarSeparators.h"

namespace vexlo {

namespace {

// Toolbar order; nullptr marks a separator.
struct ButtonDef {
    // A null name makes the entry a separator, whose icon is never used.
    const char* name;
    IconId icon;
};
// Item indices follow this order, separators included, so it fixes the positions read from and
// written to the stored mask.
const ButtonDef kLayout[] = {
    {"connbutton", IconId::Connect},      {"pauseb", IconId::Pause},          {nullptr, IconId::Count},
    {"nzbimportbutton", IconId::Import},  {"downfolderbutton", IconId::DownloadFolder},
    {"Cleanupbutton", IconId::Cleanup},   {"Searchbutton", IconId::Search},   {nullptr, IconId::Count},
    {"schedulerbutton", IconId::Scheduler}, {"Shutdownbutton", IconId::Shutdown}, {nullptr, IconId::Count},
    {"setupbutton", IconId::Setup},       {nullptr, IconId::Count},
    {"homepagebutton", IconId::Homepage}, {"forumbutton", IconId::Forum},     {nullptr, IconId::Count},
    {"notesbutton", IconId::Notes},       {"Aboutbutton", IconId::About},     {"newversionbutton", IconId::Version},
};

// Any mode outside 0..2 falls back to 0; for example, 5 becomes 0.
int normalMode(int mode) { return mode < 0 || mode > 2 ? 0 : mode; }

}  // namespace

// Maps a click on one of the two menu items to a mode. Ticking either item gives 0. Unticking Show
// icons from mode 0 gives 2, and unticking Show text from 0 gives 1. Unticking the one item still
// on keeps the mode, so icons and text are never both off.
int toolbarModeAfter(int mode, bool iconsItem, bool ticked) {
    mode = normalMode(mode);
    if (ticked) return 0;
    if (iconsItem) return mode == 0 ? 2 : mode;  // icons off while text is shown
    return mode == 0 ? 1 : mode;                  // text off while icons are shown
}

MainToolbar::MainToolbar(QWidget* parent) : QToolBar(parent) {
    setObjectName(QStringLiteral("MainToolbar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    for (const ButtonDef& d : kLayout) {
        if (d.name) {
            addButton(d.name, static_cast<int>(d.icon));
        } else {
            Item it;
            it.separator = true;
            it.action = addSeparator();
            items_.push_back(it);
        }
    }
    buildMenu();
}

void MainToolbar::addButton(const char* name, int icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(vexloIcon(static_cast<IconId>(icon)));
    b->setAutoRaise(true);
    QFont f = b->font();
    // One point smaller than the default but never below 7: 9 becomes 8, and 7.5 becomes 7.
    f.setPointSizeF(std::max(f.pointSizeF() - 1.0, 7.0));
    b->setFont(f);
    Item it;
    it.button = b;
    // The action addWidget returns is what shows and hides the button in the toolbar, so
    // visibility goes through it.
    it.action = addWidget(b);
    items_.push_back(it);
}

QToolButton* MainToolbar::button(const QString& name) const {
    for (const Item& it : items_)
        if (it.button && it.button->objectName() == name) return it.button;
    return nullptr;
}

// Reports the item's current toolbar visibility, separators included.
bool MainToolbar::itemVisible(int item) const { return items_[static_cast<std::size_t>(item)].action->isVisible(); }

QString MainToolbar::itemName(int item) const {
    const Item& it = items_[static_cast<std::size_t>(item)];
    return it.button ? it.button->objectName() : QString();
}

void MainToolbar::applyMask(const std::string& mask) {
    // Separators keep their flags; the mask position is the item's index in kLayout order.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].separator) items_[i].wanted = toolbarItemVisible(mask, i);
    placeSeparators();
}

std::string MainToolbar::mask() const {
    // The user's choice, as if every button could be shown: a button without an
    // address keeps it for when it gets one, and so do the separators beside it.
    std::vector<bool> sep, wanted;
    for (const Item& it : items_) {
        sep.push_back(it.separator);
        wanted.push_back(it.wanted);
    }
    return makeToolbarMask(toolbarVisibility(sep, wanted));
}

void MainToolbar::setAvailable(const QString& name, bool available) {
    for (Item& it : items_)
        if (it.button && it.button->objectName() == name) it.available = available;
    placeSeparators();
}

void MainToolbar::setButtonShown(int item, bool shown) {
    Item& it = items_[static_cast<std::size_t>(item)];
    if (it.separator) return;
    it.wanted = shown;
    placeSeparators();
}

// A button is offered as shown only when it is both wanted and available. toolbarVisibility then
// decides every item, separators included, from the whole row.
void MainToolbar::placeSeparators() {
    std::vector<bool> sep, wanted;
    for (const Item& it : items_) {
        sep.push_back(it.separator);
        wanted.push_back(it.wanted && it.available);
    }
    const std::vector<bool> shown = toolbarVisibility(sep, wanted);
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i].action->setVisible(shown[i]);
}

void MainToolbar::applyMode(int mode, int buttonWidth, int buttonHeight) {
    mode_ = normalMode(mode);
    const Qt::ToolButtonStyle style = mode_ == 0   ? Qt::ToolButtonTextUnderIcon
                                      : mode_ == 1 ? Qt::ToolButtonIconOnly
                                                   : Qt::ToolButtonTextOnly;
    // Icons only uses 30x30 buttons. Text only is 30 pixels lower than the given height but at
    // least 12 (height 50 gives 20, and 36 gives 12). Icons and text uses the given size.
    const QSize size = mode_ == 1 ? QSize(30, 30) : mode_ == 2 ? QSize(buttonWidth, std::max(buttonHeight - 30, 12))
                                                                : QSize(buttonWidth, buttonHeight);
    setIconSize(QSize(24, 24));
    for (Item& it : items_) {
        if (!it.button) continue;
        it.button->setToolButtonStyle(style);
        // A caption wider than the button widens it rather than being cut.
        const int textWidth = mode_ == 1 ? 0 : it.button->fontMetrics().horizontalAdvance(it.button->text()) + 8;
        it.button->setFixedSize(std::max(size.width(), textWidth), size.height());
    }
    // The menu ticks are kept in step with the mode just applied.
    showIcons_->setChecked(mode_ != 2);
    showText_->setChecked(mode_ != 1);
}

void MainToolbar::buildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("themepopup"));
    showIcons_ = menu_->addAction(QStringLiteral("Show icons"));
    showIcons_->setObjectName(QStringLiteral("TB_showiconsmenuitem"));
    showIcons_->setCheckable(true);
    showText_ = menu_->addAction(QStringLiteral("Show text"));
    showText_->setObjectName(QStringLiteral("TB_showtextmenuitem"));
    showText_->setCheckable(true);
    connect(showIcons_, &QAction::triggered, this, [this](bool on) {
        // mode_ is still the applied mode here. The new mode is only passed on, and the ticks are
        // set again from mode_ on the next applyMode or menu opening.
        if (modeChosen) modeChosen(toolbarModeAfter(mode_, true, on));
    });
    connect(showText_, &QAction::triggered, this, [this](bool on) {
        if (modeChosen) modeChosen(toolbarModeAfter(mode_, false, on));
    });
    menu_->addSeparator();

    themeMenu_ = menu_->addMenu(QStringLiteral("Theme"));
    themeMenu_->menuAction()->setObjectName(QStringLiteral("TB_thememenuitem"));
    const QStringList themes = themeNames();
    for (int i = 0; i < themes.size(); ++i) {
        QAction* a = themeMenu_->addAction(themes[i]);
        a->setObjectName(QStringLiteral("TB_theme%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            if (themeChosen) themeChosen(i);
        });
    }
    schemeMenu_ = menu_->addMenu(QStringLiteral("Tree controls colors"));
    schemeMenu_->menuAction()->setObjectName(QStringLiteral("TB_treecolorsmenuitem"));
    const QStringList schemes = treeSchemeNames();
    for (int i = 0; i < schemes.size(); ++i) {
        QAction* a = schemeMenu_->addAction(schemes[i]);
        a->setObjectName(QStringLiteral("TB_treecolors%1").arg(i));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            if (schemeChosen) schemeChosen(i);
        });
    }
    buttonsMenu_ = menu_->addMenu(QStringLiteral("Toolbuttons"));
    buttonsMenu_->menuAction()->setObjectName(QStringLiteral("TB_toolbuttonsmenuitem"));
    connect(menu_, &QMenu::aboutToShow, this, &MainToolbar::prepareContextMenu);
}

void MainToolbar::prepareContextMenu() {
    const int theme = currentTheme ? currentTheme() : 0;
    const auto themeItems = themeMenu_->actions();
    for (int i = 0; i < themeItems.size(); ++i) themeItems[i]->setChecked(i == theme);
    const int scheme = currentScheme ? currentScheme() : 0;
    const auto schemeItems = schemeMenu_->actions();
    for (int i = 0; i < schemeItems.size(); ++i) schemeItems[i]->setChecked(i == scheme);
    showIcons_->setChecked(mode_ != 2);
    showText_->setChecked(mode_ != 1);
    rebuildToolbuttonsMenu();
}

void MainToolbar::rebuildToolbuttonsMenu() {
    // Rebuilt on each opening so it follows availability changes. Unavailable buttons are left out
    // while every separator stays.
    buttonsMenu_->clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        if (it.separator) {
            buttonsMenu_->addSeparator();
            continue;
        }
        if (!it.available) continue;
        QAction* a = buttonsMenu_->addAction(it.button->text());
        a->setCheckable(true);
        // Ticked from the button's current visibility rather than from wanted.
        a->setChecked(it.action->isVisible());
        const int item = static_cast<int>(i);
        // The index is captured so the click changes the right item even though the menu skips
        // unavailable buttons.
        connect(a, &QAction::triggered, this, [this, item](bool on) { setButtonShown(item, on); });
    }
}

void MainToolbar::contextMenuEvent(QContextMenuEvent* e) { menu_->popup(e->globalPos()); }

}  // namespace vexlo
