/*
 * Draws a weekly grid of one cell per day and hour, under a row of hour numbers and beside a
 * column of day names, and lets the mouse and keyboard change the cells' levels. The handlers turn
 * positions into (day, hour) cells with cellAt. They move the pointed cell with point, which
 * repaints and emits pointedText, and they change levels with setLevel. dragLevel_ carries the
 * level set by a press to each cell that a held button passes over, until release or leave. All
 * sizes come from the font once, in the constructor.
 */
#include "ui/setup/ScheduleGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vexlo {

namespace {

const char* const kDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// One color per level 0..10, read only through levelColor, which clamps the level into that range
// first.
const QColor kLevelColors[11] = {
    {0, 0, 0},       {99, 99, 99},   {140, 140, 140}, {175, 175, 175}, {216, 216, 216}, {255, 255, 255},
    {211, 255, 140}, {175, 255, 63}, {149, 216, 54},  {69, 175, 37},   {0, 140, 18},
};

}  // namespace

ScheduleGrid::ScheduleGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ScheduleGrid"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (auto& day : levels_) day.fill(10);
    dayColumn_ = fontMetrics().horizontalAdvance(QStringLiteral("Wednesday")) + 12;
    headerRow_ = fontMetrics().height() + 6;
    cellW_ = std::max(20, fontMetrics().horizontalAdvance(QStringLiteral("00")) + 6);
    cellH_ = std::max(20, fontMetrics().height() + 4);
    // The size is fixed so the cell sizes computed here stay the ones that cellAt and cellRect
    // divide and multiply by.
    setFixedSize(sizeHint());
}

QSize ScheduleGrid::sizeHint() const { return {dayColumn_ + 24 * cellW_ + 1, headerRow_ + 7 * cellH_ + 1}; }

void ScheduleGrid::setSchedule(const TSchedule& s) {
    levels_ = s;
    update();
}

QColor ScheduleGrid::levelColor(int level) { return kLevelColors[std::clamp(level, 0, 10)]; }

// For day 0, hour 5, level 5 the text is "Monday, 05:00-05:59, 50%"; level 0 gives "No
// Downloading" and any level from 10 up gives "No Limit".
QString ScheduleGrid::cellText(int day, int hour, int level) {
    const QString h = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    QString limit = level == 0 ? QStringLiteral("No Downloading")
                    : level >= 10 ? QStringLiteral("No Limit")
                                  : QString::number(level * 10) + QLatin1Char('%');
    return QLatin1String(kDays[day]) + QStringLiteral(", ") + h + QStringLiteral(":00-") + h + QStringLiteral(":59, ") + limit;
}

QRect ScheduleGrid::cellRect(int day, int hour) const {
    return {dayColumn_ + hour * cellW_, headerRow_ + day * cellH_, cellW_, cellH_};
}

// With a day column of 80 and 20-pixel cells, x = 125 gives hour (125 - 80) / 20 = 2; the header,
// the day column and the space past the last cell give (-1, -1).
QPoint ScheduleGrid::cellAt(const QPoint& pos) const {
    if (pos.x() < dayColumn_ || pos.y() < headerRow_) return {-1, -1};
    const int hour = (pos.x() - dayColumn_) / cellW_;
    const int day = (pos.y() - headerRow_) / cellH_;
    if (hour >= 24 || day >= 7) return {-1, -1};
    return {day, hour};
}

void ScheduleGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    for (int h = 0; h < 24; ++h)
        p.drawText(QRect(dayColumn_ + h * cellW_, 0, cellW_, headerRow_), Qt::AlignCenter,
                   QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    for (int d = 0; d < 7; ++d) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, headerRow_ + d * cellH_, dayColumn_ - 6, cellH_), Qt::AlignVCenter | Qt::AlignLeft,
                   QLatin1String(kDays[d]));
        for (int h = 0; h < 24; ++h) {
            const QRect r = cellRect(d, h);
            p.fillRect(r, levelColor(levels_[static_cast<std::size_t>(d)][static_cast<std::size_t>(h)]));
            p.setPen(QColor(128, 128, 128));
            p.drawRect(r);
        }
    }
    if (pointed_.x() >= 0) {
        // The pointed cell's border is two pixels wide.
        const QRect r = cellRect(pointed_.x(), pointed_.y());
        p.setPen(QPen(QColor(0, 0, 160), 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
}

// The same cell again means no repaint and no signal. A new cell repaints the whole widget,
// because the old cell's thick border has to go too.
void ScheduleGrid::point(const QPoint& cell) {
    if (cell == pointed_) return;
    pointed_ = cell;
    update();
    if (cell.x() < 0) {
        emit pointedText(QLatin1String(restingText()));
        return;
    }
    emit pointedText(cellText(cell.x(), cell.y(), levels_[static_cast<std::size_t>(cell.x())][static_cast<std::size_t>(cell.y())]));
}

void ScheduleGrid::setLevel(const QPoint& cell, int level) {
    levels_[static_cast<std::size_t>(cell.x())][static_cast<std::size_t>(cell.y())] = static_cast<std::uint8_t>(level);
    update(cellRect(cell.x(), cell.y()));
    emit pointedText(cellText(cell.x(), cell.y(), level));
}

// Level 0 stepped by -1 gives 10, level 10 stepped by +1 gives 0, and 4 stepped by +1 gives 5.
int ScheduleGrid::stepped(const QPoint& cell, int step) const {
    const int now = levels_[static_cast<std::size_t>(cell.x())][static_cast<std::size_t>(cell.y())];
    if (step < 0) return now == 0 ? 10 : now - 1;
    return now >= 10 ? 0 : now + 1;
}

void ScheduleGrid::mousePressEvent(QMouseEvent* e) {
    const QPoint cell = cellAt(e->position().toPoint());
    if (cell.x() < 0) return;
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    const int level = stepped(cell, e->button() == Qt::LeftButton ? -1 : 1);
    // point runs first, so the last text announced carries the new level rather than the old one.
    point(cell);
    setLevel(cell, level);
    dragLevel_ = level;
}

void ScheduleGrid::mouseMoveEvent(QMouseEvent* e) {
    const QPoint cell = cellAt(e->position().toPoint());
    point(cell);
    // dragLevel_ is set only by a press on a cell and is reset to -1 on release and on leave.
    if (dragLevel_ >= 0 && cell.x() >= 0 && (e->buttons() & (Qt::LeftButton | Qt::RightButton)))
        setLevel(cell, dragLevel_);
}

void ScheduleGrid::mouseReleaseEvent(QMouseEvent*) { dragLevel_ = -1; }

void ScheduleGrid::keyPressEvent(QKeyEvent* e) {
    // pointed_ holds (day, hour), so Up and Down change the day and Left and Right change the
    // hour. With no pointed cell, keys start from (0, 0), so Right points at Monday 01.
    QPoint cell = pointed_.x() < 0 ? QPoint(0, 0) : pointed_;
    switch (e->key()) {
        case Qt::Key_Up: cell.rx() = std::max(0, cell.x() - 1); break;
        case Qt::Key_Down: cell.rx() = std::min(6, cell.x() + 1); break;
        case Qt::Key_Left: cell.ry() = std::max(0, cell.y() - 1); break;
        case Qt::Key_Right: cell.ry() = std::min(23, cell.y() + 1); break;
        case Qt::Key_Minus:
        case Qt::Key_Plus:
            point(cell);
            setLevel(cell, stepped(cell, e->key() == Qt::Key_Minus ? -1 : 1));
            return;
        default: QWidget::keyPressEvent(e); return;
    }
    point(cell);
}

void ScheduleGrid::leaveEvent(QEvent*) {
    // Any drag ends here, so coming back with the button still held changes nothing until a new
    // press.
    dragLevel_ = -1;
    point({-1, -1});
}

}  // namespace vexlo
