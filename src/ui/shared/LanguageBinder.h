#pragma once
// Binds the window's controls to the language texts by their object names:
// main toolbar buttons, list column headers, pop-up menu items (two levels)
// and their shortcuts. Menus register their built-in texts first, so a file
// only replaces what it names.
#include <QList>

class QMenu;
class QWidget;
class QToolBar;

namespace vexlo {

class LanguageTexts;

// Defines every named item of a menu and of its direct submenus with its current caption and shortcut.
void registerMenuTexts(LanguageTexts& texts, const QMenu* menu);
// Sets captions and shortcuts of a registered menu; a removed shortcut stays removed.
void applyMenuTexts(const LanguageTexts& texts, QMenu* menu);
// Captions and hints of the main toolbar buttons.
void applyToolbarTexts(const LanguageTexts& texts, QWidget* toolbar);
// Column headers of every list view under root whose name has a header section.
void applyColumnHeaders(const LanguageTexts& texts, QWidget* root);
// Captions and hints of the tab toolbars' controls under root, found by name: a
// button or check box named n takes UPPER(n)_CAPTION, any control UPPER(n)_HINT,
// each only when the text is not empty (a tab registers its built-in texts).
void applyTabToolbarTexts(const LanguageTexts& texts, QWidget* root);

}  // namespace vexlo
