// The source of the thumbnail, the window a person sees under the centre of the content: none
// where none is seen, a new one once the lens crosses into it, never a cloaked window, a layered
// one that shows nothing there, the lens or the thumbnail window, nor one whose invisible
// border alone holds the centre.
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

// A window over the page with Windows 10's invisible border (7 pixels left, right and below),
// placed so that the content's centre (424, 371) falls in its frame or in its border. The
// thumbnail's source rectangle stays in the source's outer coordinates.
TEST_F(Thumb, TheSourceIsTheWindowWhoseVisibleFrameHoldsTheCentreNotItsInvisibleBorder) {
    Backdrop page(0, 0, 1000, 800);
    A->SetScaling(4);
    Open(300, 250);
    constexpr RECT kWindows10Border{7, 0, 7, 7};
    struct Case {
        const char* what;
        RECT outer;
        RECT inset;
        HRESULT frameQuery; // S_OK: the library answers
        bool source;
    };
    const Case cases[] = {
        {"the centre 4 pixels inside the left border", {421, 300, 721, 500}, kWindows10Border, S_OK, false},
        {"the centre 1 pixel inside the visible frame", {416, 300, 716, 500}, kWindows10Border, S_OK, true},
        {"the centre inside the bottom border", {300, 175, 600, 375}, kWindows10Border, S_OK, false},
        // An answer in other units than the window's rectangle (the frame is not scaled for a
        // caller that is not DPI aware: here the rectangle times 1.5, at (631, 450, 1081, 750))
        // does not lie within it: the rectangle counts.
        {"the centre inside the border, the frame answered in physical pixels at 150 %", {421, 300, 721, 500},
         {210, 150, -360, -250}, S_OK, true},
        // Last: the failure stays set.
        {"the centre inside the border, on a library without the frame query", {421, 300, 721, 500}, kWindows10Border,
         E_NOTIMPL, true},
    };
    for (const Case& c : cases) {
        if (c.frameQuery != S_OK) TheDouble().Fail("DwmGetWindowAttribute", c.frameQuery);
        Backdrop w(c.outer.left, c.outer.top, c.outer.right - c.outer.left, c.outer.bottom - c.outer.top);
        TheDouble().SetFrameInset(w.window(), c.inset);
        StackBelow(ThumbWindow(), {w.window()});
        PumpFor(80);
        const std::vector<std::pair<HWND, std::string>> names = {{page.window(), "the page"}, {w.window(), "the window"}};
        std::printf("%s: the source is %s\n", c.what, ThumbForm->SourceWindow == w.window() ? "the window" : "the page");
        EXPECT_EQ(ThumbForm->SourceWindow, c.source ? w.window() : page.window())
            << c.what << ": registrations " << SourceNames(TheDouble().Calls("DwmRegisterThumbnail"), names);
        bool asked = false;
        for (const DwmCall& a : TheDouble().Calls("DwmGetWindowAttribute"))
            asked |= a.window == w.window() && a.attribute == DWMWA_EXTENDED_FRAME_BOUNDS;
        EXPECT_TRUE(asked) << c.what << ": the frame of the window was never asked for";
        // 50 x 50 under the centre, from (399, 346) on the screen, in the source's outer coordinates.
        const RECT origin = c.source ? c.outer : RECT{0, 0, 1000, 800};
        const RECT source = Last("DwmUpdateThumbnailProperties").properties.rcSource;
        EXPECT_TRUE(SameRect(source, RECT{399 - origin.left, 346 - origin.top, 449 - origin.left, 396 - origin.top}))
            << c.what << ": " << Text(source);
    }
}

} // namespace
} // namespace vz::magnifier
