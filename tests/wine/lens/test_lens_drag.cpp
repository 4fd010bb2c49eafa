// Dragging the lens with real input through the system's move loop: where it goes, the events
// it reports, the clamp that keeps the content on the desktop, programmatic moves, and what a
// handler may do inside the loop (hide, destroy, Escape, zoom).
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- dragging

TEST_F(Lens, ARealDragMovesTheLensAndReportsItsEndOnceAtTheNextMove) {
    struct Up {
        forms::TObject* sender;
        forms::TMouseButton button;
        int x, y;
    };
    std::vector<Up> ups;
    int downs = 0;
    A->OnMouseUp = [&](forms::TObject* s, forms::TMouseButton b, forms::TShiftState, int x, int y) {
        ups.push_back({s, b, x, y});
    };
    A->OnMouseDown = [&](forms::TObject* s, forms::TMouseButton b, forms::TShiftState, int, int) {
        EXPECT_EQ(s, A.get());
        EXPECT_EQ(b, forms::mbLeft);
        ++downs;
    };
    Open(300, 300);
    const HWND h = LensWindow();
    bool pendingAfterRelease = false;
    InputThread script([&] {
        Drag({425, 425}, {525, 475});
        pendingAfterRelease = DragPending;
        MouseMoveTo(530, 480); // the first move after the release
        MouseMoveTo(532, 482);
        MouseMoveTo(534, 484);
    });
    script.Join();
    PumpFor(60);
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 350);
    EXPECT_EQ(downs, 1);
    // Where a window manager moved the lens, the pointer's return to it comes at once after the
    // release, at the release point: the next move, which reports the end.
    if (!desktop::InputThroughX()) {
        EXPECT_TRUE(pendingAfterRelease) << "the release itself must not end the drag's report";
    }
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].sender, A.get());
    EXPECT_EQ(ups[0].button, forms::mbLeft);
    const bool atRelease = desktop::InputThroughX() && ups[0].x == 125 && ups[0].y == 125;
    if (!atRelease) {
        EXPECT_EQ(ups[0].x, 130);
        EXPECT_EQ(ups[0].y, 130);
    }
    EXPECT_FALSE(DragPending);
}

TEST_F(Lens, ADoubleClickReachesTheMagnifiersEventWithTheMagnifierAsSender) {
    std::vector<forms::TObject*> senders;
    A->OnDblClick = [&](forms::TObject* s) { senders.push_back(s); };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] {
        MouseMoveTo(425, 425);
        for (int i = 0; i < 2; ++i) {
            MouseDown(425, 425);
            MouseUp(425, 425);
        }
        MouseMoveTo(426, 426);
    });
    script.Join();
    PumpFor(40);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], A.get());
    EXPECT_EQ(WindowRect(h).left, 300) << "a click without a move leaves the lens where it is";
}

TEST_F(Lens, TheContentCentreCannotBeDraggedOffTheDesktop) {
    Open(300, 300);
    const HWND h = LensWindow();
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Grabbed near the content's bottom-right and dragged to the top-left corner of the screen.
    InputThread left([] { Drag({300 + 200, 300 + 200}, {0, 0}, 8); });
    left.Join();
    PumpFor(40);
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, -100 - 24);
    EXPECT_EQ(r.top, -100 - 21);
    // Grabbed near the content's top-left and dragged to the bottom-right corner.
    SetWindowPos(h, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InputThread right([&] { Drag({300 + 30, 300 + 30}, {cx - 1, cy - 1}, 10); });
    right.Join();
    PumpFor(40);
    r = WindowRect(h);
    EXPECT_EQ(r.left, cx - 100 - 24);
    EXPECT_EQ(r.top, cy - 100 - 29);
}

TEST_F(Lens, OnPosChangingTakesThePlaceOfTheClampOnlyWhenTheChangeCarriesASize) {
    std::vector<POINT> asked;
    A->OnPosChanging = [&](std::int32_t& x, std::int32_t& y) {
        asked.push_back({x, y});
        x += 1; // the event decides where the lens goes
    };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread drag([] { Drag({500, 500}, {20, 20}, 6); });
    drag.Join();
    PumpFor(40);
    ASSERT_FALSE(asked.empty()) << "the move loop's changes carry the size and go to the event";
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 20 - 200 + 1) << "not clamped";
    EXPECT_EQ(r.top, 20 - 200);

    asked.clear();
    SetWindowPos(h, nullptr, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(asked.empty()) << "a change with cx and cy of 0 is clamped, not given to the event";
    r = WindowRect(h);
    EXPECT_EQ(r.left, -124);
    EXPECT_EQ(r.top, -121);

    SetWindowPos(h, nullptr, -2000, -2000, 250, 250, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, -2000);
    EXPECT_EQ(WindowRect(h).left, -1999);
}

