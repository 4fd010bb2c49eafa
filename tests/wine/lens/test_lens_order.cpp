// The lens stays on top of the screen whatever a person clicks around it: judged from the screen
// (what the X server shows under Wine), not from Win32's z-order, which says "on top" all along.
// Each action's screen is saved before and after, named after the desktop's kind: these tests run
// on a plain desktop (Wine's unmanaged windows, no window manager) and on one with openbox and
// managed windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "desktop/windows.hpp"
#include "desktop/input.hpp"
#include "magnifier/ac_magn.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/magnifier_fixture.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::magnifier {
namespace {

using desktop::InputThread;
using test::PatternWindow;
using test::PumpFor;
using test::PumpUntil;

// A host's page filling most of the screen, the lens open over it at zoom 2.
class LensOrder : public test::MagnifierTest {
protected:
    LensOrder() : MagnifierTest(60000) {}

    void SetUp() override {
        MagnifierTest::SetUp();
        page_.emplace(40, 80, 900, 640, test::TestPattern(900, 640), PatternWindow::Kind::Page);
        A->SetScaling(2);
        Open(400, 250);
    }

    void TearDown() override {
        page_.reset();
        MagnifierTest::TearDown();
    }

    PatternWindow& page() { return *page_; }

    // A point of the page's client area on the screen.
    POINT OnPage(int x, int y) {
        POINT p{x, y};
        ClientToScreen(page().window(), &p);
        return p;
    }

    // Lets the system settle (the lens restores its place once more a little after a change),
    // saves the screen and checks that it shows the lens where the lens is.
    void ExpectLensOnTop(const std::string& shot) {
        PumpFor(600);
        const std::string path = test::SaveScreenshot("order-" + test::DesktopKind() + "-" + shot + ".png");
        std::printf("screenshot: %s\n", path.c_str());
        ASSERT_NE(MagnForm, nullptr) << "the lens closed";
        const test::LensOnScreen s = test::ReadLensOnScreen(*MagnForm, &page());
        EXPECT_TRUE(s.ShowsTheLens()) << shot << ": of " << s.opaque << " opaque pixels of the lens, " << s.asLens
                                      << " show the lens and " << s.asPage << " the page";
    }

    // After a click on `window`: it is in front, and the lens, back on top, did not take that away.
    void ExpectForeground(HWND window, const std::string& when) {
        EXPECT_EQ(GetForegroundWindow(), window) << when << ": the clicked window is not in front";
        EXPECT_NE(GetActiveWindow(), LensWindow()) << when << ": putting the lens on top activated it";
    }

    std::optional<PatternWindow> page_;
};

TEST_F(LensOrder, AClickOnThePageAwayFromTheLens) {
    desktop::Click(OnPage(60, 560));
    ExpectLensOnTop("before-click-on-page");
    desktop::Click(OnPage(80, 580));
    ExpectLensOnTop("after-click-on-page");
    ExpectForeground(page().window(), "click on the page");
}

TEST_F(LensOrder, AClickOnAWindowOfAnotherProcessAndBack) {
    ExpectLensOnTop("before-other-process");
    // It opens over the page and the lens, and takes the foreground as it opens.
    test::OtherProcess other(560, 160, 600, 480, PatternWindow::Kind::Page);
    ASSERT_NE(other.window, nullptr) << "pattern_process did not show its window";
    ExpectLensOnTop("after-other-process-opens");
    POINT p{500, 400};
    ClientToScreen(other.window, &p);
    desktop::Click(p);
    ExpectLensOnTop("after-click-on-other-process");
    ExpectForeground(other.window, "click on the other process");
    desktop::Click(OnPage(60, 560));
    ExpectLensOnTop("after-click-back-on-page");
    ExpectForeground(page().window(), "click back on the page");
}

TEST_F(LensOrder, TheHostsWindowMinimisedAndRestored) {
    desktop::Click(OnPage(60, 560));
    ExpectLensOnTop("before-minimise");
    if (desktop::InputThroughX()) {
        // The window manager draws the caption and its buttons: what its minimise button does.
        desktop::RunXdotool("search --name ^page$ windowminimize");
    } else {
        // Wine draws the caption: its minimise button, found by the page's own hit test.
        const RECT r = test::WindowRect(page().window());
        const int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        std::optional<POINT> button;
        for (int x = r.right - 1; x > r.left && !button; --x)
            if (SendMessageA(page().window(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTMINBUTTON) button = POINT{x - 4, y};
        ASSERT_TRUE(button) << "the page's caption has no minimise button";
        desktop::Click(*button);
    }
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(page().window()) != FALSE; })) << "the page was not minimised";
    ExpectLensOnTop("after-minimise");
    if (desktop::InputThroughX()) {
        // What a taskbar does: asks the window manager to bring the page back.
        desktop::RunXdotool("search --name ^page$ windowactivate");
    } else {
        // Wine shows a minimised window of its own as its small title bar: a double-click restores it.
        const RECT icon = test::WindowRect(page().window());
        const POINT at{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        desktop::Click(at);
        desktop::Click(at);
    }
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(page().window()); })) << "the page was not restored";
    ExpectLensOnTop("after-restore");
}

