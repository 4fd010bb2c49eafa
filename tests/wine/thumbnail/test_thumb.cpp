// The lens on the desktop-composition path under Wine, against the real lens and thumbnail
// window, real input, and the composition library's test double as the system's library. The
// double's record of calls is what the window manager would have been asked to do.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/compose.hpp"
#include "core/geometry.hpp"
#include "forms/handles.hpp"
#include "forms/dib.hpp"
#include "desktop/input.hpp"
#include "tests/wine/thumbnail/thumb_support.hpp"

namespace vz::magnifier {
namespace {

using test::DwmCall;
using desktop::InputThread;
using test::PumpFor;
using test::Push;
using test::Pushes;
using test::PumpUntil;
using test::RecordPixels;
using test::WindowRect;
using test::TheDouble;

constexpr DWORD kRectsAndVisible = DWM_TNP_RECTDESTINATION | DWM_TNP_RECTSOURCE | DWM_TNP_VISIBLE;

// How a layered test window is drawn: with a constant alpha or a colour key
// (SetLayeredWindowAttributes), or with per-pixel alpha through UpdateLayeredWindow, whose
// attributes cannot be read back.
enum class Layering { Alpha0, Alpha255, ColourKey, PerPixelClear };

// A pattern window turned layered once shown, as overlays are made, drawn as `how`, and
// click-through (WS_EX_TRANSPARENT) when asked.
class LayeredWindow : public Backdrop {
public:
    LayeredWindow(int left, int top, int width, int height, Layering how, bool clickThrough)
        : Backdrop(left, top, width, height) {
        const HWND w = window();
        SetWindowLongA(w, GWL_EXSTYLE,
                       GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_LAYERED | (clickThrough ? WS_EX_TRANSPARENT : 0));
        switch (how) {
        case Layering::Alpha0: SetLayeredWindowAttributes(w, 0, 0, LWA_ALPHA); break;
        case Layering::Alpha255: SetLayeredWindowAttributes(w, 0, 255, LWA_ALPHA); break;
        case Layering::ColourKey: SetLayeredWindowAttributes(w, RGB(1, 2, 3), 0, LWA_COLORKEY); break;
        case Layering::PerPixelClear: {
            forms::ClientDC screen;
            forms::MemoryDC picture(screen.get());
            BITMAPINFO info{};
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            forms::Bitmap clear(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
            forms::SelectScope select(picture.get(), clear.get());
            POINT at{left, top}, origin{0, 0};
            SIZE size{width, height};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            UpdateLayeredWindow(w, screen.get(), &at, &size, picture.get(), &origin, 0, &blend, ULW_ALPHA);
            break;
        }
        }
    }
};

// ---- fixture: Thumb (thumb_support.hpp): magnifier A, the double reset, every push watched

// ---- the path decision

TEST_F(Thumb, CompositionDecidesThePathOnceForEachLens) {
    struct Case {
        BOOL flag;
        HRESULT result;
        bool thumbnail;
    };
    const Case cases[] = {{TRUE, S_OK, true}, {FALSE, S_OK, false}, {TRUE, E_FAIL, false}};
    for (const Case& c : cases) {
        TheDouble().Reset();
        TheDouble().SetComposition(c.flag, c.result);
        A->Popup(300, 300);
        ASSERT_TRUE(PumpUntil([] { return LensShown; }));
        TacMagnForm& lens = *MagnForm;
        EXPECT_EQ(ThumbForm != nullptr, c.thumbnail) << "flag " << c.flag << ", result 0x" << std::hex << c.result;
        EXPECT_EQ(lens.CaptureBitmap() == nullptr, c.thumbnail) << "flag " << c.flag;
        EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), 1u);
        // The path stays as decided while the lens is open and no notice of a change comes.
        TheDouble().SetComposition(!c.thumbnail, S_OK);
        PumpFor(80);
        EXPECT_EQ(ThumbForm != nullptr, c.thumbnail);
        EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), 1u);
        const HWND h = LensWindow();
        A->Hide();
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    }
}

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

