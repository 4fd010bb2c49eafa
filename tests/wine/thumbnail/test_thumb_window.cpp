// The thumbnail window on its own: its design, and its worked examples against the composition
// double.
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

// ---- the thumbnail window on its own

// The design, then the scenarios in turn on the same window, each a row: what it shows, and what
// it does and checks.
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

    auto showAgain = [&] {
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    };
    // A worked example: the window's bounds and zoom, the centre, and the source rectangle the
    // update carries in the source window's outer coordinates (the source lies at (300, 200)).
    auto example = [&](RECT bounds, int zoom, POINT centre, RECT rcSource) {
        return [=, &t, &source] {
            t->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
            t->Scale = zoom;
            EXPECT_EQ(t->GetCentre().x, centre.x);
            EXPECT_EQ(t->GetCentre().y, centre.y);
            t->UpdateThumbnail();
            EXPECT_EQ(t->SourceWindow, source.window());
            const DwmCall u = Last("DwmUpdateThumbnailProperties");
            EXPECT_TRUE(SameRect(u.properties.rcSource, rcSource)) << Text(u.properties.rcSource);
            const RECT whole{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
            EXPECT_TRUE(SameRect(u.properties.rcDestination, whole)) << Text(u.properties.rcDestination);
            EXPECT_EQ(u.thumbnail, t->Thumbnail);
            EXPECT_EQ(TheDouble().Calls("DwmRegisterThumbnail").size(), 1u) << "the same window stays registered";
        };
    };
    HTHUMBNAIL registered = nullptr;
    struct Scenario {
        const char* what;
        std::function<void()> run;
    };
    const Scenario scenarios[] = {
        {"zoom 0: inert, no library call; the colour notice still recolours",
         [&] {
             t->SetBounds(100, 50, 700, 600);
             showAgain();
             t->UpdateThumbnail();
             t->FindSourceWindow();
             EXPECT_TRUE(TheDouble().Calls().empty());
             TheDouble().SetColorization(0xFF445566);
             SendMessageA(h, kDwmColorizationColorChanged, 0, 0);
             ASSERT_EQ(TheDouble().Calls().size(), 1u);
             EXPECT_TRUE(TheDouble().Calls()[0].Is("DwmGetColorizationColor"));
             EXPECT_EQ(t->Color, RGB(0x44, 0x55, 0x66));
             EXPECT_EQ(t->SourceWindow, nullptr);
         }},
        // 175 x 150 from (362, 275) on the screen.
        {"700 x 600 at (100, 50), zoom 4: centre (450, 350)",
         example({100, 50, 800, 650}, 4, {450, 350}, {362 - 300, 275 - 200, 537 - 300, 425 - 200})},
        {"width 101, zoom 3: 33 wide, from 34 pixels in", example({300, 200, 401, 300}, 3, {350, 250}, {34, 33, 67, 66})},
        {"a failed colour query: button face",
         [&] {
             TheDouble().Fail("DwmGetColorizationColor", E_FAIL);
             t->UpdateThumbnail();
             EXPECT_EQ(t->Color, GetSysColor(COLOR_BTNFACE));
         }},
        {"hiding unregisters; the next placement registers afresh",
         [&] {
             const HTHUMBNAIL first = t->Thumbnail;
             t->Hide();
             EXPECT_EQ(Last("DwmUnregisterThumbnail").thumbnail, first);
             EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
             EXPECT_EQ(t->Thumbnail, nullptr);
             showAgain();
             t->UpdateThumbnail();
             EXPECT_EQ(TheDouble().LiveThumbnails(), 1);
             registered = t->Thumbnail;
         }},
        {"destroyed without being hidden: its thumbnail is unregistered all the same",
         [&] {
             t.reset();
             EXPECT_EQ(TheDouble().LiveThumbnails(), 0);
             EXPECT_EQ(Last("DwmUnregisterThumbnail").thumbnail, registered);
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        scenario.run();
        if (HasFatalFailure()) return;
    }
}

} // namespace
} // namespace vz::magnifier
