/*
 * Checks the icon lookups offscreen against a test application: each IconId must render both
 * through vexloIcon and, except Program, from its own bundled resource with no icon theme present.
 * A further test pins which connection-panel image list indices have pictures. Others check that
 * the tray shows eighteen distinct speed pictures, clamping indices past the end. The last checks
 * that speed menu items and speed levels map to each other in both directions.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "support_ui.h"
#include "ui/shared/Icons.h"
#include "ui/window/TrayIcon.h"

using namespace vexlo;

TEST(Icons, EveryPictureHasItsOwnFallback) {
    test::uiApp();
    // IconId::Count ends the enumeration, so the loop visits every real id once; the index is
    // streamed into each failure message.
    for (int i = 0; i < static_cast<int>(IconId::Count); ++i) {
        const auto id = static_cast<IconId>(i);
        if (id != IconId::Program) {
            // Our SVG must render even where no icon theme has the name.
            EXPECT_FALSE(QIcon(iconResource(id)).pixmap(24, 24).isNull()) << i;
        }
        EXPECT_FALSE(vexloIcon(id).pixmap(24, 24).isNull()) << i;
    }
    // The program icon is drawn sharp at large sizes too.
    EXPECT_GE(vexloIcon(IconId::Program).pixmap(256, 256).width(), 128);
}

TEST(Icons, ImageListIndicesOfTheConnectionPanel) {
    test::uiApp();
    // Only indices 5 and 6 are expected to carry pictures, index 4 is empty, and the two pictures
    // must differ at 16 pixels.
    EXPECT_FALSE(imageListIcon(5).isNull());
    EXPECT_FALSE(imageListIcon(6).isNull());
    EXPECT_TRUE(imageListIcon(4).isNull());
    EXPECT_NE(imageListIcon(5).pixmap(16).toImage(), imageListIcon(6).pixmap(16).toImage());
}

TEST(TrayIcons, EighteenDistinctPictures) {
    test::uiApp();
    std::vector<QImage> seen;
    for (int i = 0; i < 18; ++i) {
        const QImage img = traySpeedIcon(i).pixmap(22, 22).toImage();
        ASSERT_FALSE(img.isNull()) << i;
        // Each picture is compared against all earlier ones, so any two equal pictures among the
        // eighteen fail.
        for (const QImage& other : seen) EXPECT_NE(img, other) << i;
        seen.push_back(img);
    }
    // Indices outside 0..17 show the nearest picture.
    EXPECT_EQ(traySpeedIcon(40).pixmap(22, 22).toImage(), seen[17]);
}

TEST(TrayIcons, SpeedMenuItemsAndLevels) {
    // Item 0 maps to level 0 and item k above 0 maps to level 10 minus k, e.g. item 3 to level 7;
    // checking both directions proves the two functions are inverses.
    const int levels[] = {0, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int item = 0; item < 10; ++item) {
        EXPECT_EQ(levelOfSpeedItem(item), levels[item]);
        EXPECT_EQ(speedItemOfLevel(levels[item]), item);
    }
}
