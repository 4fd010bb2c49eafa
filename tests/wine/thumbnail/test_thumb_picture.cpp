// The lens's picture on the composition path: the frame alone, its content's transparent pixels
// lifted, and what the screen shows through it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/compose.hpp"
#include "core/geometry.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "tests/wine/thumbnail/thumb_support.hpp"

namespace vz::magnifier {
namespace {

// ---- the picture

TEST_F(Thumb, ThePushedPictureIsTheFrameWithTheContentsTransparentPixelsLiftedToOne) {
    Backdrop pattern(100, 100, 800, 600);
    RecordPixels = true;
    A->Width = 300;
    A->Height = 260;
    TacMagnForm& lens = Open(200, 200);
    A->SetScaling(4); // a zoom change repaints
    ASSERT_FALSE(Pushes.empty());
    const Push& p = Pushes.back();
    ASSERT_EQ(p.width, 300);
    ASSERT_EQ(p.height, 260);

    // What the core composes from the frame alone.
    std::vector<std::uint8_t> expected(p.pixels.size()), scratch(p.pixels.size());
    const core::PixelView32 want{expected.data(), 300, 260, 300 * 4};
    const core::PixelView32 layer{scratch.data(), 300, 260, 300 * 4};
    const core::Rect content{24, 21, 300 - 26, 260 - 29};
    core::ComposeLens(lens.FrameImage.view(), want, layer, nullptr, content);
    EXPECT_TRUE(p.pixels == expected) << "the pushed picture is not the frame with the lift";

    // Inside the content no pixel is fully transparent and some were lifted; outside, the
    // frame's transparent border stays as it is.
    int lifted = 0, transparentInside = 0, transparentOutside = 0;
    for (int y = 0; y < 260; ++y)
        for (int x = 0; x < 300; ++x) {
            const std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * 300 + x) * 4];
            const bool inside = content.contains(x, y);
            if (inside && px[3] == 0) ++transparentInside;
            if (inside && px[3] == 1 && px[0] == 0 && px[1] == 0 && px[2] == 0) ++lifted;
            if (!inside && px[3] == 0) ++transparentOutside;
        }
    EXPECT_EQ(transparentInside, 0);
    EXPECT_GT(lifted, 0);
    EXPECT_GT(transparentOutside, 0);
}

TEST_F(Thumb, ScreenshotOfTheLensOverAChart) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const int pw = std::min(cx, 1280) & ~3, ph = std::min(cy, 1024);
    Backdrop chart(0, 0, pw, ph, test::ChartPattern(pw, ph));
    A->SetScaling(4);
    A->Width = 320;
    A->Height = 280;
    Open(400, 300);
    PumpFor(300);
    const std::string path = test::SaveScreenshot("thumb_lens.png");
    std::printf("screenshot: %s\n", path.c_str());

    // Near the content's middle the glass is almost clear: the screen shows the chart's pixel
    // from under the middle, enlarged. Content 270 x 230 at (424, 321); source 67 x 57 from
    // (424 + 101, 321 + 86).
    const RECT src = Last("DwmUpdateThumbnailProperties").properties.rcSource;
    EXPECT_TRUE(SameRect(src, RECT{525, 407, 592, 464})) << Text(src);
    const int dx = 424 + 135 - 10, dy = 321 + 115 - 40; // a point of the clear glass
    const std::vector<std::uint8_t> seen = test::ReadScreen(dx, dy, 1, 1).bgr;
    const int sx = 525 + (135 - 10) * 67 / 270, sy = 407 + (115 - 40) * 57 / 230;
    const std::vector<std::uint8_t> pattern = test::ChartPattern(pw, ph);
    const std::uint8_t* want = &pattern[(static_cast<std::size_t>(sy) * pw + sx) * 3];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], want[c], 24) << "channel " << c << " at (" << dx << ", " << dy << ")";
}

} // namespace
} // namespace vz::magnifier
