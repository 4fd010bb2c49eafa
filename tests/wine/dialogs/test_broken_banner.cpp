// A module whose banner is broken: the about box refuses to open with a clear reason, shown to
// the author over the host's window, and leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "core/error.hpp"
#include "dialogs/about.hpp"
#include "forms/handles.hpp"
#include "host/dialog_driver.hpp"
#include "plugin/edit_actions.hpp"
#include "tests/wine/dialogs/dialog_support.hpp"

// Exercises a failing banner at two levels: making the form directly must throw, and nbAbout,
// which is noexcept, must turn the same failure into a dialog and then return. Both tests compare
// against one reason text, so the author sees exactly what the exception said. Window counts taken
// before and after show that neither path leaves a window.
extern "C" void NB_REGISTER nbAbout() noexcept;

namespace {

using namespace vz;

constexpr const char* kReason = "The picture BANNER cannot be shown. Invalid JPEG image: Premature end of JPEG file";

TEST(BrokenBanner, TheAboutBoxCannotBeMade) {
    const int windows = test::CountThreadWindows();
    try {
        // The throw leaves before form has a value, so no caller could release a half-made form.
        auto form = forms::MakeOwned<dialogs::TAboutFrm>(nullptr);
        ADD_FAILURE() << "the about box was made";
    } catch (const core::Error& e) {
        EXPECT_EQ(std::string(e.what()), kReason);
    }
    EXPECT_EQ(forms::CountLive(), forms::LiveCounts{});
    EXPECT_EQ(test::CountThreadWindows(), windows);
}

TEST(BrokenBanner, NbAboutShowsTheReasonAndReturns) {
    test::Watchdog watchdog(30000);
    const int windows = test::CountThreadWindows();
    // Enter comes last: it dismisses the message so that nbAbout can return.
    const host::DialogRun run = host::RunWithDialog(nbAbout, {{host::DialogStep::ExpectCaption, 0, "Vizorno"},
                                                              {host::DialogStep::ExpectLabel, 0, kReason},
                                                              {host::DialogStep::Keys, 0, "enter"}});
    EXPECT_TRUE(run.shown) << "the reason was not shown";
    EXPECT_TRUE(run.ok()) << (run.problems.empty() ? "" : run.problems.front());
    EXPECT_EQ(forms::CountLive(), forms::LiveCounts{});
    EXPECT_EQ(test::CountThreadWindows(), windows);
}

} // namespace
