// Resizing the lens by its border through the system's size loop, in each sizing mode.
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- sizing

// Drags the bottom edge of the lens at (x, y) with size w x h down by dy.
void DragBottomEdge(int x, int y, int w, int h, int dy) {
    const POINT from{x + w / 2, y + h - 25 - 4}; // inside the bottom band of the hit test
    Drag(from, {from.x, from.y + dy}, 5);
}

TEST_F(Lens, FixedAspectRatioResizesKeepTheContentRatio) {
    A->SizingMode = TacSizingMode::asmFixedAspectRatio;
    A->Width = 450;
    A->Height = 250;
    Open(100, 100);
    const HWND h = LensWindow();
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(100 + 225, 100 + 221)), HTBOTTOM);
    InputThread script([] { DragBottomEdge(100, 100, 450, 250, 50); });
    script.Join();
    PumpFor(60);
    const RECT r = WindowRect(h);
    const int w = r.right - r.left, hh = r.bottom - r.top;
    EXPECT_GT(hh, 250) << "the bottom edge did not move";
    EXPECT_NEAR(static_cast<double>(w - 50) / (hh - 50), 2.0, 0.05) << w << " x " << hh;
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
}

TEST_F(Lens, WithoutSizingTheBorderIsClientAreaAndADragThereMovesTheLens) {
    A->SizingMode = TacSizingMode::asmNone;
    Open(100, 100);
    const HWND h = LensWindow();
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(100 + 125, 100 + 221)), HTCLIENT);
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(100 + 19, 100 + 100)), HTTRANSPARENT);
    InputThread script([] { DragBottomEdge(100, 100, 250, 250, 50); });
    script.Join();
    PumpFor(60);
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 250);
    EXPECT_EQ(r.top, 150);
}

TEST_F(Lens, FreeSizingResizesFreelyAndTheNextPushForcesTheSizeIntoRange) {
    Open(100, 100);
    const HWND h = LensWindow();
    InputThread script([] { DragBottomEdge(100, 100, 250, 250, 37); });
    script.Join();
    PumpFor(60);
    RECT r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 287);

    SetWindowPos(h, nullptr, 0, 0, 100, 900, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(100); // the timer's next push
    r = WindowRect(h);
    EXPECT_EQ(r.right - r.left, 150);
    EXPECT_EQ(r.bottom - r.top, 800);
    ASSERT_NE(MagnForm->CaptureBitmap(), nullptr);
    EXPECT_EQ(MagnForm->CaptureBitmap()->width(), 50) << "the area of a 100 x 750 content at zoom 2";
    EXPECT_EQ(MagnForm->CaptureBitmap()->height(), 375);
}

} // namespace
} // namespace vz::magnifier
