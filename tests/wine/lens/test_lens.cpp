// The magnifier component and the lens window under Wine, against the real window code and real
// input: the system's move and size loops, real menus, real keys. Every push to the window
// manager is watched through a wrapper around UpdateLayeredWindow.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/compose.hpp"
#include "core/error.hpp"
#include "core/geometry.hpp"
#include "core/png.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/capture.hpp"
#include "magnifier/layered_window.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/magnifier_fixture.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::magnifier {
namespace {

using desktop::InputThread;
using test::MouseDown;
using test::MouseMoveTo;
using test::MouseUp;
using test::PumpFor;
using test::Push;
using test::Pushes;
using test::PumpUntil;
using test::RecordPixels;
using test::RefusePushes;
using test::WindowRect;

// ---- fixture: one magnifier A (and B where two are needed), every push watched

class Lens : public test::MagnifierTest {
protected:
    explicit Lens(DWORD limit = 30000) : MagnifierTest(limit) {}

    std::size_t PushesFor(std::int16_t scale) const {
        return static_cast<std::size_t>(
            std::count_if(Pushes.begin(), Pushes.end(), [&](const Push& p) { return p.scale == scale; }));
    }
};

// ---- opening

TEST_F(Lens, PopupOnAFreshMagnifierOpensTheDefaultLens) {
    EXPECT_EQ(A->Scaling(), 2);
    EXPECT_EQ(A->Width, 250);
    EXPECT_EQ(A->Height, 250);
    EXPECT_EQ(A->SizingMode, TacSizingMode::asmFreeAspectRatio);
    TacMagnForm& lens = Open();
    const HWND h = LensWindow();
    const RECT r = WindowRect(h);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 250);
    EXPECT_EQ(r.left, (cx - 250) / 2);
    EXPECT_EQ(r.top, (cy - 250) / 2);
    EXPECT_EQ(lens.Scale, 2);
    EXPECT_EQ(lens.Magnifier, A.get());
    EXPECT_TRUE(lens.N1x1->Checked());
    for (forms::TMenuItem* other : {lens.N2x1, lens.N8x1, lens.N16x1}) EXPECT_FALSE(other->Checked());
    const LONG ex = GetWindowLongA(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(h));
    char text[16] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "Mgn");
    EXPECT_FALSE(LensClosing);
    ASSERT_NE(lens.CaptureBitmap(), nullptr) << "the capture path owns a capture bitmap";
    EXPECT_FALSE(lens.CaptureBitmap()->empty());
    EXPECT_EQ(lens.CaptureBitmap()->width(), 100) << "the 200-pixel content's area at zoom 2";
    EXPECT_EQ(lens.FrameImage.width(), 120);
    EXPECT_EQ(ThumbForm, nullptr);

    // The timer refreshes by itself, and every push keeps the window where it is, at its size.
    // A still lens pushes again only once a push was refused: then no picture is known to be on
    // the screen, and every tick draws.
    ASSERT_TRUE(lens.Timer1->Running());
    EXPECT_EQ(lens.Timer1->Interval(), 20u);
    RefusePushes = true;
    A->SetScaling(3);
    const std::size_t first = Pushes.size();
    PumpFor(250);
    RefusePushes = false;
    EXPECT_GE(Pushes.size(), first + 5) << "the 20 ms timer does not refresh";
    for (const Push& p : Pushes) {
        EXPECT_EQ(p.window, h);
        EXPECT_FALSE(p.movesWindow);
        EXPECT_EQ(p.size.cx, 250);
        EXPECT_EQ(p.size.cy, 250);
        EXPECT_EQ(p.source.x, 0);
        EXPECT_EQ(p.source.y, 0);
        EXPECT_EQ(p.key, 0x1FFFFFFFu);
        EXPECT_EQ(p.blend.BlendOp, AC_SRC_OVER);
        EXPECT_EQ(p.blend.BlendFlags, 0);
        EXPECT_EQ(p.blend.SourceConstantAlpha, 255);
        EXPECT_EQ(p.blend.AlphaFormat, AC_SRC_ALPHA);
        EXPECT_EQ(p.flags, static_cast<DWORD>(ULW_ALPHA));
    }
    EXPECT_EQ(WindowRect(h).left, r.left);
}

