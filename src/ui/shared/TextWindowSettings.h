#pragma once
// The font, colour and geometry of the NFO viewer and the notes window as
// their settings sections keep them (FontColor as 0x00BBGGRR, FontStyle bits
// 1 bold, 2 italic, 4 underline, 8 strike-out, FontSize in points).
#include <QColor>
#include <QFont>

class QWidget;

namespace vexlo {

struct TTextWindowSettings;

QFont fontOf(const TTextWindowSettings& s);
QColor fontColorOf(const TTextWindowSettings& s);
void storeFont(TTextWindowSettings& s, const QFont& f, const QColor& color);
// Size and place from the settings (centred on the screen when `centered`).
void placeWindow(QWidget* w, const TTextWindowSettings& s, bool centered);
void storeGeometry(TTextWindowSettings& s, const QWidget* w);

}  // namespace vexlo