TEST_F(Thumb, NoVisibleWindowUnderTheCentreUnregistersAndRegistersNone) {
    auto pattern = std::make_unique<Backdrop>(200, 150, 600, 500);
    Open(300, 250);
    const HWND thumb = ThumbWindow();
    ASSERT_EQ(ThumbForm->SourceWindow, pattern->window());
    const HTHUMBNAIL first = ThumbForm->Thumbnail;

    // Directly below the thumbnail window: a hidden window over the centre and a visible one
    // beside it. Neither qualifies, so the pattern stays the source.
    // The hidden one is shown away from the lens and hidden before it goes over the centre: a
    // window shown there would be a fair source for as long as it is seen, and the lens puts
    // itself back above a window shown after it.
    Backdrop beside(0, 0, 100, 100);
    Backdrop hidden(900, 600, 252, 250);
    ShowWindow(hidden.window(), SW_HIDE);
    SetWindowPos(beside.window(), thumb, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(hidden.window(), thumb, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(thumb, GW_HWNDNEXT), hidden.window());
    PumpFor(100);
    EXPECT_EQ(ThumbForm->SourceWindow, pattern->window());
    EXPECT_EQ(TheDouble().Calls("DwmRegisterThumbnail").size(), 1u);

    // The pattern goes: nothing visible is left under the centre.
    pattern.reset();
    ASSERT_TRUE(PumpUntil([&] { return ThumbForm->SourceWindow == nullptr; }, 1000));
    PumpFor(100);
    EXPECT_EQ(ThumbForm->Thumbnail, nullptr);
    EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
    const auto unregistered = TheDouble().Calls("DwmUnregisterThumbnail");
    ASSERT_EQ(unregistered.size(), 1u);
    EXPECT_EQ(unregistered[0].thumbnail, first);
    const auto registered = TheDouble().Calls("DwmRegisterThumbnail");
    ASSERT_EQ(registered.size(), 2u) << "one attempt for none, and no more while none qualifies";
    EXPECT_EQ(registered[1].source, nullptr);
    EXPECT_NE(registered[1].result, S_OK);
}

TEST_F(Thumb, DraggingTheLensAcrossTheBoundaryOfTwoWindowsReregistersOnce) {
    Backdrop left(100, 100, 400, 600);
    Backdrop right(500, 100, 400, 600);
    Open(180, 250); // centre of the content at (304, 371), over the left window
    ASSERT_EQ(ThumbForm->SourceWindow, left.window());
    InputThread script([] { Drag({305, 375}, {705, 395}, 10); });
    script.Join();
    PumpFor(150);
    EXPECT_EQ(WindowRect(LensWindow()).left, 580);
    EXPECT_EQ(ThumbForm->SourceWindow, right.window());

    const auto registered = TheDouble().Calls("DwmRegisterThumbnail");
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].source, left.window());
    EXPECT_EQ(registered[1].source, right.window());
    // The first thumbnail is unregistered once, right before the second registration, and every
    // update after that goes to the second.
    const auto calls = TheDouble().Calls();
    std::size_t second = 0;
    int unregisteredFirst = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].Is("DwmRegisterThumbnail") && calls[i].source == right.window()) second = i;
        if (calls[i].Is("DwmUnregisterThumbnail") && calls[i].thumbnail == registered[0].thumbnail) {
            ++unregisteredFirst;
            EXPECT_TRUE(i + 1 < calls.size() && calls[i + 1].Is("DwmRegisterThumbnail")) << "at call " << i;
        }
    }
    EXPECT_EQ(unregisteredFirst, 1);
    for (std::size_t i = second + 1; i < calls.size(); ++i)
        if (calls[i].Is("DwmUpdateThumbnailProperties")) {
            EXPECT_EQ(calls[i].thumbnail, registered[1].thumbnail) << "at call " << i;
        }
    EXPECT_EQ(TheDouble().LiveThumbnails(), 1);
}

// ---- the source: the window a person sees under the centre

