// The thumbnail window placed and following the lens: its first placement below the lens, on top
// of the screen after a click elsewhere, after a zoom, a tick, whatever moves the lens, at every
// step of a real drag, and what a tick of the lens's timer asks of the system when something
// changed and when nothing did.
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

constexpr DWORD kRectsAndVisible = DWM_TNP_RECTDESTINATION | DWM_TNP_RECTSOURCE | DWM_TNP_VISIBLE;

// ---- placement

TEST_F(Thumb, TheFirstPlacementRegistersTheWindowUnderTheCentreBelowTheLens) {
    Backdrop pattern(200, 150, 600, 500);
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 250);
    const HWND thumb = ThumbWindow();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(lens.CaptureBitmap(), nullptr) << "the thumbnail path captures nothing";

    // Over the content rectangle, directly below the lens, shown without being activated.
    EXPECT_TRUE(IsWindowVisible(thumb));
    EXPECT_TRUE(SameRect(WindowRect(thumb), RECT{324, 271, 524, 471})) << Text(WindowRect(thumb));
    EXPECT_EQ(GetWindow(LensWindow(), GW_HWNDNEXT), thumb);
    EXPECT_NE(GetForegroundWindow(), thumb);
    EXPECT_NE(GetActiveWindow(), thumb);
    const LONG style = GetWindowLongA(thumb, GWL_STYLE), ex = GetWindowLongA(thumb, GWL_EXSTYLE);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_EQ(ThumbForm->Scale, 4);

    // One registration: the pattern under the centre (424, 371), into the thumbnail window.
    const auto registered = TheDouble().Calls("DwmRegisterThumbnail");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].destination, thumb);
    EXPECT_EQ(registered[0].source, pattern.window());
    EXPECT_EQ(registered[0].result, S_OK);
    EXPECT_EQ(ThumbForm->Thumbnail, registered[0].thumbnail);
    EXPECT_EQ(ThumbForm->SourceWindow, pattern.window());

    // Every update: both rectangles and the visibility; 50 x 50 from under the middle, in the
    // pattern's outer coordinates, onto the whole client area.
    const auto updates = TheDouble().Calls("DwmUpdateThumbnailProperties");
    ASSERT_FALSE(updates.empty());
    for (const DwmCall& u : updates) {
        EXPECT_EQ(u.thumbnail, registered[0].thumbnail);
        EXPECT_EQ(u.properties.dwFlags, kRectsAndVisible);
        EXPECT_TRUE(u.properties.fVisible);
        EXPECT_TRUE(SameRect(u.properties.rcDestination, RECT{0, 0, 200, 200})) << Text(u.properties.rcDestination);
        EXPECT_TRUE(SameRect(u.properties.rcSource, RECT{199, 196, 249, 246})) << Text(u.properties.rcSource);
    }
    // The colorization colour C0112233 as the background.
    EXPECT_EQ(ThumbForm->Color, RGB(0x11, 0x22, 0x33));

    // A zoom change re-places it at once: 25 x 25 now.
    A->SetScaling(8);
    EXPECT_EQ(ThumbForm->Scale, 8);
    const DwmCall last = Last("DwmUpdateThumbnailProperties");
    EXPECT_TRUE(SameRect(last.properties.rcSource, RECT{211, 208, 236, 233})) << Text(last.properties.rcSource);
    EXPECT_EQ(TheDouble().Calls("DwmRegisterThumbnail").size(), 1u) << "the same window stays registered";
}

