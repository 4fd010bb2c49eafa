#pragma once
// The fixture the lens's desktop tests start from: magnifier A (and B where a test needs two),
// every push of the lens watched, a watchdog, and the check that the lens leaves no window and
// no resource behind.
#include <gtest/gtest.h>

#include <windows.h>

#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::test {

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
