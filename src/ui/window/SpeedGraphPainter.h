#pragma once
// Draws the two-minute speed graph: 120 x 19 logical pixels, the last 120
// values as a filled polygon over a pale green ground, the one-minute line
// and the dashed limit line. Drawn in logical pixels on whole-pixel
// rectangles, so it stays sharp at any device pixel ratio.
#include <QImage>
#include <array>

class QPainter;

namespace vexlo {

inline constexpr int kGraphWidth = 120;
inline constexpr int kGraphHeight = 19;

// rows: the 120 value rows (0 top .. 18 bottom); limitRow: the dashed line's row.
void paintSpeedGraph(QPainter& p, const std::array<int, kGraphWidth>& rows, int limitRow);
// The graph as an image at a device pixel ratio.
QImage speedGraphImage(const std::array<int, kGraphWidth>& rows, int limitRow, qreal dpr);

}  // namespace vexlo