TEST_F(Lens, PopupPlacesTheLensAsAskedAndASecondPopupOnlyBringsItForward) {
    A->Width = 300;
    A->Height = 200;
    TacMagnForm& lens = Open(-1, 100);
    const HWND h = LensWindow();
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);

    B = forms::MakeOwned<TsMagnifier>(nullptr);
    B->Width = B->Height = 500;
    B->SetScaling(8);
    B->Popup(400, 400);
    EXPECT_EQ(MagnForm, &lens);
    EXPECT_EQ(lens.Magnifier, A.get());
    r = WindowRect(h);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(lens.Scale, 8) << "B's zoom reached the open lens through its setter, not through Popup";
    EXPECT_TRUE(lens.N1x1->Checked());
}

TEST_F(Lens, PopupWithoutUpdateLayeredWindowFailsAndLeavesNoWindow) {
    ReplaceUpdateLayeredWindow(nullptr);
    try {
        A->Popup(-1, -1);
        FAIL() << "Popup opened a lens it cannot show";
    } catch (const core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("UpdateLayeredWindow"), std::string::npos) << e.what();
    }
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_EQ(forms::CountLive(), before_);
    ReplaceUpdateLayeredWindow(&test::WatchPush);
    Open(); // and once it is there again, the lens opens
}

// ---- zoom

TEST_F(Lens, ScalingIsClampedAndOnlyAChangeRefreshesTheOpenLens) {
    struct Case {
        std::int32_t assign, stored;
    } cases[] = {{20, 16}, {1, 2}, {0, 2}, {-5, 2}, {7, 7}, {16, 16}, {2, 2}};
    for (const Case& c : cases) {
        forms::Owned<TsMagnifier> m = forms::MakeOwned<TsMagnifier>(nullptr);
        m->SetScaling(c.assign);
        EXPECT_EQ(m->Scaling(), c.stored) << "assigned " << c.assign;
    }

    A->SetScaling(7);
    TacMagnForm& lens = Open();
    EXPECT_EQ(lens.Scale, 7);
    for (int i = 0; i < lens.PopupMenu1->Count(); ++i)
        EXPECT_FALSE(lens.PopupMenu1->Items(i)->Checked()) << "no item carries the tag 7";

    lens.Timer1->SetEnabled(false); // from here on only the setter pushes
    PumpFor(40);
    Pushes.clear();
    A->SetScaling(7); // the stored value: nothing, not even a refresh
    EXPECT_TRUE(Pushes.empty());
    RefusePushes = true; // so that a refresh at an unchanged zoom pushes too
    A->SetScaling(16);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_EQ(Pushes[0].scale, 16);
    A->SetScaling(20); // differs from the stored 16 before clamping: stores 16 again, applies again
    EXPECT_EQ(A->Scaling(), 16);
    EXPECT_EQ(Pushes.size(), 2u);
    A->SetScaling(16);
    EXPECT_EQ(Pushes.size(), 2u);
}

// ---- closing

enum class CloseBy { Escape, CloseItem, Hide, OtherMagnifiersHide };

std::string CloseByName(CloseBy how) {
    switch (how) {
    case CloseBy::Escape: return "Escape";
    case CloseBy::CloseItem: return "CloseItem";
    case CloseBy::Hide: return "Hide";
    case CloseBy::OtherMagnifiersHide: return "OtherMagnifiersHide";
    }
    return "Unknown";
}

class LensCloses : public Lens, public ::testing::WithParamInterface<CloseBy> {};

// Chooses a menu item of the menu being tracked, with the mouse, from the script thread.
void ChooseMenuItem(int index) {
    const desktop::OpenMenu open = desktop::WaitForMenu(2000);
    if (!open.window) return;
    RECT item{};
    GetMenuItemRect(nullptr, open.menu, static_cast<UINT>(index), &item);
    const int x = (item.left + item.right) / 2, y = (item.top + item.bottom) / 2;
    MouseMoveTo(x - 3, y);
    MouseMoveTo(x, y);
    MouseDown(x, y);
    MouseUp(x, y);
}

// Right-clicks at a screen point from the script thread.
void RightClick(int x, int y) {
    MouseMoveTo(x, y);
    MouseDown(x, y, true);
    MouseUp(x, y, true);
}

