#pragma once
// The colour themes of the toolbars, status bar, tabs and splitters (option
// Theme, 0..7) and the colour schemes of the lists and edit boxes (not saved).
#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace vexlo {

struct ThemeColors {
    QColor barTop, barBottom;  // toolbar and status bar gradient
    QColor border;
    QColor text;
    QColor tabSelected;
};

inline constexpr int kThemeCount = 8;
// "Office2003Blue", "Office2003Silver", ... "XP".
QStringList themeNames();
// A value outside 0..7 counts as 0.
ThemeColors themeColors(int theme);
// The style sheet of a window in a theme.
QString themeStyleSheet(int theme);

enum class TreeScheme { WhiteBlack, BlackSilver, BlackWhite };
QStringList treeSchemeNames();  // "White/Black", "Black/Silver", "Black/White"
// Background and text colours of a scheme.
QColor treeSchemeBase(TreeScheme s);
QColor treeSchemeText(TreeScheme s);
// Applies a scheme to every list, tree, edit box, combo box and text editor under root.
void applyTreeScheme(QWidget* root, TreeScheme s);

}  // namespace vexlo
