/*
 * A fixed-size status bar widget that keeps the last graph values and repaints only when they
 * change, with a one-pixel frame around the 120 x 19 graph.
 */
#include "ui/window/SpeedGraphWidget.h"

#include <QPainter>

namespace vexlo {

SpeedGraphWidget::SpeedGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("speedgraph"));
    // Every row at the bottom gives an empty graph until the first setGraph.
    rows_.fill(kGraphHeight - 1);
    setFixedSize(sizeHint());
}

void SpeedGraphWidget::setGraph(const std::array<int, kGraphWidth>& rows, int limitRow) {
    // Equal values skip update(), so a steady per-second refresh causes no repaint.
    if (rows == rows_ && limitRow == limitRow_) return;
    rows_ = rows;
    limitRow_ = limitRow;
    update();
}

void SpeedGraphWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(120, 160, 120));
    // The frame takes the 1 px border of the 122 x 21 size; translating puts the graph inside it.
    p.translate(1, 1);
    paintSpeedGraph(p, rows_, limitRow_);
}

}  // namespace vexlo