TEST_P(LensCloses, FlagsAndMagnFormChangeAtOnceAndTheWindowGoesWithItsRelease) {
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    EXPECT_TRUE(LensShown);
    bool closedAtOnce = false;
    lens.OnClose = [&, inner = lens.OnClose](forms::TObject* s, forms::TCloseAction& a) {
        inner(s, a);
        // Right after the close handling: the shared state has changed, the window is still there.
        closedAtOnce = !LensShown && LensClosing && MagnForm == nullptr && IsWindow(h) && a == forms::caFree;
    };
    switch (GetParam()) {
    case CloseBy::Escape: {
        test::Focus(h);
        InputThread script([] { test::KeyPress(VK_ESCAPE); });
        script.Join();
        break;
    }
    case CloseBy::CloseItem: {
        InputThread script([] {
            RightClick(425, 425);
            ChooseMenuItem(5); // "Close"
        });
        script.Join();
        break;
    }
    case CloseBy::Hide:
        A->Hide();
        break;
    case CloseBy::OtherMagnifiersHide:
        B = forms::MakeOwned<TsMagnifier>(nullptr);
        B->Hide();
        break;
    }
    PumpUntil([&] { return closedAtOnce; }, 1000);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); })) << "the window outlived its queued release";
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_FALSE(LensShown);
    EXPECT_TRUE(LensClosing);

    Open(); // a new lens clears LensClosing when it is shown
    EXPECT_FALSE(LensClosing);
}

INSTANTIATE_TEST_SUITE_P(All, LensCloses,
                         ::testing::Values(CloseBy::Escape, CloseBy::CloseItem, CloseBy::Hide,
                                           CloseBy::OtherMagnifiersHide),
                         [](const auto& info) { return CloseByName(info.param); });

TEST_F(Lens, DestroyingAnyMagnifierDestroysTheLensAtOnceWithoutTheCloseEvent) {
    B = forms::MakeOwned<TsMagnifier>(nullptr);
    TacMagnForm& lens = Open();
    const HWND h = LensWindow();
    bool closeRaised = false;
    lens.OnClose = [&](forms::TObject*, forms::TCloseAction&) { closeRaised = true; };
    B.reset(); // not the one that opened it
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_FALSE(LensShown);
    EXPECT_TRUE(LensClosing);
    EXPECT_EQ(ThumbForm, nullptr);
    EXPECT_FALSE(closeRaised);
    A->Hide(); // nothing is open any more
}

TEST_F(Lens, AMagnifierDestroyedBeforeTheReleaseIsNotReadAgain) {
    A->SizingMode = TacSizingMode::asmFixedAspectRatio;
    int events = 0;
    A->OnMouseDown = [&](forms::TObject*, forms::TMouseButton, forms::TShiftState, int, int) { ++events; };
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    A->Hide();
    EXPECT_EQ(lens.Magnifier, nullptr);
    A.reset(); // gone before the lens's queued release
    ASSERT_TRUE(IsWindow(h));
    // The lens now behaves as asmNone with no events: the border is plain client area.
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(300 + 20, 300 + 100)), HTCLIENT);
    PumpUntil([&] { return !IsWindow(h); });
    EXPECT_EQ(events, 0);
}

// ---- the menu

TEST_F(Lens, ChoosingAZoomFromTheRealMenuZoomsAtOnceWritesScalingAndMovesTheTick) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    EXPECT_TRUE(lens.N2x1->Checked());
    lens.Timer1->SetEnabled(false); // every push below comes from the zoom change
    PumpFor(40);
    Pushes.clear();
    bool menuShown = false;
    InputThread script([&] {
        RightClick(425, 425);
        menuShown = desktop::WaitForMenu(2000).window != nullptr;
        ChooseMenuItem(2); // "8x"
    });
    script.Join();
    PumpFor(40);
    ASSERT_TRUE(menuShown) << "the right button's release opened no menu";
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 8);
    EXPECT_TRUE(lens.N8x1->Checked());
    EXPECT_FALSE(lens.N2x1->Checked());
    EXPECT_GE(PushesFor(8), 1u) << "the zoom change did not refresh the lens";
    EXPECT_EQ(PushesFor(4), 0u);

    // A change from outside zooms the lens and leaves the tick.
    A->SetScaling(16);
    EXPECT_EQ(lens.Scale, 16);
    EXPECT_TRUE(lens.N8x1->Checked());
    EXPECT_FALSE(lens.N16x1->Checked());
}

