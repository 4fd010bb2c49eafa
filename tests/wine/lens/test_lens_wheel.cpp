// The mouse wheel over the lens: one zoom step a notch within 2 to 16, the menu's tick, two
// magnifiers, the same picture as the menu's, a turn during a drag or with the menu open, and a
// screenshot.
#include <cstdio>
#include <functional>

#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- the wheel

// The zoom items' ticks in the menu as a person sees it: a right-click at (x, y) opens the real
// menu, its items are read from the menu window, and Escape closes it again.
std::vector<bool> TicksShown(int x, int y) {
    std::vector<bool> ticks;
    InputThread script([&] {
        RightClick(x, y);
        const desktop::OpenMenu open = desktop::WaitForMenu(2000);
        if (!open.window) return;
        for (UINT i = 0; i < 4; ++i) ticks.push_back(GetMenuState(open.menu, i, MF_BYPOSITION) & MF_CHECKED);
        test::KeyPress(VK_ESCAPE);
    });
    script.Join();
    PumpFor(30);
    return ticks;
}

// The zooms of the pushes so far, in order.
std::vector<int> PushedZooms() {
    std::vector<int> zooms;
    for (const Push& p : Pushes) zooms.push_back(p.scale);
    return zooms;
}

TEST_F(Lens, WheelNotchesZoomOneStepEachThroughScalingWithinTwoToSixteen) {
    struct Case {
        const char* what;
        int from;
        std::initializer_list<int> turns;
        std::vector<int> pushed; // the zoom of each push the turns make, in order
    };
    const Case cases[] = {
        {"one notch away zooms in", 4, {120}, {5}},
        {"one notch towards zooms out", 4, {-120}, {3}},
        {"three notches, one turn each", 4, {120, 120, 120}, {5, 6, 7}},
        {"three notches in one turn", 4, {360}, {7}},
        {"clamped at 16", 15, {240, 120}, {16}},
        {"clamped at 2", 3, {-120, -360}, {2}},
        {"three turns of 40 make one notch", 4, {40, 40, 40}, {5}},
        {"a part notch, then a notch the other way", 4, {60, -120}, {3}},
        {"a part notch, then parts the other way", 4, {60, -60, -60}, {3}},
    };
    for (const Case& c : cases) {
        A->SetScaling(c.from);
        TacMagnForm& lens = Open(300, 300);
        const HWND h = LensWindow();
        lens.Timer1->SetEnabled(false); // from here on only the zoom pushes
        test::Focus(h);
        PumpFor(40);
        Pushes.clear();
        TurnWheel(425, 425, c.turns);
        EXPECT_EQ(PushedZooms(), c.pushed) << c.what;
        EXPECT_EQ(lens.Scale, c.pushed.back()) << c.what;
        EXPECT_EQ(A->Scaling(), c.pushed.back()) << c.what;
        A->Hide();
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); })) << c.what;
    }
}

TEST_F(Lens, TheTickFollowsAWheelZoomToAnItemAndLeavesNoneOtherwise) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    test::Focus(LensWindow());
    PumpFor(40);
    TurnWheel(425, 425, {480});
    EXPECT_EQ(lens.Scale, 8);
    auto ticks = [&] {
        return std::vector<bool>{lens.N1x1->Checked(), lens.N2x1->Checked(), lens.N8x1->Checked(),
                                 lens.N16x1->Checked()};
    };
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(TicksShown(500, 500), (std::vector<bool>{false, false, true, false})) << "the menu on the screen";

    test::Focus(LensWindow());
    TurnWheel(425, 425, {-120, -240});
    EXPECT_EQ(lens.Scale, 5);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(TicksShown(500, 500), (std::vector<bool>{false, false, false, false})) << "the menu on the screen";
    ASSERT_NE(MagnForm, nullptr) << "Escape closed the menu, not the lens";
}

TEST_F(Lens, TwoMagnifiersTheWheelStepsFromTheZoomTheLensShows) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    B = forms::MakeOwned<TsMagnifier>(nullptr);
    B->SetScaling(8); // the lens shows 8, A still holds 4
    test::Focus(LensWindow());
    PumpFor(40);
    TurnWheel(425, 425, {120});
    EXPECT_EQ(lens.Scale, 9);
    EXPECT_EQ(A->Scaling(), 9) << "the zoom is written to the magnifier that opened the lens";
    EXPECT_EQ(B->Scaling(), 8);
}

