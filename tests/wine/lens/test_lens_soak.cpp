// Nothing leaks: a thousand lenses opened and closed, and ten thousand ticks on the windows path.
#include "magnifier/capture.hpp"
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- nothing leaks

class LensSoak : public Lens {
protected:
    LensSoak() : Lens(110000) {}
};

TEST_F(LensSoak, AThousandOpenCloseCyclesLeaveNoResourceBehind) {
    for (int i = 0; i < 1000; ++i) {
        A->Popup(i % 7 * 50, i % 5 * 40);
        const HWND h = LensWindow();
        if (i % 2) {
            A->Hide();
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }, 2000)) << "cycle " << i;
        } else {
            B = forms::MakeOwned<TsMagnifier>(nullptr);
            B.reset();
            ASSERT_FALSE(IsWindow(h));
        }
        ASSERT_EQ(forms::CountLive(), before_) << "after cycle " << i;
    }
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) noexcept {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Top-level windows of this thread, visible or not.
int ThreadWindows() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}

TEST_F(LensSoak, TenThousandTicksOnTheWindowsPathKeepTheCountsFlat) {
    // Two windows beneath, one of them shaped, so that every tick copies from window DCs and
    // reads a window region; every other pair of ticks is drawn for another place, so half of
    // them compose and push and half stop after the capture.
    test::PatternWindow lower(60, 60, 200, 200, test::TestPattern(200, 200));
    test::PatternWindow upper(120, 120, 160, 160, test::ChartPattern(160, 160));
    SetWindowRgn(upper.window(), CreateEllipticRgn(0, 0, 160, 160), TRUE);
    A->Width = A->Height = 150;
    TacMagnForm& lens = Open(100, 100);
    lens.Timer1->SetEnabled(false);
    ASSERT_EQ(ChosenCaptureWay(), CaptureWay::Windows);
    PumpFor(40);
    const forms::LiveCounts open = forms::CountLive();
    const int windows = ThreadWindows();
    Pushes.clear();
    Pushes.reserve(5100);
    for (int i = 0; i < 10000; ++i) {
        lens.RefreshLens(101 - (i / 2) % 2, 100);
        if (i % 2000 == 0) {
            ASSERT_EQ(forms::CountLive(), open) << "after tick " << i;
        }
    }
    EXPECT_EQ(forms::CountLive(), open);
    EXPECT_EQ(ThreadWindows(), windows);
    EXPECT_EQ(Pushes.size(), 5000u);
}

} // namespace
} // namespace vz::magnifier