TEST_F(LensOrder, TheHostsWindowMovedByItsCaption) {
    desktop::Click(OnPage(60, 560));
    ExpectLensOnTop("before-caption-move");
    const RECT before = test::WindowRect(page().window());
    POINT client{0, 0};
    ClientToScreen(page().window(), &client);
    // The middle of the caption, above the client area.
    const POINT from{(before.left + before.right) / 2, (before.top + client.y) / 2};
    const POINT to{from.x + 120, from.y + 60};
    InputThread script([&] {
        desktop::MouseMoveTo(from);
        desktop::MouseDown(from);
        desktop::MouseAlong(from, to, 8);
        desktop::MouseUp(to);
    });
    script.Join();
    ASSERT_TRUE(PumpUntil([&] { return test::WindowRect(page().window()).left == before.left + 120; }))
        << "the page did not move by its caption";
    ExpectLensOnTop("after-caption-move");
}

TEST_F(LensOrder, TheLensMenuOpenedAndDismissedByAClickElsewhere) {
    ExpectLensOnTop("before-menu");
    const RECT lens = test::WindowRect(LensWindow());
    const POINT inside{(lens.left + lens.right) / 2, (lens.top + lens.bottom) / 2};
    bool shown = false;
    InputThread script([&] {
        desktop::MouseMoveTo(inside);
        desktop::MouseDown(inside, true);
        desktop::MouseUp(inside, true);
        shown = desktop::WaitForMenu(3000).window != nullptr;
        const POINT away = OnPage(60, 560);
        desktop::MouseMoveTo(away);
        desktop::MouseDown(away);
        desktop::MouseUp(away);
    });
    script.Join();
    ASSERT_TRUE(shown) << "the right button opened no menu";
    EXPECT_TRUE(PumpUntil([] { return desktop::WaitForMenu(0).window == nullptr; })) << "the menu stayed open";
    ExpectLensOnTop("after-menu-dismissed");
}

// A still lens costs nothing beyond its capture, and restoring its place neither activates it nor
// moves it.
TEST_F(LensOrder, AStillLensPushesNothingAndARestoreKeepsTheActivationAndThePlace) {
    desktop::Click(OnPage(60, 560));
    PumpFor(400);
    const HWND h = LensWindow();
    test::Pushes.clear();
    PumpFor(500);
    EXPECT_TRUE(test::Pushes.empty()) << "a still lens over a still page pushed again";
    const RECT where = test::WindowRect(h);
    MagnForm->RestoreZOrder();
    PumpFor(100);
    ExpectForeground(page().window(), "a restore");
    EXPECT_EQ(GetTopWindow(nullptr), h) << "the lens is not first in z-order";
    EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const RECT after = test::WindowRect(h);
    EXPECT_EQ(after.left, where.left);
    EXPECT_EQ(after.top, where.top);
}

} // namespace
} // namespace vz::magnifier
