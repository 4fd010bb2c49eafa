// The thumbnail window following the lens: where it lies at every step of a real drag, and what a
// tick of the lens's timer asks of the system when something changed and when nothing did.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/wine/thumbnail/thumb_support.hpp"

namespace vz::magnifier {
namespace {

using desktop::InputThread;
using test::DwmCall;
using test::PumpFor;
using test::TheDouble;
using test::WindowRect;

// ---- a drag

// The lens dragged through the system's move loop: at each of its moves, as soon as the lens has
// taken its new place, the thumbnail window lies over its content (judged inside the loop, before
// any tick of the timer could put it right). Halfway, the screen is saved.
TEST_F(Thumb, AtEveryStepOfARealDragTheThumbnailWindowLiesOverTheContentOfTheLens) {
    Backdrop page(0, 0, 1000, 800);
    A->SetScaling(4);
    Open(200, 200);
    const HWND h = LensWindow();
    struct Step {
        RECT lens, thumb;
    };
    std::vector<Step> steps;
    std::string shot;
    {
        SentMessages watch([&](const CWPRETSTRUCT& m) {
            if (m.hwnd != h || m.message != WM_WINDOWPOSCHANGED) return;
            if (reinterpret_cast<const WINDOWPOS*>(m.lParam)->flags & SWP_NOMOVE) return;
            steps.push_back({WindowRect(h), ThumbWindow() ? WindowRect(ThumbWindow()) : RECT{}});
        });
        InputThread script([&](InputThread& self) {
            const POINT from{325, 325};
            test::MouseMoveTo(from.x, from.y);
            test::MouseDown(from.x, from.y);
            for (int i = 1; i <= 8; ++i) {
                test::MouseMoveTo(from.x + 15 * i, from.y + 10 * i);
                if (i == 4)
                    self.OnUiThread([&] { shot = test::SaveScreenshot("thumb_drag_midway.png"); }, 10000);
            }
            test::MouseUp(from.x + 120, from.y + 80);
        });
        script.Join();
    }
    std::printf("screenshot: %s\n", shot.c_str());
    int misplaced = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const RECT want = ContentOf(steps[i].lens);
        const bool right = SameRect(steps[i].thumb, want);
        misplaced += !right;
        std::printf("step %zu: lens %s, thumbnail window %s%s\n", i + 1, Text(steps[i].lens).c_str(),
                    Text(steps[i].thumb).c_str(), right ? "" : (", not " + Text(want)).c_str());
    }
    EXPECT_GE(steps.size(), 8u) << "the move loop moved the lens fewer times than the pointer";
    EXPECT_EQ(misplaced, 0) << "of " << steps.size() << " steps";
    EXPECT_EQ(WindowRect(h).left, 320);
    EXPECT_EQ(WindowRect(h).top, 280);
    EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), ThumbWindow());
    EXPECT_EQ(ThumbForm->SourceWindow, page.window());
}

// ---- a tick

// What the ticks of a lens asked of the composition library, and how often they placed its
// thumbnail window.
struct TickCalls {
    int placements = 0, registrations = 0, unregistrations = 0, updates = 0, colours = 0, frames = 0, cloakings = 0;
};

std::string PerTick(const TickCalls& c, int ticks) {
    char s[256];
    std::snprintf(s, sizeof s,
                  "per tick: SetWindowPos %.1f, DwmRegisterThumbnail %.1f, DwmUnregisterThumbnail %.1f, "
                  "DwmUpdateThumbnailProperties %.1f, DwmGetColorizationColor %.1f, DwmGetWindowAttribute "
                  "(frame) %.1f, (cloaked) %.1f",
                  double(c.placements) / ticks, double(c.registrations) / ticks, double(c.unregistrations) / ticks,
                  double(c.updates) / ticks, double(c.colours) / ticks, double(c.frames) / ticks,
                  double(c.cloakings) / ticks);
    return s;
}