TEST_F(Lens, TwoMagnifiersTheMenuWritesOnlyTheOneThatOpenedTheLens) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    B = forms::MakeOwned<TsMagnifier>(nullptr);
    B->SetScaling(8);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 4);
    EXPECT_TRUE(lens.N2x1->Checked());
    InputThread script([] {
        RightClick(425, 425);
        ChooseMenuItem(1); // "4x": A holds 4 already, so nothing refreshes
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 4);
    EXPECT_TRUE(lens.N2x1->Checked());
}

// Turns the wheel over the point (x, y), one turn after the other, from the script thread.
void TurnWheel(int x, int y, std::initializer_list<int> turns) {
    InputThread script([&] {
        MouseMoveTo(x, y);
        for (int delta : turns) test::MouseWheel(x, y, delta);
    });
    script.Join();
    PumpFor(30);
}

TEST_F(Lens, AMagnifiersOwnMenuReplacesTheZoomMenu) {
    forms::Owned<forms::TPopupMenu> own = forms::MakeOwned<forms::TPopupMenu>(nullptr);
    int clicks = 0;
    own->Add("Mine")->OnClick = [&](forms::TObject*) { ++clicks; };
    A->PopupMenu = own.get();
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    EXPECT_EQ(lens.PopupMenu, own.get());
    EXPECT_FALSE(lens.N2x1->Checked()) << "the built-in menu is not ticked when it is replaced";
    InputThread script([] {
        RightClick(425, 425);
        ChooseMenuItem(0);
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(clicks, 1);
    // The wheel still zooms, and still leaves the built-in menu unticked.
    test::Focus(LensWindow());
    TurnWheel(425, 425, {480});
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_FALSE(lens.N8x1->Checked());
    A.reset(); // the lens goes before the menu it shows
}

// ---- dragging

// A left-button drag from one screen point to another in steps, then the release.
void Drag(POINT from, POINT to, int steps = 6) {
    MouseMoveTo(from.x, from.y);
    MouseDown(from.x, from.y);
    for (int i = 1; i <= steps; ++i)
        MouseMoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    MouseUp(to.x, to.y);
}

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

// ---- the picture

struct PictureCase {
    int size, zoom;
    POINT from, to; // where the lens is, and where it is moved so that it captures the pattern
};

class LensPicture : public Lens, public ::testing::WithParamInterface<PictureCase> {};

// The frame artwork as the lens decodes it, from this program's own resource.
core::Image Frame() {
    HRSRC r = FindResourceA(nullptr, "MAGN", MAKEINTRESOURCEA(10));
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, r)));
    core::Image image = core::DecodePng({bytes, SizeofResource(nullptr, r)});
    core::ZeroTransparentPixels(image.view());
    return image;
}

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

// ---- a lens standing still: under Wine it must show what lies beneath it, not itself

// Counts the lens's timer ticks, and still runs them.
class TickCounter {
public:
    explicit TickCounter(TacMagnForm& lens) : timer_(*lens.Timer1), inner_(timer_.OnTimer) {
        timer_.OnTimer = [this](forms::TObject* s) {
            ++ticks;
            inner_(s);
        };
    }
    ~TickCounter() { timer_.OnTimer = inner_; }
    // Handles messages until `n` more ticks have run.
    void Wait(int n) {
        const int until = ticks + n;
        EXPECT_TRUE(PumpUntil([&] { return ticks >= until; }, 200u * static_cast<DWORD>(n) + 1000))
            << "the lens's timer stopped";
    }
    int ticks = 0;

private:
    forms::TTimer& timer_;
    forms::TNotifyEvent inner_;
};

// The lens picture the core composes from `page` (at screen (0, 0)) under a lens of `size` whose
// top-left corner is at `at`: the pattern's source area stretched as GDI stretches it, under the
// frame.
struct Expected {
    std::vector<std::uint8_t> lens;    // 32-bit, size x size
    std::vector<std::uint8_t> layer;   // the frame layer, 32-bit: where its alpha is 0 the glass is clear
    forms::Dib24 capture;              // the enlarged source, content size
};

