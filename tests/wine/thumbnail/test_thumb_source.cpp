// The source of the thumbnail: the window whose visible frame holds the centre of the content,
// not one whose invisible resize border does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/wine/thumbnail/thumb_support.hpp"

namespace vz::magnifier {
namespace {

using test::DwmCall;
using test::PumpFor;
using test::TheDouble;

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
