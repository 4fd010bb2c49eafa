// The lens's zoom menu, opened with a real right-click and chosen with the mouse: the zoom, the
// tick, which magnifier it writes, and a magnifier's own menu in its place.
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- the menu

TEST_F(Lens, ChoosingAZoomFromTheRealMenuZoomsAtOnceWritesScalingAndMovesTheTick) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    EXPECT_TRUE(lens.N2x1->Checked());
    lens.Timer1->SetEnabled(false); // every push below comes from the zoom change
    PumpFor(40);
    Pushes.clear();
    bool menuShown = false;
    InputThread script([&] {
        RightClick(425, 425);
        menuShown = desktop::WaitForMenu(2000).window != nullptr;
        ChooseMenuItem(2); // "8x"
    });
    script.Join();
    PumpFor(40);
    ASSERT_TRUE(menuShown) << "the right button's release opened no menu";
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 8);
    EXPECT_TRUE(lens.N8x1->Checked());
    EXPECT_FALSE(lens.N2x1->Checked());
    EXPECT_GE(PushesFor(8), 1u) << "the zoom change did not refresh the lens";
    EXPECT_EQ(PushesFor(4), 0u);

    // A change from outside zooms the lens and leaves the tick.
    A->SetScaling(16);
    EXPECT_EQ(lens.Scale, 16);
    EXPECT_TRUE(lens.N8x1->Checked());
    EXPECT_FALSE(lens.N16x1->Checked());
}

TEST_F(Lens, TwoMagnifiersTheMenuWritesOnlyTheOneThatOpenedTheLens) {
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    B = forms::MakeOwned<TsMagnifier>(nullptr);
    B->SetScaling(8);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 4);
    EXPECT_TRUE(lens.N2x1->Checked());
    InputThread script([] {
        RightClick(425, 425);
        ChooseMenuItem(1); // "4x": A holds 4 already, so nothing refreshes
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 4);
    EXPECT_TRUE(lens.N2x1->Checked());
}

TEST_F(Lens, AMagnifiersOwnMenuReplacesTheZoomMenu) {
    forms::Owned<forms::TPopupMenu> own = forms::MakeOwned<forms::TPopupMenu>(nullptr);
    int clicks = 0;
    own->Add("Mine")->OnClick = [&](forms::TObject*) { ++clicks; };
    A->PopupMenu = own.get();
    A->SetScaling(4);
    TacMagnForm& lens = Open(300, 300);
    EXPECT_EQ(lens.PopupMenu, own.get());
    EXPECT_FALSE(lens.N2x1->Checked()) << "the built-in menu is not ticked when it is replaced";
    InputThread script([] {
        RightClick(425, 425);
        ChooseMenuItem(0);
    });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(clicks, 1);
    // The wheel still zooms, and still leaves the built-in menu unticked.
    test::Focus(LensWindow());
    TurnWheel(425, 425, {480});
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_FALSE(lens.N8x1->Checked());
    A.reset(); // the lens goes before the menu it shows
}

} // namespace
} // namespace vz::magnifier
