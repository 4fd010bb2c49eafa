// The authoring entry points of the real DLL, served by nbhost's host, which sees every block and
// GDI object the plug-in makes and frees: a parameter of a megabyte, and a thousand dialogs of each
// kind, taken through every way out (cancelled, confirmed, an object picked or refused), leaving no
// live block, GDI object or window behind.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/windows.hpp"
#include "host/dialog_driver.hpp"
#include "host/host.hpp"
#include "tests/wine/dialogs/dialog_support.hpp"

namespace {

using namespace vz::desktop;
using namespace vz::host;
namespace test = vz::test;

class Authoring : public ::testing::Test {
protected:
    Authoring() : host(out, err) {}
    void SetUp() override { ASSERT_TRUE(host.Load("Vizorno.nbp")) << err.str(); }
    void TearDown() override {
        host.Shutdown();
        EXPECT_TRUE(host.Report()) << err.str();
    }
    std::ostringstream out, err;
    Host host;
};

std::string Megabyte(char first) {
    std::string s(1 << 20, ' ');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(first + i % 23);
    return s;
}

TEST_F(Authoring, AMegabyteParameterIsShownAndComesBackWhole) {
    test::Watchdog watchdog(60000);
    const std::string object = Megabyte('a'), value = Megabyte('A');
    EditOutcome outcome;
    const DialogRun run = RunWithDialog([&] { outcome = host.EditAction(1, {object, value}); },
                                        {{DialogStep::ExpectField, 1, object},
                                         {DialogStep::ExpectField, 2, value},
                                         {DialogStep::Press, 0, "OK"}});
    EXPECT_TRUE(run.ok()) << (run.problems.empty() ? "" : run.problems.front());
    EXPECT_TRUE(outcome.result);
    ASSERT_EQ(outcome.params.size(), 2u);
    EXPECT_TRUE(outcome.params[0] == object) << "the object's name came back changed";
    EXPECT_TRUE(outcome.params[1] == value) << "the value came back changed";
    EXPECT_EQ(outcome.replaced, (std::vector<bool>{true, true}));
    EXPECT_EQ(host.blocks().Live(), 0u);
}

// How the hook below ends each dialog, as the person at it would, once the dialog has painted
// itself (a timer's message comes only after every pending paint).
enum class Way { Cancel, Confirm, PickThenConfirm, PickRefusedThenCancel };
Way NextWay = Way::Cancel;
HWND Dialog = nullptr;

void CALLBACK EndDialog(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    KillTimer(nullptr, id);
    HWND form = std::exchange(Dialog, nullptr);
    if (!form || !IsWindow(form)) return;
    if (NextWay == Way::PickThenConfirm || NextWay == Way::PickRefusedThenCancel) {
        // A click on the picker: the button's own press and release.
        for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (ClassOf(c) == "VizornoSpeedButton") {
                PostMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                PostMessageA(c, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            }
    }
    if (NextWay == Way::Confirm || NextWay == Way::PickThenConfirm)
        PostMessageA(form, WM_COMMAND, IDOK, 0); // Enter
    else
        PostMessageA(form, WM_CLOSE, 0, 0); // the close box
}

LRESULT CALLBACK DialogActivated(int code, WPARAM wParam, LPARAM lParam) noexcept {
    if (code == HCBT_ACTIVATE && ClassOf(reinterpret_cast<HWND>(wParam)) == "VizornoForm") {
        Dialog = reinterpret_cast<HWND>(wParam);
        SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &EndDialog);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct Kind {
    const char* name;
    std::int32_t id; // 0: the about box
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class AuthoringCycles : public Authoring, public ::testing::WithParamInterface<Kind> {};

TEST_P(AuthoringCycles, AThousandDialogsLeaveNoBlockGdiObjectOrWindow) {
    constexpr int kCycles = 1000;
    test::Watchdog watchdog(280000);
    const Kind kind = GetParam();
    HHOOK hook = SetWindowsHookExA(WH_CBT, &DialogActivated, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const std::vector<std::optional<std::string>> params =
        kind.id == 4 ? std::vector<std::optional<std::string>>{"Rectangle1"}
                     : std::vector<std::optional<std::string>>{"Rectangle1", "4"};
    int windows = -1;
    int wrong = 0;
    for (int i = 0; i <= kCycles; ++i) {
        NextWay = static_cast<Way>(i % 4);
        host.SetPick(NextWay == Way::PickThenConfirm ? std::optional<std::string>("Picked") : std::nullopt);
        if (kind.id == 0) {
            ASSERT_TRUE(host.About());
        } else {
            const EditOutcome outcome = host.EditAction(kind.id, params);
            const bool confirmed = NextWay == Way::Confirm || NextWay == Way::PickThenConfirm;
            const std::optional<std::string> object = NextWay == Way::PickThenConfirm ? "Picked" : "Rectangle1";
            wrong += outcome.result != confirmed || outcome.params[0] != object ||
                     outcome.replaced[0] != confirmed;
        }
        // The system keeps windows of its own from a thread's first windows on: count after one.
        if (i == 0) windows = test::CountThreadWindows();
    }
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(wrong, 0) << "edits that did not end as their dialog was left";
    EXPECT_EQ(host.blocks().Live(), 0u) << "a host string block stayed alive";
    EXPECT_EQ(host.gdi().Live(), 0u) << (host.gdi().Live() ? host.gdi().DescribeLive().front() : "");
    EXPECT_EQ(test::CountThreadWindows(), windows);
    EXPECT_FALSE(host.HasProblems()) << "a replaced block was not freed, or a block was freed twice";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, AuthoringCycles,
                         ::testing::Values(Kind{"VizornoCreate", 1}, Kind{"VizornoExecute", 3},
                                           Kind{"VizornoClose", 4}, Kind{"About", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