// A click on the page away from the lens: the screen still shows the lens's frame, and under its
// glass the thumbnail window directly below it, not the page (judged from the screen, on both
// kinds of desktop; the screens before and after are saved).
TEST_F(Thumb, AClickOnThePageKeepsTheLensAndItsThumbnailWindowOnTopOfTheScreen) {
    test::PatternWindow page(40, 80, 900, 640, test::TestPattern(900, 640), test::PatternWindow::Kind::Page);
    A->SetScaling(2);
    TacMagnForm& lens = Open(400, 250);
    const HWND thumb = ThumbWindow();
    ASSERT_NE(thumb, nullptr);
    const RECT content = WindowRect(thumb);
    const int w = content.right - content.left, h = content.bottom - content.top;
    auto check = [&](const std::string& shot) {
        PumpFor(600);
        const std::string path = test::SaveScreenshot("order-" + test::DesktopKind() + "-thumb-" + shot + ".png");
        std::printf("screenshot: %s\n", path.c_str());
        const test::LensOnScreen frame = test::ReadLensOnScreen(lens, nullptr);
        EXPECT_GT(frame.opaque, 1000u);
        EXPECT_GE(frame.asLens * 100, frame.opaque * 95) << shot << ": the lens's frame is not on the screen";
        // The thumbnail window's own pixels (Wine keeps each window's apart) against the screen.
        forms::Dib24 own(w, h);
        {
            forms::WindowDC from(thumb);
            BitBlt(own.dc(), 0, 0, w, h, from.get(), 0, 0, SRCCOPY);
            GdiFlush();
        }
        const std::vector<std::uint8_t> screen = test::ReadScreen(content.left, content.top, w, h).bgr;
        // Where the glass is clear (alpha 1 at most), within a step of the blend.
        const RECT at = WindowRect(LensWindow());
        const core::PixelView32 picture = lens.LensBitmap.view();
        std::size_t clear = 0, same = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (picture.at(content.left - at.left + x, content.top - at.top + y)[3] > 1) continue;
                ++clear;
                const std::uint8_t* a = own.view().at(x, y);
                const std::uint8_t* b = &screen[(static_cast<std::size_t>(y) * w + x) * 3];
                same += std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
            }
        EXPECT_GT(clear, 100u);
        EXPECT_GE(same * 100, clear * 95) << shot << ": of " << clear << " pixels under the clear glass, " << same
                                          << " show the thumbnail window";
        EXPECT_EQ(GetWindow(LensWindow(), GW_HWNDNEXT), thumb) << shot << ": the thumbnail window is not directly below";
    };
    check("before-click-on-page");
    POINT away{60, 560};
    ClientToScreen(page.window(), &away);
    desktop::Click(away);
    check("after-click-on-page");
    EXPECT_EQ(GetForegroundWindow(), page.window());
    EXPECT_NE(GetActiveWindow(), LensWindow());
}

TEST_F(Thumb, AWheelZoomReplacesTheThumbnailAtTheNewZoom) {
    Backdrop pattern(200, 150, 600, 500);
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 250);
    lens.Timer1->SetEnabled(false); // from here on only the zoom re-places the thumbnail
    test::Focus(LensWindow());
    PumpFor(40);
    struct Step {
        int delta, zoom;
        RECT source; // in the pattern's coordinates, under the content's centre (424, 371)
    } steps[] = {{480, 8, {211, 208, 236, 233}}, {-480, 4, {199, 196, 249, 246}}};
    for (const Step& step : steps) {
        const std::size_t pushes = Pushes.size();
        const std::size_t updates = TheDouble().Calls("DwmUpdateThumbnailProperties").size();
        InputThread script([&] {
            test::MouseMoveTo(424, 371);
            test::MouseWheel(424, 371, step.delta);
        });
        script.Join();
        PumpFor(30);
        EXPECT_EQ(A->Scaling(), step.zoom);
        EXPECT_EQ(ThumbForm->Scale, step.zoom);
        EXPECT_EQ(Pushes.size(), pushes + 1) << "the zoom repaints the lens once";
        EXPECT_EQ(TheDouble().Calls("DwmUpdateThumbnailProperties").size(), updates + 1);
        const DwmCall last = Last("DwmUpdateThumbnailProperties");
        EXPECT_TRUE(SameRect(last.properties.rcSource, step.source)) << Text(last.properties.rcSource);
    }
    EXPECT_TRUE(lens.N2x1->Checked());
    EXPECT_EQ(TheDouble().Calls("DwmRegisterThumbnail").size(), 1u) << "the same window stays registered";
}

