// Closing the lens: by Escape, the menu's "Close" or Hide, with the shared state changing at once
// and the window going with its release; a destroyed magnifier takes the lens down.
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- closing

enum class CloseBy { Escape, CloseItem, Hide, OtherMagnifiersHide };

std::string CloseByName(CloseBy how) {
    switch (how) {
    case CloseBy::Escape: return "Escape";
    case CloseBy::CloseItem: return "CloseItem";
    case CloseBy::Hide: return "Hide";
    case CloseBy::OtherMagnifiersHide: return "OtherMagnifiersHide";
    }
    return "Unknown";
}

class LensCloses : public Lens, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(LensCloses, FlagsAndMagnFormChangeAtOnceAndTheWindowGoesWithItsRelease) {
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    EXPECT_TRUE(LensShown);
    bool closedAtOnce = false;
    lens.OnClose = [&, inner = lens.OnClose](forms::TObject* s, forms::TCloseAction& a) {
        inner(s, a);
        // Right after the close handling: the shared state has changed, the window is still there.
        closedAtOnce = !LensShown && LensClosing && MagnForm == nullptr && IsWindow(h) && a == forms::caFree;
    };
    switch (GetParam()) {
    case CloseBy::Escape: {
        test::Focus(h);
        InputThread script([] { test::KeyPress(VK_ESCAPE); });
        script.Join();
        break;
    }
    case CloseBy::CloseItem: {
        InputThread script([] {
            RightClick(425, 425);
            ChooseMenuItem(5); // "Close"
        });
        script.Join();
        break;
    }
    case CloseBy::Hide:
        A->Hide();
        break;
    case CloseBy::OtherMagnifiersHide:
        B = forms::MakeOwned<TsMagnifier>(nullptr);
        B->Hide();
        break;
    }
    PumpUntil([&] { return closedAtOnce; }, 1000);
    EXPECT_TRUE(closedAtOnce);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); })) << "the window outlived its queued release";
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_FALSE(LensShown);
    EXPECT_TRUE(LensClosing);

    Open(); // a new lens clears LensClosing when it is shown
    EXPECT_FALSE(LensClosing);
}

INSTANTIATE_TEST_SUITE_P(All, LensCloses,
                         ::testing::Values(CloseBy::Escape, CloseBy::CloseItem, CloseBy::Hide,
                                           CloseBy::OtherMagnifiersHide),
                         [](const auto& info) { return CloseByName(info.param); });

TEST_F(Lens, DestroyingAnyMagnifierDestroysTheLensAtOnceWithoutTheCloseEvent) {
    B = forms::MakeOwned<TsMagnifier>(nullptr);
    TacMagnForm& lens = Open();
    const HWND h = LensWindow();
    bool closeRaised = false;
    lens.OnClose = [&](forms::TObject*, forms::TCloseAction&) { closeRaised = true; };
    B.reset(); // not the one that opened it
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_FALSE(LensShown);
    EXPECT_TRUE(LensClosing);
    EXPECT_EQ(ThumbForm, nullptr);
    EXPECT_FALSE(closeRaised);
    A->Hide(); // nothing is open any more
}

TEST_F(Lens, AMagnifierDestroyedBeforeTheReleaseIsNotReadAgain) {
    A->SizingMode = TacSizingMode::asmFixedAspectRatio;
    int events = 0;
    A->OnMouseDown = [&](forms::TObject*, forms::TMouseButton, forms::TShiftState, int, int) { ++events; };
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    A->Hide();
    EXPECT_EQ(lens.Magnifier, nullptr);
    A.reset(); // gone before the lens's queued release
    ASSERT_TRUE(IsWindow(h));
    // The lens now behaves as asmNone with no events: the border is plain client area.
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(300 + 20, 300 + 100)), HTCLIENT);
    PumpUntil([&] { return !IsWindow(h); });
    EXPECT_EQ(events, 0);
}

} // namespace
} // namespace vz::magnifier