Expected Compose(test::PatternWindow& page, int size, int zoom, POINT at) {
    const core::Size s{size, size};
    const core::Rect source = core::CaptureSourceRect(s, zoom, {at.x, at.y});
    const core::Rect content = core::GetContentRect(s);
    forms::Dib24 pageBits(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(pageBits.view().row(y), page.view().row(y), static_cast<std::size_t>(page.width()) * 3);
    Expected e{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4),
               std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4),
               forms::Dib24(content.width(), content.height())};
    StretchBlt(e.capture.dc(), 0, 0, content.width(), content.height(), pageBits.dc(), source.left - page.left(),
               source.top - page.top(), source.width(), source.height(), SRCCOPY);
    GdiFlush();
    core::Image frame = Frame();
    std::vector<std::uint8_t> scratch(e.lens.size());
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(size) * 4;
    const core::PixelView24 captureView = e.capture.view();
    core::ComposeLens(frame.view(), {e.lens.data(), size, size, stride}, {scratch.data(), size, size, stride},
                      &captureView, content);
    core::PaintNineSlice({e.layer.data(), size, size, stride}, frame.view(), core::kLensFrameMargins);
    return e;
}

// How far a still lens is from the picture it should show: the pixels of its last pushed picture
// that differ from the core's composition, and of the screen under the clear glass that differ
// from the page enlarged, each with how many were compared.
struct StillResult {
    std::size_t pushedDiffer = 0, pushed = 0;
    std::size_t screenDiffer = 0, screen = 0;
};

StillResult CompareStill(TacMagnForm& lens, test::PatternWindow& page, int size, int zoom) {
    const POINT at{lens.Left(), lens.Top()};
    const Expected want = Compose(page, size, zoom, at);
    StillResult r;
    GdiFlush();
    const core::PixelView32 got = lens.LensBitmap.view();
    EXPECT_EQ(got.width, size);
    for (int y = 0; y < std::min(got.height, size); ++y)
        for (int x = 0; x < std::min(got.width, size); ++x) {
            ++r.pushed;
            if (std::memcmp(got.at(x, y), &want.lens[(static_cast<std::size_t>(y) * size + x) * 4], 4) != 0)
                ++r.pushedDiffer;
        }
    const core::Rect content = core::GetContentRect(core::Size{size, size});
    const std::vector<std::uint8_t> screen =
        test::ReadScreen(at.x + content.left, at.y + content.top, content.width(), content.height()).bgr;
    for (int y = 0; y < content.height(); ++y)
        for (int x = 0; x < content.width(); ++x) {
            if (want.layer[(static_cast<std::size_t>(y + content.top) * size + x + content.left) * 4 + 3] != 0) continue;
            ++r.screen;
            const std::uint8_t* have = &screen[(static_cast<std::size_t>(y) * content.width() + x) * 3];
            if (std::memcmp(have, want.capture.view().at(x, y), 3) != 0) ++r.screenDiffer;
        }
    return r;
}

struct StillCase {
    int size, zoom;
};

class LensStill : public Lens, public ::testing::WithParamInterface<StillCase> {};

TEST_P(LensStill, ShowsThePageBeneathItAfterStandingStillForASecond) {
    const StillCase c = GetParam();
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->Width = A->Height = static_cast<TMagnSize>(c.size);
    A->SetScaling(c.zoom);
    TacMagnForm& lens = Open(c.size == 800 ? 150 : 400, c.size == 800 ? 100 : 300);
    ASSERT_EQ(ChosenCapturePath(), CapturePath::Windows) << "these tests run under Wine";
    TickCounter ticks(lens);
    PumpFor(1100);
    ticks.Wait(2);
    const StillResult r = CompareStill(lens, page, c.size, c.zoom);
    EXPECT_EQ(r.pushedDiffer, 0u) << "of " << r.pushed << " pixels of the pushed picture";
    EXPECT_GT(r.screen, 30u) << "too little clear glass to look through";
    EXPECT_EQ(r.screenDiffer, 0u) << "of " << r.screen << " screen pixels under the clear glass";
}

INSTANTIATE_TEST_SUITE_P(SizesAndZooms, LensStill,
                         ::testing::Values(StillCase{150, 2}, StillCase{150, 4}, StillCase{150, 16},
                                           StillCase{800, 2}, StillCase{800, 4}, StillCase{800, 16}),
                         [](const auto& info) {
                             return "Lens" + std::to_string(info.param.size) + "Zoom" +
                                    std::to_string(info.param.zoom);
                         });

