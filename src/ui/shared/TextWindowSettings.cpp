/*
 * Converts a text window's stored settings to Qt values and back. fontOf and fontColorOf read a
 * settings record, and storeFont writes a chosen font and colour into it. placeWindow and
 * storeGeometry do the same for size and position.
 */
#include "ui/shared/TextWindowSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "config/Options.h"

namespace vexlo {

QFont fontOf(const TTextWindowSettings& s) {
    QFont f(QString::fromStdString(s.FontName));
    f.setStyleHint(QFont::TypeWriter);  // "Terminal" and "Courier" fall back to a fixed-width font
    // A stored size of zero or less falls back to 9 points.
    f.setPointSize(s.FontSize > 0 ? s.FontSize : 9);
    f.setBold(s.FontStyle & 1);
    f.setItalic(s.FontStyle & 2);
    f.setUnderline(s.FontStyle & 4);
    f.setStrikeOut(s.FontStyle & 8);
    return f;
}

QColor fontColorOf(const TTextWindowSettings& s) {
    const unsigned c = static_cast<unsigned>(s.FontColor);
    // The low byte is red, so a stored 0x0000FF gives QColor(255, 0, 0).
    return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

void storeFont(TTextWindowSettings& s, const QFont& f, const QColor& color) {
    s.FontName = f.family().toStdString();
    // pointSize() is -1 for a font sized in pixels, and the old size is then kept.
    s.FontSize = f.pointSize() > 0 ? f.pointSize() : s.FontSize;
    s.FontStyle = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    s.FontColor = color.red() | (color.green() << 8) | (color.blue() << 16);
}

void placeWindow(QWidget* w, const TTextWindowSettings& s, bool centered) {
    // The stored size never shrinks the window below its minimum size.
    w->resize(std::max(s.Width, w->minimumWidth()), std::max(s.Height, w->minimumHeight()));
    // Centred, or never placed yet: over the window it belongs to, else the screen.
    if (centered || (s.Left == 0 && s.Top == 0)) {
        // The owner is the parent's top-level window; a hidden or absent owner falls back to the
        // primary screen's available area.
        const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        QRect area;
        if (owner && owner->isVisible()) {
            area = owner->frameGeometry();
        } else {
            const QScreen* screen = QGuiApplication::primaryScreen();
            area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        }
        // Example: a 1024x768 area has its centre at (511, 383), so a 400x300 window moves to
        // (311, 233).
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    } else {
        w->move(s.Left, s.Top);
    }
}

void storeGeometry(TTextWindowSettings& s, const QWidget* w) {
    s.Width = w->width();
    s.Height = w->height();
    s.Left = w->x();
    s.Top = w->y();
}

}  // namespace vexlo
