// Composition and the lens's path: decided once for each lens from the library's answer, and
// again when the window manager tells the lens that composition was switched on or off, when the
// path that fits then takes the other's place at once, with nothing of the other left behind.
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

// The alpha of the last pushed picture at the middle of the content: opaque on the capture path
// (the enlarged screen), nearly clear on the thumbnail path (the glass over the window below).
int MiddleAlpha() {
    const test::Push& p = Pushes.back();
    if (p.pixels.empty()) return -1;
    const core::Rect c = core::GetContentRect(core::Size{p.width, p.height});
    const int x = (c.left + c.right) / 2, y = (c.top + c.bottom) / 2;
    return p.pixels[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3];
}

TEST_F(Thumb, ACompositionChangeWhileTheLensIsOpenGivesItThePathThatNowFits) {
    Backdrop page(100, 100, 800, 600);
    test::RecordPixels = true;
    A->SetScaling(4);
    for (const bool startComposed : {true, false}) {
        const char* way = startComposed ? "on -> off" : "off -> on";
        TheDouble().Reset();
        TheDouble().SetComposition(startComposed);
        // On the capture path there is no thumbnail to wait for.
        if (startComposed)
            Open(300, 250);
        else
            MagnifierTest::Open(300, 250);
        const HWND h = LensWindow();
        TacMagnForm& lens = *MagnForm;
        ASSERT_EQ(ThumbForm != nullptr, startComposed) << way;
        const HWND before = ThumbWindow();
        const std::size_t pushes = Pushes.size();

        TheDouble().ChangeComposition(!startComposed);
        // At once, inside the notice: the other path, drawn.
        ASSERT_GT(Pushes.size(), pushes) << way << ": the lens did not draw at once";
        if (startComposed) {
            EXPECT_EQ(ThumbForm, nullptr) << way;
            EXPECT_FALSE(IsWindow(before)) << way << ": the thumbnail window was left behind";
            EXPECT_EQ(TheDouble().LiveThumbnails(), 0) << way;
            ASSERT_NE(lens.CaptureBitmap(), nullptr) << way;
            EXPECT_EQ(MiddleAlpha(), 255) << way << ": the picture does not carry the capture";
        } else {
            ASSERT_NE(ThumbForm, nullptr) << way;
            EXPECT_EQ(lens.CaptureBitmap(), nullptr) << way;
            const HWND thumb = ThumbWindow();
            EXPECT_TRUE(IsWindowVisible(thumb)) << way;
            EXPECT_EQ(GetWindow(h, GW_HWNDNEXT), thumb) << way;
            EXPECT_TRUE(SameRect(WindowRect(thumb), ContentOf(WindowRect(h)))) << way << ": " << Text(WindowRect(thumb));
            EXPECT_EQ(ThumbForm->SourceWindow, page.window()) << way;
            EXPECT_EQ(ThumbForm->Scale, 4) << way;
            EXPECT_EQ(TheDouble().LiveThumbnails(), 1) << way;
            EXPECT_LT(MiddleAlpha(), 255) << way << ": the picture still carries a capture";
        }
        EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), 2u) << way;
        // The same notice again changes nothing.
        const HWND now = ThumbWindow();
        TheDouble().ChangeComposition(!startComposed);
        EXPECT_EQ(ThumbWindow(), now) << way;

        // The lens goes on drawing where it is moved, and shows on the screen.
        SetWindowPos(h, nullptr, 360, 280, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpFor(300);
        if (const HWND thumb = ThumbWindow()) {
            EXPECT_TRUE(SameRect(WindowRect(thumb), ContentOf(WindowRect(h)))) << way << ": " << Text(WindowRect(thumb));
        }
        const std::string shot =
            test::SaveScreenshot(std::string("thumb_composition_") + (startComposed ? "on_off" : "off_on") + ".png");
        std::printf("%s: screenshot: %s\n", way, shot.c_str());
        EXPECT_TRUE(test::ReadLensOnScreen(lens, nullptr).opaque > 1000) << way;
        const test::LensOnScreen seen = test::ReadLensOnScreen(lens, nullptr);
        EXPECT_GE(seen.asLens * 100, seen.opaque * 95) << way << ": the lens's picture is not on the screen";

        // And closes cleanly with Escape (the fixture checks what is left).
        test::Focus(h);
        InputThread script([] { test::KeyPress(VK_ESCAPE); });
        script.Join();
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); })) << way;
        EXPECT_EQ(ThumbForm, nullptr) << way;
        EXPECT_EQ(TheDouble().LiveThumbnails(), 0) << way;
    }
}

} // namespace
} // namespace vz::magnifier
