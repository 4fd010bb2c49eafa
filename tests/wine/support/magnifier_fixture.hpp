#pragma once
// The fixture the lens's desktop tests start from: magnifier A (and B where a test needs two),
// every push of the lens watched, a watchdog, and the check that the lens leaves no window and
// no resource behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::test {

// What the screen shows where the lens is, as a person sees it: of the pixels its last picture has
// opaque (the frame's rim, and on the capture path the enlarged page under the glass), how many
// show as the lens drew them and how many show the page's own pixel at that place instead.
struct LensOnScreen {
    std::size_t opaque = 0, asLens = 0, asPage = 0;
    bool ShowsTheLens() const { return opaque > 1000 && asLens * 100 >= opaque * 95 && asPage * 100 <= opaque * 10; }
};

inline LensOnScreen ReadLensOnScreen(magnifier::TacMagnForm& lens, PatternWindow* page) {
    LensOnScreen r;
    GdiFlush();
    const core::PixelView32 picture = lens.LensBitmap.view();
    const RECT at = WindowRect(lens.Handle());
    if (picture.width != at.right - at.left || picture.height != at.bottom - at.top) return r;
    const std::vector<std::uint8_t> screen = ReadScreen(at.left, at.top, picture.width, picture.height).bgr;
    POINT origin{0, 0};
    if (page) ClientToScreen(page->window(), &origin);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* drawn = picture.at(x, y);
            if (drawn[3] != 255) continue;
            ++r.opaque;
            const std::uint8_t* shown = &screen[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            if (std::memcmp(drawn, shown, 3) == 0) ++r.asLens;
            const int px = at.left + x - origin.x, py = at.top + y - origin.y;
            if (page && px >= 0 && py >= 0 && px < page->width() && py < page->height() &&
                std::memcmp(page->at(px, py), shown, 3) == 0)
                ++r.asPage;
        }
    return r;
}

// The kind of desktop the test runs on, as the Wine session names it: "plain" (no window manager,
// Wine's unmanaged windows) or "wm" (openbox, managed windows).
inline std::string DesktopKind() {
    const char* kind = std::getenv("VZ_DESKTOP_KIND");
    return kind && *kind ? kind : "plain";
}

class MagnifierTest : public ::testing::Test {
protected:
    explicit MagnifierTest(DWORD limit)
        : watchdog_(limit, ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    void SetUp() override {
        before_ = forms::CountLive();
        ASSERT_TRUE(WatchPushes()) << "USER32 has no UpdateLayeredWindow";
        A = forms::MakeOwned<magnifier::TsMagnifier>(nullptr);
    }

    void TearDown() override {
        A.reset();
        B.reset();
        PumpFor(30);
        StopWatchingPushes();
        EXPECT_EQ(magnifier::MagnForm, nullptr);
        EXPECT_EQ(forms::CountLive(), before_) << "the lens left resources behind";
        // A drag whose lens went away is never reported; the next test starts clean.
        magnifier::DragPending = false;
    }

    // Opens A's lens and waits for its first push.
    magnifier::TacMagnForm& Open(int x = -1, int y = -1) {
        A->Popup(x, y);
        EXPECT_NE(magnifier::MagnForm, nullptr);
        EXPECT_TRUE(PumpUntil([] { return magnifier::LensShown; })) << "the lens never pushed a picture";
        return *magnifier::MagnForm;
    }

    HWND LensWindow() { return magnifier::MagnForm ? magnifier::MagnForm->Handle() : nullptr; }

    Watchdog watchdog_;
    forms::LiveCounts before_;
    forms::Owned<magnifier::TsMagnifier> A, B;
};

} // namespace vz::test