// The comparison above tells the two paths apart: the screen path under Wine captures the lens
// itself, and the same check then finds most pixels wrong.
TEST_F(Lens, AStillLensOnTheScreenPathUnderWineFailsTheStillCheck) {
    const std::optional<CapturePath> before = ForceCapturePath(CapturePath::Screen);
    {
        const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
        test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
        A->SetScaling(4);
        TacMagnForm& lens = Open(400, 300);
        TickCounter ticks(lens);
        PumpFor(1100);
        ticks.Wait(2);
        const StillResult r = CompareStill(lens, page, 250, 4);
        EXPECT_GT(r.pushedDiffer * 2, r.pushed) << "the screen path showed the page: the check cannot tell";
        EXPECT_GT(r.screenDiffer * 2, r.screen);
        A.reset();
    }
    ForceCapturePath(before);
}

TEST_F(Lens, ARepaintBeneathAStillLensShowsWithinTwoTicks) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    TickCounter ticks(lens);
    PumpFor(300);
    ticks.Wait(1);
    ASSERT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u);
    page.Repaint(test::ChartPattern(cx, cy)); // painted at once, beneath the lens
    ticks.Wait(2);
    const StillResult r = CompareStill(lens, page, 250, 4);
    EXPECT_EQ(r.pushedDiffer, 0u) << "of " << r.pushed << " pixels";
    EXPECT_EQ(r.screenDiffer, 0u) << "of " << r.screen << " screen pixels";
}

// A copy of the capture bitmap as 24-bit pixels, for comparisons.
std::vector<std::uint8_t> Pixels(const forms::Dib32& dib) {
    GdiFlush();
    std::vector<std::uint8_t> out;
    const core::PixelView32 view = dib.view();
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) out.insert(out.end(), view.at(x, y), view.at(x, y) + 3);
    return out;
}

// What the windows path should give at a screen point: the pattern of the topmost window in
// `stack` (bottom first) whose rectangle, and region if any, holds the point; else the desktop
// colour. `region` is each window's region in its own coordinates, empty for none.
struct Layer {
    test::PatternWindow* window;
    RECT region; // in window coordinates; {0,0,0,0} for none
};

std::array<std::uint8_t, 3> ExpectedAt(int x, int y, const std::vector<Layer>& stack) {
    static const COLORREF d = GetSysColor(COLOR_DESKTOP);
    static const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    std::array<std::uint8_t, 3> px{GetBValue(d), GetGValue(d), GetRValue(d)};
    if (x < 0 || y < 0 || x >= cx || y >= cy) return px;
    for (const Layer& l : stack) {
        const int wx = x - l.window->left(), wy = y - l.window->top();
        if (wx < 0 || wy < 0 || wx >= l.window->width() || wy >= l.window->height()) continue;
        const RECT& r = l.region;
        if (r.right > r.left && !(wx >= r.left && wx < r.right && wy >= r.top && wy < r.bottom)) continue;
        std::copy(l.window->at(wx, wy), l.window->at(wx, wy) + 3, px.begin());
    }
    return px;
}

// Compares a capture of `source` by the windows path with ExpectedAt; the number of differing pixels.
std::size_t CaptureDiffers(const core::Rect& source, const std::vector<Layer>& stack, std::span<const HWND> leaveOut) {
    forms::Dib32 into(source.width(), source.height());
    KeptDesktop desktop;
    CaptureFromWindows(into, source, leaveOut, desktop);
    const std::vector<std::uint8_t> got = Pixels(into);
    std::size_t differ = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const auto want = ExpectedAt(source.left + x, source.top + y, stack);
            if (std::memcmp(&got[(static_cast<std::size_t>(y) * source.width() + x) * 3], want.data(), 3) != 0) ++differ;
        }
    return differ;
}

TEST_F(Lens, TheWindowsPathTakesEachPartFromItsWindowInZOrderAndTheRestIsDesktop) {
    // Two windows of this process, the second partly over the first and shaped by a region, and an
    // area that runs off the left edge of the desktop.
    test::PatternWindow lower(0, 100, 200, 160, test::TestPattern(200, 160));
    test::PatternWindow upper(120, 180, 160, 120, test::ChartPattern(160, 120));
    const RECT shape{20, 10, 120, 90};
    SetWindowRgn(upper.window(), CreateRectRgn(shape.left, shape.top, shape.right, shape.bottom), TRUE);
    PumpFor(100);
    const std::vector<Layer> stack{{&lower, {}}, {&upper, shape}};
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, stack, {}), 0u);

    // The same under a lens: the lens itself is left out.
    TacMagnForm& lens = Open(-60, 60);
    PumpFor(60);
    const HWND leaveOut[] = {lens.Handle()};
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, stack, leaveOut), 0u);
    // And with the order changed, the lower one shows on top.
    SetWindowPos(lower.window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(60);
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, {{&upper, shape}, {&lower, {}}}, leaveOut), 0u);
    // A window whose rectangle holds the whole area hides what lies below it only where its region
    // lets it.
    SetWindowPos(upper.window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(60);
    EXPECT_EQ(CaptureDiffers({125, 185, 275, 295}, stack, leaveOut), 0u);
}