TickCalls CountTicks(TacMagnForm& lens, HWND thumb, int ticks) {
    const std::size_t before = TheDouble().Calls().size();
    PlacementCount placed(thumb);
    for (int i = 0; i < ticks; ++i) Tick(lens);
    TickCalls c;
    c.placements = placed.count();
    const std::vector<DwmCall> all = TheDouble().Calls();
    for (std::size_t i = before; i < all.size(); ++i) {
        const DwmCall& call = all[i];
        c.registrations += call.Is("DwmRegisterThumbnail");
        c.unregistrations += call.Is("DwmUnregisterThumbnail");
        c.updates += call.Is("DwmUpdateThumbnailProperties");
        c.colours += call.Is("DwmGetColorizationColor");
        c.frames += call.Is("DwmGetWindowAttribute") && call.attribute == DWMWA_EXTENDED_FRAME_BOUNDS;
        c.cloakings += call.Is("DwmGetWindowAttribute") && call.attribute == DWMWA_CLOAKED;
    }
    return c;
}

// A still lens over a still page: its ticks place, register, update and colour nothing. Each
// change a tick can find is acted on at the first tick after it, and only as far as it needs.
TEST_F(Thumb, AStillTickPlacesRegistersUpdatesAndColoursNothingAndAChangeIsActedOnOnce) {
    Backdrop page(100, 100, 800, 600);
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 250);
    lens.Timer1->SetEnabled(false); // the ticks are the test's own
    PumpFor(60);
    const HWND h = LensWindow(), thumb = ThumbWindow();
    std::unique_ptr<Backdrop> over;
    std::unique_ptr<test::PatternWindow> between;
    struct Case {
        const char* what;
        std::function<void()> change;
        int placements, registrations, updates;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 0, 0, 0},
        {"the page (the source) moved by 10 pixels",
         [&] { SetWindowPos(page.window(), nullptr, 110, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }, 0,
         0, 1},
        {"the lens's zoom changed on the lens alone", [&] { lens.Scale = 8; }, 0, 0, 1},
        {"another window over the centre, below the thumbnail window",
         [&] {
             over = std::make_unique<Backdrop>(330, 280, 200, 180);
             StackBelow(thumb, {over->window()});
         },
         0, 1, 1},
        {"the thumbnail window moved by another", [&] { SetWindowPos(thumb, nullptr, 0, 0, 40, 40, SWP_NOZORDER | SWP_NOACTIVATE); },
         1, 0, 0},
        {"a window put between the lens and its thumbnail window",
         [&] {
             between = std::make_unique<test::PatternWindow>(900, 700, 100, 100, test::TestPattern(100, 100));
             SetWindowPos(between->window(), h, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), between->window());
         },
         1, 0, 0},
    };
    constexpr int kTicks = 10;
    for (const Case& c : cases) {
        c.change();
        const TickCalls calls = CountTicks(lens, thumb, kTicks);
        std::printf("%s: %s\n", c.what, PerTick(calls, kTicks).c_str());
        EXPECT_EQ(calls.placements, c.placements) << c.what;
        EXPECT_EQ(calls.registrations, c.registrations) << c.what;
        EXPECT_EQ(calls.unregistrations, c.registrations) << c.what;
        EXPECT_EQ(calls.updates, c.updates) << c.what;
        EXPECT_EQ(calls.colours, 0) << c.what;
        // Where it lies afterwards, and what it shows.
        EXPECT_TRUE(SameRect(WindowRect(thumb), ContentOf(WindowRect(h)))) << c.what << ": " << Text(WindowRect(thumb));
        EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), thumb) << c.what;
        EXPECT_EQ(ThumbForm->SourceWindow, over ? over->window() : page.window()) << c.what;
        EXPECT_EQ(ThumbForm->Scale, lens.Scale) << c.what;
    }
    // The rectangles of the last update: 25 x 25 (zoom 8) under the centre (424, 371), in the
    // outer coordinates of the window over it, at (330, 280).
    const DwmCall last = Last("DwmUpdateThumbnailProperties");
    EXPECT_TRUE(SameRect(last.properties.rcSource, RECT{411 - 330, 358 - 280, 436 - 330, 383 - 280}))
        << Text(last.properties.rcSource);
    EXPECT_TRUE(SameRect(last.properties.rcDestination, RECT{0, 0, 200, 200})) << Text(last.properties.rcDestination);
}

} // namespace
} // namespace vz::magnifier
