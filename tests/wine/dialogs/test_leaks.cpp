// A thousand cancelled dialogs of each kind, with the plug-in's code linked in so the form layer's
// live counts are this program's: no GDI object or window is left behind, and the host's strings
// are untouched. The dialogs are cancelled as they appear, with no one at the keyboard. (That no
// host string block stays alive is checked through the real DLL, in test_authoring.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "forms/handles.hpp"
#include "plugin/edit_actions.hpp"
#include "plugin/plug_in_utils.hpp"
#include "tests/wine/dialogs/dialog_support.hpp"

namespace {

using namespace vz;

// ---- nothing leaks

struct Cycle {
    const char* name;
    std::int32_t id; // 0: the about box
};

void PrintTo(const Cycle& c, std::ostream* os) { *os << c.name; }

class Leaks : public ::testing::TestWithParam<Cycle> {};

TEST_P(Leaks, AThousandCancelledDialogsLeaveNoGdiObjectOrWindow) {
    constexpr int kCycles = 1000;
    test::Watchdog watchdog(280000);
    plugin::HostStr params[2] = {nullptr, nullptr};
    plugin::SetHostStr(params[0], "Rectangle1");
    plugin::SetHostStr(params[1], "4");
    const plugin::HostStr before[2] = {params[0], params[1]};
    auto open = [&] {
        if (GetParam().id == 0)
            plugin::About();
        else
            EXPECT_FALSE(plugin::EditAction(GetParam().id, params, 1));
    };
    test::CancelEveryDialog cancel;
    ASSERT_EQ(forms::CountLive(), forms::LiveCounts{});
    // The system makes windows of its own for a thread's first windows (its input method's), and
    // keeps them: the count of the thread's windows starts after one dialog.
    open();
    EXPECT_EQ(forms::CountLive(), forms::LiveCounts{});
    const int windows = test::CountThreadWindows();
    for (int i = 0; i < kCycles; ++i) open();
    EXPECT_EQ(test::CancelEveryDialog::count(), kCycles + 1);
    EXPECT_EQ(forms::CountLive(), forms::LiveCounts{});
    EXPECT_EQ(test::CountThreadWindows(), windows);
    EXPECT_EQ(params[0], before[0]);
    EXPECT_EQ(params[1], before[1]);
    plugin::FreeHostStr(params[0]);
    plugin::FreeHostStr(params[1]);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, Leaks,
                         ::testing::Values(Cycle{"VizornoCreate", 1}, Cycle{"VizornoExecute", 3},
                                           Cycle{"VizornoClose", 4}, Cycle{"About", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
