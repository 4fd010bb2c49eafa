// The picture the lens pushes: the core's composition of the pattern beneath under the frame,
// at the smallest and largest sizes and zooms, and a screenshot of what a person sees.
#include <cstdio>
#include <cstring>

#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- the picture

struct PictureCase {
    int size, zoom;
    POINT from, to; // where the lens is, and where it is moved so that it captures the pattern
};

class LensPicture : public Lens, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(LensPicture, ThePushedPictureIsTheCoresCompositionOfThePatternUnderTheFrame) {
    const PictureCase c = GetParam();
    test::PatternWindow pattern(0, 0, 400, 400, test::TestPattern(400, 400));
    A->Width = A->Height = static_cast<TMagnSize>(c.size);
    A->SetScaling(c.zoom);
    TacMagnForm& lens = Open(c.from.x, c.from.y);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    PumpFor(60);
    // The pattern is on the screen as painted.
    EXPECT_EQ(test::ReadScreen(0, 0, 400, 400).bgr, std::vector<std::uint8_t>(pattern.view().bits,
                                                                          pattern.view().bits + 400 * 400 * 3));

    RecordPixels = true;
    Pushes.clear();
    SetWindowPos(h, nullptr, c.to.x, c.to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Pushes.size(), 1u);
    const Push& got = Pushes[0];
    ASSERT_EQ(got.width, c.size);
    ASSERT_EQ(got.height, c.size);

    // The expected picture: the pattern's source area stretched as GDI stretches it, then the
    // core's composition with the frame.
    const core::Size size{c.size, c.size};
    const core::Rect source = core::CaptureSourceRect(size, c.zoom, {c.to.x, c.to.y});
    ASSERT_GE(source.left, 0);
    ASSERT_LE(source.right, 400);
    const core::Rect content = core::GetContentRect(size);
    forms::Dib24 patternBits(400, 400);
    for (int y = 0; y < 400; ++y)
        std::memcpy(patternBits.view().row(y), pattern.view().row(y), 400 * 3);
    forms::Dib24 capture(content.width(), content.height());
    StretchBlt(capture.dc(), 0, 0, content.width(), content.height(), patternBits.dc(), source.left, source.top,
               source.width(), source.height(), SRCCOPY);
    GdiFlush();
    core::Image frame = Frame();
    std::vector<std::uint8_t> want(static_cast<std::size_t>(c.size) * c.size * 4);
    std::vector<std::uint8_t> layer(want.size());
    const core::PixelView32 wantView{want.data(), c.size, c.size, static_cast<std::ptrdiff_t>(c.size) * 4};
    const core::PixelView32 layerView{layer.data(), c.size, c.size, static_cast<std::ptrdiff_t>(c.size) * 4};
    const core::PixelView24 captureView = capture.view();
    core::ComposeLens(frame.view(), wantView, layerView, &captureView, content);

    std::size_t differing = 0, first = want.size();
    for (std::size_t i = 0; i < want.size(); ++i)
        if (got.pixels[i] != want[i]) {
            ++differing;
            first = std::min(first, i & ~std::size_t{3});
        }
    EXPECT_EQ(differing, 0u) << "first at pixel (" << (first / 4) % c.size << ", " << (first / 4) / c.size << ")"
                             << " got " << int(got.pixels[first]) << "," << int(got.pixels[first + 1]) << ","
                             << int(got.pixels[first + 2]) << "," << int(got.pixels[first + 3]) << " want "
                             << int(want[first]) << "," << int(want[first + 1]) << "," << int(want[first + 2]) << ","
                             << int(want[first + 3]);
}

INSTANTIATE_TEST_SUITE_P(SizesAndZooms, LensPicture,
                         ::testing::Values(PictureCase{150, 2, {600, 600}, {50, 50}},
                                           PictureCase{150, 16, {600, 600}, {50, 50}},
                                           PictureCase{800, 2, {450, 150}, {-200, -200}},
                                           PictureCase{800, 16, {450, 150}, {-200, -200}}),
                         [](const auto& info) {
                             return "Lens" + std::to_string(info.param.size) + "Zoom" +
                                    std::to_string(info.param.zoom);
                         });

TEST_F(Lens, ScreenshotOfTheLensOverATestPattern) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const int pw = std::min(cx, 1280) & ~3, ph = std::min(cy, 1024);
    test::PatternWindow pattern(0, 0, pw, ph, test::ChartPattern(pw, ph));
    A->SetScaling(4);
    A->Width = 320;
    A->Height = 280;
    Open(700, 500);
    SetWindowPos(LensWindow(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(1200); // what a person sees once the lens has stood still for a while
    const std::string path = test::SaveScreenshot("lens.png");
    std::printf("screenshot: %s\n", path.c_str());
    const std::vector<std::uint8_t> rim = test::ReadScreen(200 + 150, 150 + 19, 1, 1).bgr; // the rim above the content
    EXPECT_GT(rim[0] + rim[1] + rim[2], 3 * 90) << "the frame's rim is not on the screen";
}

} // namespace
} // namespace vz::magnifier
