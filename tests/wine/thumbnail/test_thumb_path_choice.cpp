// The lens's path as the system's answers decide it, under Wine through the table of optional
// system functions: the version reported by a stand-in for RtlGetVersion, the composition answer
// by the library's double, and SetWindowDisplayAffinity either Wine's own (which fails) or a
// stand-in that succeeds. Wine's screen holds every window, the lens among them; the capture
// assembled from the windows beneath leaves it out.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/lens_path_choice.hpp"
#include "forms/handles.hpp"
#include "forms/platform.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/capture.hpp"
#include "magnifier/path_choice.hpp"
#include "tests/wine/dwm_double/dwm_double.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/magnifier_fixture.hpp"
#include "tests/wine/support/system_version.hpp"

namespace vz::magnifier {
namespace {

using forms::SystemFn;
using test::PumpFor;
using test::PumpUntil;
using test::TheDouble;

constexpr core::SystemVersion kTen2004Later{10, 0, 19045};

// ---- SetWindowDisplayAffinity, watched

struct AffinityCall {
    HWND window;
    DWORD affinity;
    BOOL result;
    DWORD error;
};
std::vector<AffinityCall> AffinityCalls;
bool PassOn = false; // to Wine's own function; otherwise every call succeeds
forms::SystemEntry<SystemFn::SetWindowDisplayAffinity>::Proc WinesAffinity = nullptr;

BOOL WINAPI WatchAffinity(HWND window, DWORD affinity) {
    BOOL result = TRUE;
    DWORD error = 0;
    if (PassOn) {
        SetLastError(0);
        result = WinesAffinity ? WinesAffinity(window, affinity) : FALSE;
        error = result ? 0 : GetLastError();
    }
    AffinityCalls.push_back({window, affinity, result, error});
    SetLastError(error);
    return result;
}

// A pattern window among the ordinary windows, for the lens to lie over.
class Backdrop : public test::PatternWindow {
public:
    Backdrop(int left, int top, int width, int height)
        : PatternWindow(left, top, width, height, test::TestPattern(width, height)) {
        SetWindowPos(window(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
};

class PathChoice : public test::MagnifierTest {
protected:
    PathChoice() : MagnifierTest(30000) {}

    void SetUp() override {
        ASSERT_TRUE(TheDouble().Ready()) << "the system's dwmapi.dll is not the test double: run the tests through "
                                            "./run test, which installs it, with WINEDLLOVERRIDES=dwmapi=n";
        TheDouble().Reset();
        MagnifierTest::SetUp();
        AffinityCalls.clear();
        PassOn = false;
        affinity_.emplace(forms::SystemStandIn::For<SystemFn::SetWindowDisplayAffinity>(&WatchAffinity));
        WinesAffinity = affinity_->Previous<SystemFn::SetWindowDisplayAffinity>();
    }

    void TearDown() override {
        MagnifierTest::TearDown();
        affinity_.reset();
        ForceCaptureWay(std::nullopt);
        EXPECT_EQ(ThumbForm, nullptr);
        if (TheDouble().Ready()) {
            EXPECT_EQ(TheDouble().LiveThumbnails(), 0) << "a thumbnail is still registered";
        }
    }

    void Close() {
        const HWND h = LensWindow();
        A->Hide();
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
        PumpFor(30);
    }

    static bool OnThumbnailPath() { return ThumbForm != nullptr && MagnForm && MagnForm->CaptureBitmap() == nullptr; }
    static bool OnCapturePath() { return ThumbForm == nullptr && MagnForm && MagnForm->CaptureBitmap() != nullptr; }

    std::optional<forms::SystemStandIn> affinity_;
};

TEST_F(PathChoice, TheSystemsAnswersDecideThePathOnceForEachLens) {
    struct Case {
        const char* what;
        core::SystemVersion version;
        BOOL composition; // the library's answer, where it is asked
        bool thumbnail;
        std::size_t compositionAsked, leaveOutAsked;
    };
    const Case cases[] = {
        {"Windows XP", {5, 1, 2600}, TRUE, false, 0, 0},
        {"Windows 7, composition off", {6, 1, 7601}, FALSE, false, 1, 0},
        {"Windows 7, composition on", {6, 1, 7601}, TRUE, true, 1, 0},
        {"Windows 8, composition reported off", {6, 2, 9200}, FALSE, true, 0, 0},
        {"Windows 10 1909, composition reported off", {10, 0, 18363}, FALSE, true, 0, 0},
        {"Windows 10 2004 on, Wine's SetWindowDisplayAffinity", kTen2004Later, FALSE, true, 0, 1},
    };
    PassOn = true;
    Backdrop page(150, 150, 600, 500);
    for (const Case& c : cases) {
        TheDouble().Reset();
        TheDouble().SetComposition(c.composition, S_OK);
        AffinityCalls.clear();
        const test::ReportedVersion version(c.version);
        Open(300, 300);
        PumpFor(120);
        EXPECT_EQ(OnThumbnailPath(), c.thumbnail) << c.what;
        EXPECT_EQ(OnCapturePath(), !c.thumbnail) << c.what;
        EXPECT_EQ(TheDouble().Calls("DwmIsCompositionEnabled").size(), c.compositionAsked) << c.what;
        ASSERT_EQ(AffinityCalls.size(), c.leaveOutAsked) << c.what;
        if (c.leaveOutAsked) {
            // Wine 8 has the function and refuses: not enough memory.
            EXPECT_EQ(AffinityCalls[0].window, LensWindow());
            EXPECT_EQ(AffinityCalls[0].affinity, 0x11u);
            EXPECT_EQ(AffinityCalls[0].result, FALSE);
            EXPECT_EQ(AffinityCalls[0].error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        }
        // The path stays while the lens is open, whatever the library says now.
        TheDouble().SetComposition(!c.composition, S_OK);
        PumpFor(80);
        EXPECT_EQ(OnThumbnailPath(), c.thumbnail) << c.what;
        Close();
    }
}

TEST_F(PathChoice, ALensLeftOutThatStillShowsInTheScreenCaptureMovesToTheThumbnailPathAndKeepsNothingOfTheOther) {
    Backdrop page(150, 150, 600, 500);
    // What a lens that took the thumbnail path at once holds, open and still.
    forms::LiveCounts direct;
    {
        TheDouble().SetComposition(TRUE, S_OK);
        const test::ReportedVersion seven({6, 1, 7601});
        Open(300, 300);
        PumpFor(200);
        ASSERT_TRUE(OnThumbnailPath());
        direct = forms::CountLive();
        Close();
    }
    TheDouble().Reset();
    AffinityCalls.clear();

    // The system says it left the lens out, but the screen Wine reads holds every window.
    const test::ReportedVersion version(kTen2004Later);
    ForceCaptureWay(CaptureWay::Screen);
    TacMagnForm& lens = Open(300, 300);
    const HWND h = lens.Handle();
    EXPECT_TRUE(OnCapturePath()) << "the lens starts on the capture path, on trial";
    ASSERT_EQ(AffinityCalls.size(), 1u);
    EXPECT_EQ(AffinityCalls[0].window, h);
    EXPECT_EQ(AffinityCalls[0].affinity, 0x11u);

    ASSERT_TRUE(PumpUntil([] { return ThumbForm != nullptr; })) << "the check never rejected the capture";
    EXPECT_TRUE(OnThumbnailPath());
    ASSERT_EQ(AffinityCalls.size(), 2u);
    EXPECT_EQ(AffinityCalls[1].window, h);
    EXPECT_EQ(AffinityCalls[1].affinity, 0u) << "the lens is shown in captures again";
    PumpFor(200);
    EXPECT_FALSE(TheDouble().Calls("DwmRegisterThumbnail").empty()) << "the thumbnail path is live";
    const std::string shot = test::SaveScreenshot("path_choice_rejected.png");
    std::printf("screenshot: %s\n", shot.c_str());
    EXPECT_EQ(forms::CountLive(), direct) << "the capture path left something behind";
    EXPECT_EQ(AffinityCalls.size(), 2u) << "the check ran once";
    Close();
}

TEST_F(PathChoice, ALensLeftOutWhoseCaptureHoldsNoneOfItsPixelsKeepsTheCapturePath) {
    Backdrop page(150, 150, 600, 500);
    const test::ReportedVersion version(kTen2004Later);
    // Under Wine every capture is assembled from the windows beneath, which leaves the lens out.
    TacMagnForm& lens = Open(300, 300);
    EXPECT_TRUE(OnCapturePath());
    PumpFor(300);
    EXPECT_TRUE(OnCapturePath()) << "the check rejected a capture without the lens";
    ASSERT_EQ(AffinityCalls.size(), 1u);
    EXPECT_EQ(AffinityCalls[0].affinity, 0x11u);
    EXPECT_TRUE(TheDouble().Calls("DwmRegisterThumbnail").empty());
    EXPECT_TRUE(test::ReadLensOnScreen(lens, &page).ShowsTheLens());
    const std::string shot = test::SaveScreenshot("path_choice_passed.png");
    std::printf("screenshot: %s\n", shot.c_str());

    // Settled: a capture that would now hold the lens changes nothing.
    ForceCaptureWay(CaptureWay::Screen);
    PumpFor(200);
    EXPECT_TRUE(OnCapturePath());
    EXPECT_EQ(AffinityCalls.size(), 1u);
    Close();
}

} // namespace
} // namespace vz::magnifier