TEST_F(Lens, AWheelZoomPushesThePictureTheMenuGivesForTheSameZoom) {
    test::PatternWindow pattern(0, 0, 400, 400, test::TestPattern(400, 400));
    A->SetScaling(4);
    TacMagnForm& lens = Open(600, 500);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    RecordPixels = true;
    const core::Rect content = core::ContentRectOnScreen(core::Size{250, 250}, {50, 50});

    // The lens comes to (50, 50) from elsewhere, so that the screen under it shows the pattern and
    // the lens's picture of it, the same both times; then it zooms to 8.
    auto zoomFromTheSameScreen = [&](const std::function<void()>& zoom, std::vector<std::uint8_t>& screen) {
        A->SetScaling(4);
        test::Focus(h);
        SetWindowPos(h, nullptr, 600, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(h, nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpFor(300);
        screen = test::ReadScreen(content.left, content.top, content.width(), content.height()).bgr;
        Pushes.clear();
        zoom();
        EXPECT_EQ(PushedZooms(), std::vector<int>{8}) << "one push, at the new zoom";
        return Pushes.empty() ? Push{} : Pushes.back();
    };
    std::vector<std::uint8_t> screenBeforeWheel, screenBeforeMenu;
    const Push wheel = zoomFromTheSameScreen([&] { TurnWheel(174, 171, {480}); }, screenBeforeWheel);
    const Push menu = zoomFromTheSameScreen(
        [&] {
            InputThread script([] {
                RightClick(260, 260); // the menu opens away from the area the lens enlarges
                ChooseMenuItem(2);    // "8x"
            });
            script.Join();
            PumpFor(30);
        },
        screenBeforeMenu);
    ASSERT_EQ(screenBeforeWheel, screenBeforeMenu) << "the screen under the lens differed before the zooms";
    ASSERT_EQ(wheel.width, 250);
    ASSERT_EQ(menu.width, 250);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < wheel.pixels.size(); ++i) differing += wheel.pixels[i] != menu.pixels[i];
    EXPECT_EQ(differing, 0u) << "bytes of the wheel's picture that differ from the menu's";
    EXPECT_TRUE(lens.N8x1->Checked());
}

TEST_F(Lens, AWheelTurnDuringADragZoomsAndTheDragGoesOn) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    test::Focus(h);
    PumpFor(40);
    InputThread script([] {
        MouseMoveTo(425, 425);
        MouseDown(425, 425);
        MouseMoveTo(450, 440);
        MouseMoveTo(475, 450);
        test::MouseWheel(475, 450, 240);
        MouseMoveTo(500, 460);
        MouseMoveTo(525, 475);
        MouseUp(525, 475);
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(lens.Scale, 6);
    EXPECT_EQ(A->Scaling(), 6);
    EXPECT_EQ(WindowRect(h).left, 400);
    EXPECT_EQ(WindowRect(h).top, 350);
    EXPECT_GE(PushesFor(6), 2u) << "the moves after the turn show the new zoom";
    EXPECT_FALSE(lens.N2x1->Checked());
}

TEST_F(Lens, AWheelTurnWhileTheMenuIsOpenLeavesTheMenuItsChoice) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    test::Focus(LensWindow());
    PumpFor(40);
    InputThread script([] {
        RightClick(425, 425);
        desktop::WaitForMenu(2000);
        test::MouseWheel(425, 425, 120);
        test::MouseWheel(360, 360, 120);
        ChooseMenuItem(2); // "8x"
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(PushesFor(5) + PushesFor(6), 0u) << "the menu has the input: the wheel zoomed behind it";
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 8);
    EXPECT_TRUE(lens.N8x1->Checked());
    // The wheel works as before once the menu is gone.
    test::Focus(LensWindow());
    TurnWheel(425, 425, {120});
    EXPECT_EQ(lens.Scale, 9);
    EXPECT_FALSE(lens.N8x1->Checked());
}

TEST_F(Lens, ScreenshotOfTheLensAfterAWheelZoom) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const int pw = std::min(cx, 1280) & ~3, ph = std::min(cy, 1024);
    // A page, not another always-on-top window: a window manager may stack a lens that opens after
    // one below it, and the wheel goes to the window under the pointer.
    test::PatternWindow pattern(0, 0, pw, ph, test::ChartPattern(pw, ph), test::PatternWindow::Kind::Page);
    A->SetScaling(4);
    TacMagnForm& lens = Open(700, 500);
    lens.Timer1->SetEnabled(false); // a still lens under Wine would capture itself
    test::Focus(LensWindow());
    PumpFor(40);
    TurnWheel(850, 650, {480});
    // On a loaded desktop the wheel's messages may come in a little after the input has ended.
    EXPECT_TRUE(PumpUntil([&] { return lens.Scale == 8; }, 2000)) << "the lens shows zoom " << lens.Scale;
    // The picture a person sees: pushed for the new place before the lens goes there.
    // Over a crossing of the chart's grid lines, which the lens shows eight times as thick.
    SetWindowPos(LensWindow(), nullptr, 190, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(300);
    const std::string path = test::SaveScreenshot("lens_wheel.png");
    std::printf("screenshot: %s\n", path.c_str());
    ASSERT_EQ(Pushes.back().scale, 8);
}

} // namespace
} // namespace vz::magnifier