TEST_F(Lens, LayeredHiddenAndMinimisedWindowsAreLeftOut) {
    test::PatternWindow base(300, 300, 200, 200, test::TestPattern(200, 200));
    test::PatternWindow layered(320, 320, 100, 100, test::ChartPattern(100, 100));
    SetWindowLongA(layered.window(), GWL_EXSTYLE, GetWindowLongA(layered.window(), GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(layered.window(), 0, 255, LWA_ALPHA);
    test::PatternWindow hidden(340, 340, 100, 100, test::ChartPattern(100, 100));
    ShowWindow(hidden.window(), SW_HIDE);
    test::PatternWindow minimised(360, 360, 100, 100, test::ChartPattern(100, 100));
    ShowWindow(minimised.window(), SW_SHOWMINNOACTIVE);
    PumpFor(100);
    ASSERT_TRUE(IsIconic(minimised.window()));
    // A layered window is on the screen, and a screen capture shows it.
    forms::Dib32 screen(10, 10);
    CaptureFromScreen(screen, {330, 330, 340, 340});
    EXPECT_NE(Pixels(screen)[0], base.at(30, 30)[0]) << "the layered window is not on the screen";
    EXPECT_EQ(CaptureDiffers({300, 300, 500, 500}, {{&base, {}}}, {}), 0u);
}

// A desktop that the lens's area lies off, counting how often the lens asks for it.
int DesktopReads = 0;
core::Rect DesktopOffTheLens() noexcept {
    ++DesktopReads;
    return {0, 0, 10, 10};
}

TEST_F(Lens, TheDesktopsExtentIsKeptUntilTheDisplayOrTheSettingsChange) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    TickCounter ticks(lens);
    ticks.Wait(2);
    struct Restore {
        DesktopReader system = ReplaceDesktopReader(nullptr);
        ~Restore() { ReplaceDesktopReader(system); }
    } restore;
    const COLORREF d = GetSysColor(COLOR_DESKTOP);
    const auto desktopOnly = [&] {
        const std::vector<std::uint8_t> got = Pixels(*lens.CaptureBitmap());
        for (std::size_t i = 0; i < got.size(); i += 3)
            if (got[i] != GetBValue(d) || got[i + 1] != GetGValue(d) || got[i + 2] != GetRValue(d)) return false;
        return !got.empty();
    };
    for (const UINT change : {WM_DISPLAYCHANGE, WM_SETTINGCHANGE}) {
        const auto send = [&] {
            SendMessageA(LensWindow(), change, change == WM_DISPLAYCHANGE ? 32 : SPI_SETWORKAREA,
                         change == WM_DISPLAYCHANGE ? MAKELPARAM(cx, cy) : 0);
        };
        // The system's desktop changes without a word: still ticks keep the extent they read.
        DesktopReads = 0;
        ReplaceDesktopReader(&DesktopOffTheLens);
        ticks.Wait(3);
        EXPECT_EQ(DesktopReads, 0) << "a still tick asked for the desktop's extent";
        EXPECT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u);
        // Told of the change, the next tick reads it once, and the area now lies off the desktop.
        send();
        ticks.Wait(3);
        EXPECT_EQ(DesktopReads, 1) << "after message " << change;
        EXPECT_TRUE(desktopOnly()) << "the capture still shows the page after message " << change;
        // And back.
        ReplaceDesktopReader(restore.system);
        send();
        ticks.Wait(2);
        EXPECT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u) << "after message " << change;
    }
}

using test::OtherProcess;