TEST_F(Thumb, TheTimerReplacesTheThumbnailWindowAndDoesNotRepaintTheLens) {
    Backdrop pattern(100, 100, 800, 600);
    TacMagnForm& lens = Open(300, 250);
    PumpFor(60);
    const std::size_t pushes = Pushes.size();
    const std::size_t updates = TheDouble().Calls("DwmUpdateThumbnailProperties").size();
    SetWindowPos(ThumbWindow(), nullptr, 0, 0, 40, 40, SWP_NOZORDER | SWP_NOACTIVATE);
    PumpFor(250);
    EXPECT_TRUE(SameRect(WindowRect(ThumbWindow()), RECT{324, 271, 524, 471})) << Text(WindowRect(ThumbWindow()));
    // Put back where it was, the thumbnail's rectangles are those already accepted.
    EXPECT_EQ(TheDouble().Calls("DwmUpdateThumbnailProperties").size(), updates) << "an unchanged thumbnail was updated";
    EXPECT_EQ(Pushes.size(), pushes) << "the timer repainted the lens";
    EXPECT_TRUE(lens.Timer1->Running());
}

TEST_F(Thumb, WhateverMovesTheLensTheThumbnailWindowStaysDirectlyBelowItAndThePageStaysTheSource) {
    Backdrop page(0, 0, 1000, 800);
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 250);
    const HWND h = LensWindow(), thumb = ThumbWindow();
    std::unique_ptr<test::PatternWindow> other;
    struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"a host's move", [&] { SetWindowPos(h, nullptr, 360, 280, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"a host's resize", [&] { SetWindowPos(h, nullptr, 0, 0, 320, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"a zoom", [&] { A->SetScaling(8); }},
        // Whatever raised it (on Windows its activation does: Wine activates it when the active
        // lens is hidden), the lens's next placement puts it back.
        {"the thumbnail window raised above the lens, then a host's move",
         [&] {
             SetWindowPos(thumb, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             EXPECT_EQ(GetWindow(thumb, GW_HWNDNEXT), h);
             SetWindowPos(h, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
         }},
        {"the lens brought to the front past another top-most window",
         [&] {
             other = std::make_unique<test::PatternWindow>(900, 700, 100, 100, test::TestPattern(100, 100));
             EXPECT_EQ(GetWindow(other->window(), GW_HWNDNEXT), h);
             A->Popup(-1, -1);
         }},
        {"the lens hidden and shown again",
         [&] {
             lens.Hide();
             lens.Show();
         }},
        {"a drag by real input",
         [&] {
             InputThread script([] { Drag({450, 400}, {520, 430}, 6); });
             script.Join();
         }},
    };
    const std::vector<std::pair<HWND, std::string>> names = {
        {page.window(), "page"}, {h, "lens"}, {thumb, "thumbnail window"}};
    for (const Step& step : steps) {
        const std::size_t before = TheDouble().Calls("DwmRegisterThumbnail").size();
        step.act();
        // At once, before any tick of the timer.
        EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), thumb) << step.what;
        EXPECT_EQ(ThumbForm->SourceWindow, page.window()) << step.what;
        PumpFor(60);
        EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), thumb) << step.what << ", after the timer's ticks";
        EXPECT_EQ(ThumbForm->SourceWindow, page.window()) << step.what << ", after the timer's ticks";
        std::vector<DwmCall> now = TheDouble().Calls("DwmRegisterThumbnail");
        now.erase(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(std::min(before, now.size())));
        std::printf("%s: registrations: %s\n", step.what, now.empty() ? "(none: the page stays)" : SourceNames(now, names).c_str());
        EXPECT_TRUE(now.empty()) << step.what << ": " << SourceNames(now, names);
    }
    EXPECT_EQ(SourceNames(TheDouble().Calls("DwmRegisterThumbnail"), names), "page");
}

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
