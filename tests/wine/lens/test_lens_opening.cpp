// Opening the lens: where and how Popup shows it, a second Popup, a lens that cannot be shown,
// and the magnifier's zoom, clamped, reaching the open lens.
#include <optional>

#include "core/error.hpp"
#include "forms/platform.hpp"
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- opening

TEST_F(Lens, PopupOnAFreshMagnifierOpensTheDefaultLens) {
    EXPECT_EQ(A->Scaling(), 2);
    EXPECT_EQ(A->Width, 250);
    EXPECT_EQ(A->Height, 250);
    EXPECT_EQ(A->SizingMode, TacSizingMode::asmFreeAspectRatio);
    TacMagnForm& lens = Open();
    const HWND h = LensWindow();
    const RECT r = WindowRect(h);
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(r.right - r.left, 250);
    EXPECT_EQ(r.bottom - r.top, 250);
    EXPECT_EQ(r.left, (cx - 250) / 2);
    EXPECT_EQ(r.top, (cy - 250) / 2);
    EXPECT_EQ(lens.Scale, 2);
    EXPECT_EQ(lens.Magnifier, A.get());
    EXPECT_TRUE(lens.N1x1->Checked());
    for (forms::TMenuItem* other : {lens.N2x1, lens.N8x1, lens.N16x1}) EXPECT_FALSE(other->Checked());
    const LONG ex = GetWindowLongA(h, GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_LAYERED);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(h));
    char text[16] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "Mgn");
    EXPECT_FALSE(LensClosing);
    ASSERT_NE(lens.CaptureBitmap(), nullptr) << "the capture path owns a capture bitmap";
    EXPECT_FALSE(lens.CaptureBitmap()->empty());
    EXPECT_EQ(lens.CaptureBitmap()->width(), 100) << "the 200-pixel content's area at zoom 2";
    EXPECT_EQ(lens.FrameImage.width(), 120);
    EXPECT_EQ(ThumbForm, nullptr);

    // The timer refreshes by itself, and every push keeps the window where it is, at its size.
    // A still lens pushes again only once a push was refused: then no picture is known to be on
    // the screen, and every tick draws.
    ASSERT_TRUE(lens.Timer1->Running());
    EXPECT_EQ(lens.Timer1->Interval(), 20u);
    RefusePushes = true;
    A->SetScaling(3);
    const std::size_t first = Pushes.size();
    PumpFor(250);
    RefusePushes = false;
    EXPECT_GE(Pushes.size(), first + 5) << "the 20 ms timer does not refresh";
    for (const Push& p : Pushes) {
        EXPECT_EQ(p.window, h);
        EXPECT_FALSE(p.movesWindow);
        EXPECT_EQ(p.size.cx, 250);
        EXPECT_EQ(p.size.cy, 250);
        EXPECT_EQ(p.source.x, 0);
        EXPECT_EQ(p.source.y, 0);
        EXPECT_EQ(p.key, 0x1FFFFFFFu);
        EXPECT_EQ(p.blend.BlendOp, AC_SRC_OVER);
        EXPECT_EQ(p.blend.BlendFlags, 0);
        EXPECT_EQ(p.blend.SourceConstantAlpha, 255);
        EXPECT_EQ(p.blend.AlphaFormat, AC_SRC_ALPHA);
        EXPECT_EQ(p.flags, static_cast<DWORD>(ULW_ALPHA));
    }
    EXPECT_EQ(WindowRect(h).left, r.left);
}

TEST_F(Lens, PopupPlacesTheLensAsAskedAndASecondPopupOnlyBringsItForward) {
    A->Width = 300;
    A->Height = 200;
    TacMagnForm& lens = Open(-1, 100);
    const HWND h = LensWindow();
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);

    B = forms::MakeOwned<TsMagnifier>(nullptr);
    B->Width = B->Height = 500;
    B->SetScaling(8);
    B->Popup(400, 400);
    EXPECT_EQ(MagnForm, &lens);
    EXPECT_EQ(lens.Magnifier, A.get());
    r = WindowRect(h);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(lens.Scale, 8) << "B's zoom reached the open lens through its setter, not through Popup";
    EXPECT_TRUE(lens.N1x1->Checked());
}

TEST_F(Lens, PopupWithoutUpdateLayeredWindowFailsAndLeavesNoWindow) {
    std::optional<forms::SystemStandIn> none(
        forms::SystemStandIn::For<forms::SystemFn::UpdateLayeredWindow>(nullptr));
    try {
        A->Popup(-1, -1);
        FAIL() << "Popup opened a lens it cannot show";
    } catch (const core::Error& e) {
        EXPECT_NE(std::string(e.what()).find("UpdateLayeredWindow"), std::string::npos) << e.what();
    }
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_EQ(forms::CountLive(), before_);
    none.reset();
    Open(); // and once it is there again, the lens opens
}

// ---- zoom

TEST_F(Lens, ScalingIsClampedAndOnlyAChangeRefreshesTheOpenLens) {
    struct Case {
        std::int32_t assign, stored;
    } cases[] = {{20, 16}, {1, 2}, {0, 2}, {-5, 2}, {7, 7}, {16, 16}, {2, 2}};
    for (const Case& c : cases) {
        forms::Owned<TsMagnifier> m = forms::MakeOwned<TsMagnifier>(nullptr);
        m->SetScaling(c.assign);
        EXPECT_EQ(m->Scaling(), c.stored) << "assigned " << c.assign;
    }

    A->SetScaling(7);
    TacMagnForm& lens = Open();
    EXPECT_EQ(lens.Scale, 7);
    for (int i = 0; i < lens.PopupMenu1->Count(); ++i)
        EXPECT_FALSE(lens.PopupMenu1->Items(i)->Checked()) << "no item carries the tag 7";

    lens.Timer1->SetEnabled(false); // from here on only the setter pushes
    PumpFor(40);
    Pushes.clear();
    A->SetScaling(7); // the stored value: nothing, not even a refresh
    EXPECT_TRUE(Pushes.empty());
    RefusePushes = true; // so that a refresh at an unchanged zoom pushes too
    A->SetScaling(16);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_EQ(Pushes[0].scale, 16);
    A->SetScaling(20); // differs from the stored 16 before clamping: stores 16 again, applies again
    EXPECT_EQ(A->Scaling(), 16);
    EXPECT_EQ(Pushes.size(), 2u);
    A->SetScaling(16);
    EXPECT_EQ(Pushes.size(), 2u);
}

} // namespace
} // namespace vz::magnifier
