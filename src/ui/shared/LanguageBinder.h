#pragma once
// Binds the window's controls to the language texts by their object names:
// main toolbar buttons, list column headers, pop-up menu items (two levels)
// and their shortcuts, tab toolbar controls and the search buttons. Menus register their built-in texts first, so a file
// only replaces what it names.
#include <QList>

class QMenu;
class QObject;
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
// Defines every tab toolbar control under root (widgets and actions, found by
// name) with its current caption and hint, so a file replaces only what it names.
void registerTabToolbarTexts(LanguageTexts& texts, const QObject* root);
// Captions and hints of the registered tab toolbar controls under root: a
// control named n takes UPPER(n)_CAPTION where it has that key and UPPER(n)_HINT.
void applyTabToolbarTexts(const LanguageTexts& texts, QObject* root);
// The [Misc] caption and width of the search buttons under root.
void applySearchButtonTexts(const LanguageTexts& texts, QObject* root);

}  // namespace vexlo
