// Closing the lens on the composition path, and destroying its magnifier: no thumbnail window and
// no thumbnail is left, also after a thousand cycles.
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
