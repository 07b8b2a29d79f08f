/*
 * Paints the speed graph into any painter, using logical coordinates only. speedGraphImage sizes
 * an image to the device pixel ratio and reuses paintSpeedGraph, so the widget and the image look
 * the same.
 */
#include "ui/window/SpeedGraphPainter.h"

#include <QPainter>
#include <QPolygonF>
#include <cmath>

namespace vexlo {

void paintSpeedGraph(QPainter& p, const std::array<int, kGraphWidth>& rows, int limitRow) {
    // save and restore keep the caller's pen, brush, hints and transform, which the widget needs
    // because it translates first.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, kGraphWidth, kGraphHeight), QColor(187, 238, 187));
    p.fillRect(QRect(59, 0, 1, kGraphHeight), QColor(130, 204, 130));
    // Dashes are 2 px long every 4 px; the last one starts at 116 and covers 116..117 inside the
    // 120 px width.
    for (int x = 0; x <= 116; x += 4) p.fillRect(QRect(x, limitRow, 2, 1), QColor(0, 160, 160));

    // Pixel centres, closed along the bottom row.
    QPolygonF poly;
    poly << QPointF(0.5, kGraphHeight - 0.5);
    // Values are rows: 0 draws at the top and 18 along the bottom row, so a larger row means a
    // slower speed.
    for (int x = 0; x < kGraphWidth; ++x) poly << QPointF(x + 0.5, rows[static_cast<std::size_t>(x)] + 0.5);
    poly << QPointF(kGraphWidth - 0.5, kGraphHeight - 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(137, 215, 137, 160));
    p.drawPolygon(poly);
    QPen outline(QColor(0, 127, 0, 150));
    outline.setWidthF(1.0);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    // mid(1, kGraphWidth) drops the two bottom corner points, so the outline traces only the value
    // curve and not the closing edge.
    p.drawPolyline(poly.mid(1, kGraphWidth));
    p.restore();
}

QImage speedGraphImage(const std::array<int, kGraphWidth>& rows, int limitRow, qreal dpr) {
    // Sizes are rounded to device pixels: at dpr 1.5 the image is 180 x 29, since 19 x 1.5 = 28.5
    // rounds to 29.
    QImage img(static_cast<int>(std::lround(kGraphWidth * dpr)), static_cast<int>(std::lround(kGraphHeight * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    paintSpeedGraph(p, rows, limitRow);
    return img;
}

}  // namespace vexlo
