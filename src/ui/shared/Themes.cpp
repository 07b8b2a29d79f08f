/*
 * Keeps eight fixed colour themes in one table and turns the chosen one into a style sheet for the
 * widgets named MainToolbar, StatusBar and MainTabs and for splitter handles. themeNames,
 * themeColors and themeStyleSheet all read that table, so its row order is what each Theme value
 * means. Separately, three fixed background and text pairs are written by applyTreeScheme into the
 * palettes of the list, tree, edit and combo widgets under a root.
 */
#include "ui/shared/Themes.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <array>

namespace vexlo {

namespace {

struct ThemeRow {
    const char* name;
    ThemeColors colors;
};

// Built once on first use; row i is theme i, and kThemeCount fixes the number of rows.
const std::array<ThemeRow, kThemeCount>& themes() {
    static const std::array<ThemeRow, kThemeCount> t{{
        {"Office2003Blue", {QColor(227, 239, 255), QColor(173, 209, 255), QColor(101, 147, 207), QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"Office2003Silver", {QColor(243, 243, 247), QColor(206, 206, 220), QColor(124, 124, 148), QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"Office2003Olive", {QColor(246, 247, 232), QColor(214, 222, 178), QColor(118, 128, 80), QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"Office2003Classic", {QColor(240, 240, 240), QColor(212, 208, 200), QColor(128, 128, 128), QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"Office2007Luna", {QColor(221, 236, 254), QColor(190, 214, 243), QColor(111, 157, 217), QColor(21, 66, 139), QColor(255, 255, 255)}},
        {"Zune", {QColor(90, 90, 90), QColor(40, 40, 40), QColor(20, 20, 20), QColor(240, 240, 240), QColor(235, 130, 40)}},
        {"Whidbey", {QColor(252, 252, 249), QColor(229, 227, 215), QColor(165, 161, 140), QColor(0, 0, 0), QColor(255, 255, 255)}},
        {"XP", {QColor(250, 250, 248), QColor(236, 233, 216), QColor(172, 168, 153), QColor(0, 0, 0), QColor(255, 255, 255)}},
    }};
    return t;
}

// Gives the "#rrggbb" form the style sheet expects.
QString css(const QColor& c) { return c.name(QColor::HexRgb); }

}  // namespace

QStringList themeNames() {
    QStringList names;
    for (const auto& t : themes()) names << QString::fromLatin1(t.name);
    return names;
}

ThemeColors themeColors(int theme) {
    // Values out of range, negative ones included, give theme 0.
    if (theme < 0 || theme >= kThemeCount) theme = 0;
    return themes()[static_cast<std::size_t>(theme)].colors;
}

QString themeStyleSheet(int theme) {
    const ThemeColors c = themeColors(theme);
    // A vertical gradient that runs from barTop at the top edge to barBottom at the bottom.
    const QString gradient = QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
                                 .arg(css(c.barTop), css(c.barBottom));
    // The placeholders are %1 bar gradient, %2 border, %3 text, %4 barBottom (splitter handles and
    // unselected tabs) and %5 selected tab. The multi-argument arg fills them in one pass, so the
    // inserted gradient text is not scanned again. Only widgets that carry these object names get
    // the style.
    return QStringLiteral(
               "QToolBar#MainToolbar { background: %1; border-bottom: 1px solid %2; spacing: 1px; }"
               "QToolBar#MainToolbar QToolButton { color: %3; }"
               "QStatusBar#StatusBar { background: %1; border-top: 1px solid %2; }"
               "QStatusBar#StatusBar QLabel { color: %3; }"
               "QStatusBar#StatusBar::item { border: none; }"
               "QSplitter::handle { background: %4; }"
               "QTabWidget#MainTabs::pane { border: 1px solid %2; }"
               "QTabWidget#MainTabs > QTabBar::tab { background: %4; color: %3; border: 1px solid %2;"
               " padding: 3px 9px; margin-right: 1px; }"
               "QTabWidget#MainTabs > QTabBar::tab:selected { background: %5; }")
        .arg(gradient, css(c.border), css(c.text), css(c.barBottom), css(c.tabSelected));
}

QStringList treeSchemeNames() {
    return {QStringLiteral("White/Black"), QStringLiteral("Black/Silver"), QStringLiteral("Black/White")};
}

// Only White/Black has a white background; both other schemes use black.
QColor treeSchemeBase(TreeScheme s) { return s == TreeScheme::WhiteBlack ? QColor(Qt::white) : QColor(Qt::black); }

QColor treeSchemeText(TreeScheme s) {
    switch (s) {
        case TreeScheme::WhiteBlack: return QColor(Qt::black);
        case TreeScheme::BlackSilver: return QColor(192, 192, 192);
        case TreeScheme::BlackWhite: return QColor(Qt::white);
    }
    // Reached only for a value outside the three enumerators.
    return QColor(Qt::black);
}

void applyTreeScheme(QWidget* root, TreeScheme s) {
    const QColor base = treeSchemeBase(s), text = treeSchemeText(s);
    // findChildren searches recursively but does not include root itself.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // Lists, trees, the log list and the text editors are scroll areas.
        if (!qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w))
            continue;
        QPalette p = w->palette();
        p.setColor(QPalette::Base, base);
        // AlternateBase is set equal to Base, so alternating rows show no stripes.
        p.setColor(QPalette::AlternateBase, base);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::WindowText, text);
        w->setPalette(p);
    }
}

}  // namespace vexlo