TEST_F(Lens, AMoveToTheOriginRefreshesForTheCurrentPositionAndStillMoves) {
    // A red area where a lens at (0, 0) would capture; the lens's own place captures something else.
    std::vector<std::uint8_t> red(300 * 300 * 3);
    for (std::size_t i = 0; i < red.size(); i += 3) red[i + 2] = 255;
    test::PatternWindow redArea(0, 0, 300, 300, red);
    TacMagnForm& lens = Open(700, 500);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    PumpFor(40);
    RecordPixels = true;
    auto centreIsRed = [] {
        const Push& p = Pushes.back();
        const std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(121) * p.width + 124) * 4];
        return px[2] == 255 && px[1] == 0 && px[0] == 0;
    };

    Pushes.clear();
    SetWindowPos(h, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_TRUE(centreIsRed()) << "a move elsewhere shows the place the lens goes to";

    // Back home with the push refused: the picture for the current place is not on the screen,
    // so the next refresh there draws it.
    RefusePushes = true;
    SetWindowPos(h, nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RefusePushes = false;
    Pushes.clear();
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_FALSE(centreIsRed()) << "a move to (0, 0) shows the current place";
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST_F(Lens, MovesBeforeThePushOrAfterTheCloseRequestGoThroughUnclampedWithoutARefresh) {
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    PumpFor(40);
    Pushes.clear();
    LensShown = false; // as between showing and the first push
    SetWindowPos(h, nullptr, -1000, -900, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRect(h).left, -1000);
    EXPECT_EQ(WindowRect(h).top, -900);
    EXPECT_TRUE(Pushes.empty());

    LensShown = true;
    A->Hide(); // closing: LensClosing set until the window is gone
    SetWindowPos(h, nullptr, -1500, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRect(h).left, -1500);
    EXPECT_TRUE(Pushes.empty());
}

// ---- re-entrancy: the move loop runs inside the lens's mouse-down handler

TEST_F(Lens, HideDuringADragClosesTheLensWhenTheLoopLetsGo) {
    int changes = 0;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) A->Hide();
    };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] { Drag({425, 425}, {525, 525}, 6); });
    script.Join();
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    EXPECT_TRUE(LensClosing);
    EXPECT_FALSE(LensShown);
}

TEST_F(Lens, DestroyingTheMagnifierDuringADragTakesTheLensDownAtOnce) {
    int changes = 0;
    HWND h = nullptr;
    bool goneAtOnce = false;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) {
            A.reset();
            goneAtOnce = !IsWindow(h) && MagnForm == nullptr;
        }
    };
    Open(300, 300);
    h = LensWindow();
    InputThread script([] { Drag({425, 425}, {525, 525}, 6); });
    script.Join();
    PumpFor(50);
    EXPECT_TRUE(goneAtOnce);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(MagnForm, nullptr);
}

TEST_F(Lens, EscapeDuringADragIsTheMoveLoopsAndTheNextEscapeCloses) {
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] {
        MouseMoveTo(425, 425);
        MouseDown(425, 425);
        MouseMoveTo(450, 450);
        MouseMoveTo(475, 475);
        test::KeyPress(VK_ESCAPE); // the system's move loop takes it: the move is cancelled
        MouseUp(475, 475);
    });
    script.Join();
    PumpFor(60);
    // Cancelled: the lens is back where the drag began and still open; the drag's end is
    // still to be reported.
    ASSERT_NE(MagnForm, nullptr);
    EXPECT_TRUE(LensShown);
    EXPECT_TRUE(DragPending);
    EXPECT_EQ(WindowRect(h).left, 300);
    EXPECT_EQ(WindowRect(h).top, 300);
    test::Focus(h);
    InputThread again([] { test::KeyPress(VK_ESCAPE); });
    again.Join();
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
}

TEST_F(Lens, AZoomChangeDuringADragZoomsAndTheDragGoesOn) {
    int changes = 0;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) A->SetScaling(8);
    };
    TacMagnForm& lens = Open(300, 300);
    InputThread script([] { Drag({425, 425}, {525, 475}, 6); });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 8);
    EXPECT_GE(PushesFor(8), 2u);
    EXPECT_EQ(WindowRect(LensWindow()).left, 400);
    EXPECT_EQ(WindowRect(LensWindow()).top, 350);
}

} // namespace
} // namespace vz::magnifier
