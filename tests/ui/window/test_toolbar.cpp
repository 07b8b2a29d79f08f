/*
 * Tests the toolbar's pure rules and the MainToolbar built on them. toolbarVisibility turns
 * separator and button flags into what is shown, and toolbarModeAfter picks the mode after a Show
 * icons or Show text tick. MainToolbar applies both: a mask hides buttons and the separator rule
 * follows, modes set style and size, and the context menu lists items and reports choices through
 * callbacks.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "support_ui.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/ToolbarSeparators.h"

using namespace vexlo;

namespace {

// "b" a visible button, "h" a hidden button, "|" a separator; the result marks shown items with "1".
std::string place(const std::string& layout) {
    // Each character is one item. A separator is never passed in as visible, so whether it shows
    // comes entirely from the rule.
    std::vector<bool> sep, vis;
    for (char c : layout) {
        sep.push_back(c == '|');
        vis.push_back(c == 'b');
    }
    std::string out;
    for (bool v : toolbarVisibility(sep, vis)) out += v ? '1' : '0';
    return out;
}

}  // namespace

// Traced: in "b||b" the second of two adjacent separators hides, giving 1101. In "|b|" both the
// leading and the trailing separator hide, leaving only the button.
TEST(ToolbarSeparators, Rule) {
    struct Case {
        const char* layout;
        const char* shown;
    } cases[] = {
        {"bb|bb|b", "1111111"},
        {"bb|hh|b", "1110001"},  // nothing between two separators: the second goes
        {"hh|bb", "00011"},      // would be first among the visible items
        {"bb|hh", "11000"},      // would be last
        {"|b|", "010"},
        {"hhh", "000"},
        {"b||b", "1101"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(place(c.layout), c.shown) << c.layout;
}

// Modes are 0 text under icon, 1 icons only and 2 text only (see ModesSetStyleAndSize). Unticking
// Show icons in mode 0 therefore leaves text only, mode 2.
TEST(ToolbarMode, ShowIconsAndShowText) {
    // mode, item (true: "Show icons"), ticked -> new mode
    EXPECT_EQ(toolbarModeAfter(0, true, false), 2);
    EXPECT_EQ(toolbarModeAfter(0, false, false), 1);
    EXPECT_EQ(toolbarModeAfter(1, false, true), 0);
    EXPECT_EQ(toolbarModeAfter(2, true, true), 0);
    // The last ticked item cannot be unticked.
    EXPECT_EQ(toolbarModeAfter(1, true, false), 1);
    EXPECT_EQ(toolbarModeAfter(2, false, false), 2);
    EXPECT_EQ(toolbarModeAfter(7, true, false), 2);  // out of range counts as 0
}

struct MainToolbarTest : ::testing::Test {
    QApplication& app = test::uiApp();
    MainToolbar bar;
    // Each button's text is set to its object name, so menu entries can be checked by name.
    void SetUp() override {
        bar.show();
        for (int i = 0; i < bar.itemCount(); ++i)
            if (!bar.isSeparator(i)) static_cast<QToolButton*>(bar.button(bar.itemName(i)))->setText(bar.itemName(i));
    }
};

TEST_F(MainToolbarTest, ButtonsInOrderWithSeparators) {
    // 19 items: 14 buttons and 5 separators, at positions 2, 7, 10, 12 and 15.
    ASSERT_EQ(bar.itemCount(), 19);
    std::string kinds;
    for (int i = 0; i < bar.itemCount(); ++i) kinds += bar.isSeparator(i) ? '|' : 'b';
    EXPECT_EQ(kinds, "bb|bbbb|bb|b|bb|bbb");
    EXPECT_EQ(bar.itemName(0), "connbutton");
    EXPECT_EQ(bar.itemName(18), "newversionbutton");
    // All 19 items show at start. The mask holds one '1' or '0' per item.
    EXPECT_EQ(bar.mask(), std::string(19, '1'));
}

TEST_F(MainToolbarTest, MaskHidesButtonsAndSeparatorsFollow) {
    // Hide "Scheduler" and "Shutdown" (items 8, 9): the separator after them (10) goes too.
    bar.applyMask("11111111001111111111");
    EXPECT_FALSE(bar.itemVisible(8));
    EXPECT_FALSE(bar.itemVisible(9));
    EXPECT_FALSE(bar.itemVisible(10));
    EXPECT_TRUE(bar.itemVisible(7));
    // The input had 20 characters for 19 items, and the extra one is dropped. Item 10 reads 0
    // although the input asked for 1, because the separator rule hid it.
    EXPECT_EQ(bar.mask(), "1111111100011111111");
    // A short mask shows the items beyond its end.
    bar.applyMask("0");
    EXPECT_FALSE(bar.itemVisible(0));
    EXPECT_TRUE(bar.itemVisible(1));
}

TEST_F(MainToolbarTest, ToolbuttonsMenuListsItemsAndToggles) {
    bar.prepareContextMenu();
    QMenu* buttons = nullptr;
    for (QAction* a : bar.contextMenu()->actions())
        if (a->objectName() == "TB_toolbuttonsmenuitem") buttons = a->menu();
    ASSERT_NE(buttons, nullptr);
    const auto items = buttons->actions();
    ASSERT_EQ(items.size(), 19);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[0]->text(), "connbutton");
    EXPECT_TRUE(items[0]->isChecked());
    // Untick both buttons before the first separator: it would come first, so it hides.
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_FALSE(bar.itemVisible(0));
    EXPECT_FALSE(bar.itemVisible(2));
    EXPECT_TRUE(bar.itemVisible(3));
    // prepareContextMenu reads the current visibility back into the menu's ticks.
    bar.prepareContextMenu();
    EXPECT_FALSE(buttons->actions()[0]->isChecked());
}

TEST_F(MainToolbarTest, ModesSetStyleAndSize) {
    bar.applyMode(1, 55, 50);
    QToolButton* b = bar.button("pauseb");
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(b->size(), QSize(30, 30));
    bar.applyMode(2, 300, 50);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(b->size(), QSize(300, 20));
    bar.applyMode(9, 300, 60);
    EXPECT_EQ(bar.mode(), 0);
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(b->size(), QSize(300, 60));
}

TEST_F(MainToolbarTest, ContextMenuReportsChoices) {
    int mode = -1, theme = -1, scheme = -1;
    bar.modeChosen = [&](int m) { mode = m; };
    bar.themeChosen = [&](int t) { theme = t; };
    bar.schemeChosen = [&](int s) { scheme = s; };
    // currentTheme tells the menu which theme entry to tick, here entry 3.
    bar.currentTheme = [] { return 3; };
    bar.applyMode(0, 55, 50);
    bar.prepareContextMenu();
    QMenu* themes = nullptr;
    QMenu* schemes = nullptr;
    for (QAction* a : bar.contextMenu()->actions()) {
        // Mode 0 shows both icons and text, so unticking Show icons reports mode 2 through
        // modeChosen.
        if (a->objectName() == "TB_showiconsmenuitem") a->trigger();  // unticks: text only
        if (a->objectName() == "TB_thememenuitem") themes = a->menu();
        if (a->objectName() == "TB_treecolorsmenuitem") schemes = a->menu();
    }
    EXPECT_EQ(mode, 2);
    ASSERT_TRUE(themes && schemes);
    EXPECT_EQ(themes->actions().size(), 8);
    EXPECT_TRUE(themes->actions()[3]->isChecked());
    themes->actions()[5]->trigger();
    EXPECT_EQ(theme, 5);
    ASSERT_EQ(schemes->actions().size(), 3);
    EXPECT_EQ(schemes->actions()[1]->text(), "Black/Silver");
    schemes->actions()[2]->trigger();
    EXPECT_EQ(scheme, 2);
}
