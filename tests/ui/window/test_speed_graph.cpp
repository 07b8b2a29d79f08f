#include <gtest/gtest.h>

#include <QImage>

#include "engine/SpeedGraph.h"
#include "support_ui.h"
#include "ui/window/SpeedGraphPainter.h"

using namespace vexlo;

namespace {

QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

// Colour c at opacity a (of 255) over the ground.
QRgb over(QRgb ground, int r, int g, int b, int a) {
    auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a)) / 255; };
    return qRgb(mix(r, qRed(ground)), mix(g, qGreen(ground)), mix(b, qBlue(ground)));
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// A graph whose last 30 seconds ran at half of MaxSpeed, with a limit at 80 %.
struct Samples {
    std::array<int, kGraphWidth> rows;
    int limitRow;
    Samples() {
        SpeedGraph g;
        for (int s = 0; s < 30; ++s) g.tick(50.0, 100, true);
        rows = g.rows();
        limitRow = SpeedGraph::limitRow(80 * 1024, 100);
    }
};

}  // namespace

class SpeedGraphDrawing : public ::testing::TestWithParam<qreal> {};

TEST_P(SpeedGraphDrawing, ColoursAtTheirPlaces) {
    test::uiApp();
    const qreal dpr = GetParam();
    const Samples s;
    ASSERT_EQ(s.rows[119], 17 - 9);  // round(0.5 x 17) = 9 (8.5 rounds up)
    ASSERT_EQ(s.rows[0], 18);        // before the samples: disconnected
    ASSERT_EQ(s.limitRow, 17 - 14);  // round(0.8 x 17) = 14
    const QImage img = speedGraphImage(s.rows, s.limitRow, dpr).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.width(), qRound(120 * dpr));
    ASSERT_EQ(img.height(), qRound(19 * dpr));
    // Each logical pixel is checked at its centre.
    auto at = [&](int x, int y) { return img.pixel(int((x + 0.5) * dpr), int((y + 0.5) * dpr)); };
    const QRgb ground = rgb(187, 238, 187);
    EXPECT_TRUE(near(at(10, 5), ground));
    EXPECT_TRUE(near(at(59, 1), rgb(130, 204, 130)));  // the one-minute line
    EXPECT_TRUE(near(at(0, s.limitRow), rgb(0, 160, 160)));
    EXPECT_TRUE(near(at(1, s.limitRow), rgb(0, 160, 160)));
    EXPECT_TRUE(near(at(2, s.limitRow), ground));  // the gap of the dashes
    EXPECT_TRUE(near(at(4, s.limitRow), rgb(0, 160, 160)));
    // Inside the polygon, well below the curve: the fill over the ground.
    EXPECT_TRUE(near(at(110, 14), over(ground, 137, 215, 137, 160)));
    // Above the curve the ground stays.
    EXPECT_TRUE(near(at(110, 4), ground));
    // On the curve: the outline (over the ground or over the fill, by the fill rule's edge).
    const QRgb curve = at(110, 8);
    EXPECT_TRUE(near(curve, over(over(ground, 137, 215, 137, 160), 0, 127, 0, 150)) ||
                near(curve, over(ground, 0, 127, 0, 150)))
        << std::hex << curve;
}

INSTANTIATE_TEST_SUITE_P(PixelRatios, SpeedGraphDrawing, ::testing::Values(1.0, 2.0));

TEST(SpeedGraphDrawing, NoLimitLineSitsOnTheBottomRow) {
    test::uiApp();
    std::array<int, kGraphWidth> rows;
    rows.fill(18);
    const QImage img = speedGraphImage(rows, SpeedGraph::limitRow(0, 100), 1.0).convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(near(img.pixel(0, 10), rgb(187, 238, 187)));
    EXPECT_FALSE(near(img.pixel(0, 18), rgb(187, 238, 187)));
}