TEST_F(Thumb, NeitherACloakedWindowNorAClickThroughOverlayOverThePageIsTheSourceInEitherOrder) {
    const int pw = std::min(GetSystemMetrics(SM_CXSCREEN), 1280) & ~3, ph = std::min(GetSystemMetrics(SM_CYSCREEN), 1024);
    Backdrop page(0, 0, pw, ph, test::ChartPattern(pw, ph));
    // Over the content's centre (424, 371): a window the window manager does not draw, and a
    // top-most, fully transparent overlay over the whole screen that lets every click through.
    Backdrop cloaked(330, 280, 200, 180);
    TheDouble().SetCloaked(cloaked.window());
    LayeredWindow overlay(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), Layering::PerPixelClear,
                          true);
    SetWindowPos(overlay.window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    A->SetScaling(4);
    Open(300, 250);
    const std::vector<std::pair<HWND, std::string>> names = {{page.window(), "page"},
                                                             {cloaked.window(), "cloaked window"},
                                                             {overlay.window(), "overlay"},
                                                             {LensWindow(), "lens"},
                                                             {ThumbWindow(), "thumbnail window"}};
    struct Order {
        const char* what;
        HWND upper, lower;
    } orders[] = {{"overlay above the cloaked window", overlay.window(), cloaked.window()},
                  {"cloaked window above the overlay", cloaked.window(), overlay.window()}};
    for (const Order& order : orders) {
        const std::size_t before = TheDouble().Calls("DwmRegisterThumbnail").size();
        StackBelow(ThumbWindow(), {order.upper, order.lower});
        PumpFor(120);
        const std::vector<DwmCall> all = TheDouble().Calls("DwmRegisterThumbnail");
        const std::vector<DwmCall> now(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        std::printf("%s: registrations since the lens opened: %s\n", order.what, SourceNames(all, names).c_str());
        EXPECT_EQ(ThumbForm->SourceWindow, page.window()) << order.what << ": " << SourceNames(all, names);
        for (const DwmCall& r : now) EXPECT_EQ(r.source, page.window()) << order.what << ": " << SourceNames(now, names);
    }
    // The page is the only source there ever was, and the lens was asked whether each was cloaked.
    EXPECT_EQ(SourceNames(TheDouble().Calls("DwmRegisterThumbnail"), names), "page");
    bool asked = false;
    for (const DwmCall& c : TheDouble().Calls("DwmGetWindowAttribute"))
        if (c.window == cloaked.window() && c.attribute == DWMWA_CLOAKED) asked = true;
    EXPECT_TRUE(asked);
    const std::string path = test::SaveScreenshot("thumb_overlay.png");
    std::printf("screenshot: %s\n", path.c_str());
}

TEST_F(Thumb, LayeredWindowsThatShowNothingThereArePassedOverAndEveryOtherWindowCounts) {
    Backdrop page(100, 100, 800, 600);
    A->SetScaling(4);
    Open(300, 250);
    // Each lies over the content's centre, directly below the thumbnail window.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Backdrop>()> make;
        bool seen;
    };
    auto layered = [](Layering how, bool clickThrough) {
        return [=] { return std::make_unique<LayeredWindow>(330, 280, 200, 180, how, clickThrough); };
    };
    auto cloaked = [] {
        auto w = std::make_unique<Backdrop>(330, 280, 200, 180);
        TheDouble().SetCloaked(w->window());
        return w;
    };
    const Case cases[] = {
        {"layered, constant alpha 0", layered(Layering::Alpha0, false), false},
        {"layered, constant alpha 255", layered(Layering::Alpha255, false), true},
        {"layered, a colour key only", layered(Layering::ColourKey, false), true},
        // Its attributes cannot be read: it may show anything, so it counts.
        {"layered, per-pixel alpha", layered(Layering::PerPixelClear, false), true},
        {"layered, per-pixel alpha, click-through", layered(Layering::PerPixelClear, true), false},
        {"layered, constant alpha 255, click-through", layered(Layering::Alpha255, true), false},
        {"click-through but not layered",
         [] {
             auto w = std::make_unique<Backdrop>(330, 280, 200, 180);
             SetWindowLongA(w->window(), GWL_EXSTYLE, GetWindowLongA(w->window(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
             return w;
         },
         true},
        {"cloaked", cloaked, false},
        {"cloaked, on a system whose library has no DwmGetWindowAttribute",
         [&] {
             TheDouble().Fail("DwmGetWindowAttribute", E_NOTIMPL);
             return cloaked();
         },
         true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Backdrop> w = c.make();
        StackBelow(ThumbWindow(), {w->window()});
        PumpFor(80);
        std::printf("%s: the source is %s\n", c.what,
                    SourceNames({Last("DwmRegisterThumbnail")}, {{page.window(), "the page"}, {w->window(), "it"}}).c_str());
        EXPECT_EQ(ThumbForm->SourceWindow, c.seen ? w->window() : page.window()) << c.what;
        w.reset();
        EXPECT_TRUE(PumpUntil([&] { return ThumbForm->SourceWindow == page.window(); }, 1000)) << c.what;
    }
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

TEST_F(Thumb, TheWalkNeverTakesTheLensNorItsOwnWindowEvenWhenItLiesAboveTheLens) {
    Backdrop page(0, 0, 1000, 800);
    TacMagnForm& lens = Open(300, 250);
    lens.Timer1->SetEnabled(false); // nothing re-places the thumbnail window here
    const HWND h = LensWindow(), thumb = ThumbWindow();
    SetWindowPos(thumb, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(GetWindow(thumb, GW_HWNDNEXT), h);
    ThumbForm->FindSourceWindow();
    EXPECT_EQ(ThumbForm->SourceWindow, page.window()) << SourceNames(TheDouble().Calls("DwmRegisterThumbnail"),
                                                                     {{page.window(), "page"}, {h, "lens"}});
}

// ---- the thumbnail window on its own

TEST_F(Thumb, TheThumbnailWindowsDesignAndItsWorkedExamples) {
    Backdrop source(300, 200, 400, 300);
    forms::Owned<TThumbForm> t = forms::MakeOwned<TThumbForm>();
    const HWND h = t->Handle();
    EXPECT_EQ(t->SourceWindow, nullptr);
    EXPECT_EQ(t->Thumbnail, nullptr);
    EXPECT_EQ(t->Scale, 0);
    EXPECT_EQ(t->Left(), 0);
    EXPECT_EQ(t->Top(), 0);
    EXPECT_EQ(t->ClientWidth(), 237);
    EXPECT_EQ(t->ClientHeight(), 226);
    EXPECT_EQ(t->Color, GetSysColor(COLOR_BTNFACE));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Zoom 0: inert, no library call; the colour notice still recolours.
    t->SetBounds(100, 50, 700, 600);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    t->UpdateThumbnail();
    t->FindSourceWindow();
    EXPECT_TRUE(TheDouble().Calls().empty());
    TheDouble().SetColorization(0xFF445566);
    SendMessageA(h, kDwmColorizationColorChanged, 0, 0);
    ASSERT_EQ(TheDouble().Calls().size(), 1u);
    EXPECT_TRUE(TheDouble().Calls()[0].Is("DwmGetColorizationColor"));
    EXPECT_EQ(t->Color, RGB(0x44, 0x55, 0x66));
    EXPECT_EQ(t->SourceWindow, nullptr);

    // 700 x 600 at (100, 50), zoom 4: centre (450, 350) in the source window at (300, 200);
    // 175 x 150 from (362, 275) on the screen, destination the whole client area.
    t->Scale = 4;
    const core::Point centre = t->GetCentre();
    EXPECT_EQ(centre.x, 450);
    EXPECT_EQ(centre.y, 350);
    t->UpdateThumbnail();
    EXPECT_EQ(t->SourceWindow, source.window());
    DwmCall u = Last("DwmUpdateThumbnailProperties");
    EXPECT_TRUE(SameRect(u.properties.rcSource, RECT{362 - 300, 275 - 200, 537 - 300, 425 - 200}))
        << Text(u.properties.rcSource);
    EXPECT_TRUE(SameRect(u.properties.rcDestination, RECT{0, 0, 700, 600})) << Text(u.properties.rcDestination);
    EXPECT_EQ(u.thumbnail, t->Thumbnail);

    // Width 101, zoom 3: 33 wide, from 34 pixels in.
    t->SetBounds(300, 200, 101, 100);
    t->Scale = 3;
    t->UpdateThumbnail();
    u = Last("DwmUpdateThumbnailProperties");
    EXPECT_TRUE(SameRect(u.properties.rcSource, RECT{34, 33, 67, 66})) << Text(u.properties.rcSource);
    EXPECT_EQ(TheDouble().Calls("DwmRegisterThumbnail").size(), 1u);

    // A failed colour query: button face.
    TheDouble().Fail("DwmGetColorizationColor", E_FAIL);
    t->UpdateThumbnail();
    EXPECT_EQ(t->Color, GetSysColor(COLOR_BTNFACE));

    // Hiding unregisters; the next placement registers afresh.
    const HTHUMBNAIL first = t->Thumbnail;
    t->Hide();
    EXPECT_EQ(Last("DwmUnregisterThumbnail").thumbnail, first);
    EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
    EXPECT_EQ(t->Thumbnail, nullptr);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    t->UpdateThumbnail();
    EXPECT_EQ(TheDouble().LiveThumbnails(), 1);

    // Destroyed without being hidden: its thumbnail is unregistered all the same.
    const HTHUMBNAIL second = t->Thumbnail;
    t.reset();
    EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
    EXPECT_EQ(Last("DwmUnregisterThumbnail").thumbnail, second);
}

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

// ---- closing and destruction

TEST_F(Thumb, ClosingTheLensFreesTheThumbnailWindowAtOnce) {
    Backdrop pattern(100, 100, 800, 600);
    TacMagnForm& lens = Open(300, 250);
    const HWND h = LensWindow(), thumb = ThumbWindow();
    const HTHUMBNAIL registered = ThumbForm->Thumbnail;
    ASSERT_NE(registered, nullptr);
    bool freedAtOnce = false;
    lens.OnClose = [&, inner = lens.OnClose](forms::TObject* s, forms::TCloseAction& a) {
        inner(s, a);
        freedAtOnce = ThumbForm == nullptr && !IsWindow(thumb) && IsWindow(h) && TheDouble().LiveThumbnails() == 0;
    };
    test::Focus(h);
    InputThread script([] { test::KeyPress(VK_ESCAPE); });
    script.Join();
    EXPECT_TRUE(freedAtOnce) << "the thumbnail window outlived the close request";
    EXPECT_EQ(Last("DwmUnregisterThumbnail").thumbnail, registered);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
}

TEST_F(Thumb, DestroyingAnyMagnifierWithTheLensOpenLeavesNoThumbnailWindow) {
    Backdrop pattern(100, 100, 800, 600);
    for (bool other : {false, true}) {
        TheDouble().Reset();
        if (!A) A = forms::MakeOwned<TsMagnifier>(nullptr);
        Open(300, 250);
        const HWND thumb = ThumbWindow();
        ASSERT_TRUE(IsWindow(thumb));
        if (other) {
            B = forms::MakeOwned<TsMagnifier>(nullptr);
            B.reset();
        } else {
            A.reset();
        }
        EXPECT_EQ(MagnForm, nullptr);
        EXPECT_EQ(ThumbForm, nullptr);
        EXPECT_FALSE(IsWindow(thumb));
        EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
    }
}

class ThumbSoak : public Thumb {
protected:
    ThumbSoak() : Thumb(150000) {}
};

TEST_F(ThumbSoak, AThousandOpenCloseCyclesLeaveNothingBehind) {
    // Small, so the double's painting of it stays cheap; every content centre lies over it.
    Backdrop pattern(200, 200, 352, 200);
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 == 0) TheDouble().Reset(); // keeps the record short
        A->Popup(100 + i % 7 * 50, 100 + i % 5 * 40);
        const HWND h = LensWindow();
        ASSERT_TRUE(PumpUntil([] { return ThumbForm && ThumbForm->Thumbnail; }, 2000)) << "cycle " << i;
        const HWND thumb = ThumbWindow();
        if (i % 2) {
            A->Hide();
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }, 2000)) << "cycle " << i;
        } else {
            B = forms::MakeOwned<TsMagnifier>(nullptr);
            B.reset();
        }
        ASSERT_FALSE(IsWindow(thumb)) << "cycle " << i;
        ASSERT_EQ(TheDouble().LiveThumbnails(), 0) << "cycle " << i;
        ASSERT_EQ(forms::CountLive(), before_) << "after cycle " << i;
    }
}

} // namespace
} // namespace vz::magnifier
