#pragma once
// The weekly speed schedule grid: 7 days x 24 hours, each cell a level 0..10
// (0 no downloading, 1..9 tenths of MaxSpeed, 10 no limit). A left click lowers
// a cell's level (0 wraps to 10), a right click raises it (10 wraps to 0);
// dragging with the button held gives every cell passed the pressed cell's new
// level. The pointed cell has a thick border and its text is announced. From
// the keyboard, the arrow keys point at a cell, "-" lowers and "+" raises it.
#include <QWidget>

#include "config/Options.h"

namespace vexlo {

class ScheduleGrid : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleGrid(QWidget* parent = nullptr);

    void setSchedule(const TSchedule& s);
    const TSchedule& schedule() const { return levels_; }

    // The cell under a point (day, hour), or (-1, -1).
    QPoint cellAt(const QPoint& pos) const;
    QRect cellRect(int day, int hour) const;
    // The pointed cell, or (-1, -1).
    QPoint pointed() const { return pointed_; }

    static QColor levelColor(int level);
    // "Monday, 05:00-05:59, 50%"
    static QString cellText(int day, int hour, int level);
    static const char* restingText() { return "Day, From-To, Limit"; }

    QSize sizeHint() const override;

signals:
    // The text of the pointed cell, or the resting text.
    void pointedText(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void point(const QPoint& cell);
    void setLevel(const QPoint& cell, int level);
    // Lowers (-1) or raises (+1) a cell's level, wrapping around between 0 and 10.
    int stepped(const QPoint& cell, int step) const;

    TSchedule levels_{};
    QPoint pointed_{-1, -1};
    int dragLevel_ = -1;
    int dayColumn_ = 80;
    int headerRow_ = 20;
    int cellW_ = 20, cellH_ = 20;
};

}  // namespace vexlo
