// The player page: its background band and a page that touches leave alone.

#include "TouchTestSupport.h"

#include "touchui/VelmoraUIPlayerView.h"

#include <gtest/gtest.h>

using namespace touchtest;

namespace {

// At scale 1 the band is 1200 rows high with both end rows inside it. Rows outside must still show
// the marker colour of the untouched canvas, at the left, middle and right of the page.
TEST(PlayerView, BandCoversRows66To1265)
{
    VelmoraUIPlayerView page(palette());
    const QImage image = paint(page, geometryAt(1.0f));
    for (int y = 0; y < image.height(); ++y) {
        const QColor expected = y >= 66 && y <= 1265 ? palette().background : marker();
        for (int x : {0, 375, 749})
            ASSERT_EQ(pixel(image, x, y), expected) << x << ", " << y;
    }
    EXPECT_TRUE(saveScreenshot(image, "touch_player"));
}

TEST(PlayerView, TouchesChangeNothing)
{
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        VelmoraUIPlayerView page(palette());
        const QImage before = paint(page, geometryAt(scale));
        // The first paint is done by now, so the log checked at the end holds just what the
        // touches and the two received records caused.
        clearLog();
        for (int phase : {0, 1, 2})
            page.Edit(touch(375 * scale, 667 * scale, phase), {});
        // This local hides the helper function of the same name.
        VelmoraParameterInfo info;
        info.name = "Vol";
        page.Receive(VelmoraParameter(info, 1.0f));
        page.ReceiveNodeChange(VelmoraSensorNode());
        EXPECT_EQ(paint(page, geometryAt(scale)), before);
        EXPECT_TRUE(log().isEmpty());
    }
}

} // namespace