TEST_F(Lens, AWindowOfAnotherProcessUnderTheLensGivesItsPixels) {
    OtherProcess other(200, 200, 400, 400);
    ASSERT_NE(other.window, nullptr) << "pattern_process did not show its window";
    A->SetScaling(2);
    TacMagnForm& lens = Open(250, 250);
    TickCounter ticks(lens);
    PumpFor(1100);
    ticks.Wait(2);
    // The lens covers the window; its capture comes from the window all the same.
    const core::Rect source = core::CaptureSourceRect(core::Size{250, 250}, 2, {250, 250});
    const std::vector<std::uint8_t> pattern = test::TestPattern(400, 400);
    const std::vector<std::uint8_t> got = Pixels(*lens.CaptureBitmap());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(source.width()) * source.height() * 3);
    std::size_t differ = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (std::memcmp(&got[(static_cast<std::size_t>(y) * source.width() + x) * 3],
                            &pattern[(static_cast<std::size_t>(source.top - 200 + y) * 400 + source.left - 200 + x) * 3],
                            3) != 0)
                ++differ;
    EXPECT_EQ(differ, 0u) << "of " << got.size() / 3 << " pixels";
}

TEST_F(Lens, AStillLensOverAStillPagePushesOnceAndEachChangePushesAgain) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    const HWND h = LensWindow();
    TickCounter ticks(lens);
    ticks.Wait(3);
    ASSERT_FALSE(Pushes.empty());
    Pushes.clear();
    ticks.Wait(100);
    EXPECT_EQ(Pushes.size(), 0u) << "a still lens over a still page pushed again";

    // Each change pushes at the next tick or at once, and then the lens is still again.
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"a repaint beneath", [&] { page.Repaint(test::ChartPattern(cx, cy)); }},
        {"a zoom change", [&] { A->SetScaling(8); }},
        {"a zoom change from the lens's own value", [&] { lens.ApplyScale(16); }},
        {"a resize", [&] { SetWindowPos(h, nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"a move", [&] { SetWindowPos(h, nullptr, 420, 310, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
    };
    for (const Change& c : changes) {
        c.make();
        ticks.Wait(2);
        EXPECT_GE(Pushes.size(), 1u) << c.what << " pushed nothing";
        Pushes.clear();
        ticks.Wait(20);
        EXPECT_EQ(Pushes.size(), 0u) << "after " << c.what << " the lens did not settle";
        Pushes.clear();
    }
}

// ---- nothing leaks

class LensSoak : public Lens {
protected:
    LensSoak() : Lens(110000) {}
};

TEST_F(LensSoak, AThousandOpenCloseCyclesLeaveNoResourceBehind) {
    for (int i = 0; i < 1000; ++i) {
        A->Popup(i % 7 * 50, i % 5 * 40);
        const HWND h = LensWindow();
        if (i % 2) {
            A->Hide();
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }, 2000)) << "cycle " << i;
        } else {
            B = forms::MakeOwned<TsMagnifier>(nullptr);
            B.reset();
            ASSERT_FALSE(IsWindow(h));
        }
        ASSERT_EQ(forms::CountLive(), before_) << "after cycle " << i;
    }
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) noexcept {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Top-level windows of this thread, visible or not.
int ThreadWindows() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(LensSoak, TenThousandTicksOnTheWindowsPathKeepTheCountsFlat) {
    // Two windows beneath, one of them shaped, so that every tick copies from window DCs and
    // reads a window region; every other pair of ticks is drawn for another place, so half of
    // them compose and push and half stop after the capture.
    test::PatternWindow lower(60, 60, 200, 200, test::TestPattern(200, 200));
    test::PatternWindow upper(120, 120, 160, 160, test::ChartPattern(160, 160));
    SetWindowRgn(upper.window(), CreateEllipticRgn(0, 0, 160, 160), TRUE);
    A->Width = A->Height = 150;
    TacMagnForm& lens = Open(100, 100);
    lens.Timer1->SetEnabled(false);
    ASSERT_EQ(ChosenCapturePath(), CapturePath::Windows);
    PumpFor(40);
    const forms::LiveCounts open = forms::CountLive();
    const int windows = ThreadWindows();
    Pushes.clear();
    Pushes.reserve(5100);
    for (int i = 0; i < 10000; ++i) {
        lens.RefreshLens(101 - (i / 2) % 2, 100);
        if (i % 2000 == 0) {
            ASSERT_EQ(forms::CountLive(), open) << "after tick " << i;
        }
    }
    EXPECT_EQ(forms::CountLive(), open);
    EXPECT_EQ(ThreadWindows(), windows);
    EXPECT_EQ(Pushes.size(), 5000u);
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
