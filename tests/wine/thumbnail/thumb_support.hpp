#pragma once
// What the tests of the desktop-composition path share: the fixture (magnifier A, the
// composition double reset, every push watched), pattern windows among the ordinary ones, a drag
// by real input, and ways to read the double's record and the windows' rectangles.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "magnifier/ac_magn.hpp"
#include "magnifier/ac_thumb_form.hpp"
#include "tests/wine/dwm_double/dwm_double.hpp"
#include "tests/wine/support/desktop.hpp"
#include "tests/wine/support/magnifier_fixture.hpp"
#include "tests/wine/support/pushes.hpp"

namespace vz::magnifier {

// The names every test of the composition path uses.
using desktop::InputThread;
using test::DwmCall;
using test::PumpFor;
using test::PumpUntil;
using test::Push;
using test::Pushes;
using test::RecordPixels;
using test::TheDouble;
using test::WindowRect;

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The content area of a lens whose window has the rectangle `lens`: where its thumbnail window
// belongs.
inline RECT ContentOf(const RECT& lens) {
    const core::Rect c = core::ContentRectOnScreen(core::Size{static_cast<std::int32_t>(lens.right - lens.left),
                                                              static_cast<std::int32_t>(lens.bottom - lens.top)},
                                                   core::Point{static_cast<std::int32_t>(lens.left),
                                                               static_cast<std::int32_t>(lens.top)});
    return RECT{c.left, c.top, c.right, c.bottom};
}

// A left-button drag in steps, then the release.
inline void Drag(POINT from, POINT to, int steps) {
    test::MouseMoveTo(from.x, from.y);
    test::MouseDown(from.x, from.y);
    for (int i = 1; i <= steps; ++i)
        test::MouseMoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    test::MouseUp(to.x, to.y);
}

// The last recorded call of a function; a failure (and an empty call) when there is none.
inline test::DwmCall Last(const char* function) {
    const std::vector<test::DwmCall> calls = test::TheDouble().Calls(function);
    if (calls.empty()) {
        ADD_FAILURE() << "no call of " << function;
        return {};
    }
    return calls.back();
}

// A pattern window among the ordinary windows, below every top-most one. Wine hands the
// activation to some other window when a lens goes, and activation raises a window: a top-most
// pattern could then rise above the next lens and its thumbnail window.
class Backdrop : public test::PatternWindow {
public:
    Backdrop(int left, int top, int width, int height, std::vector<std::uint8_t> pixels)
        : PatternWindow(left, top, width, height, std::move(pixels)) {
        SetWindowPos(window(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Backdrop(int left, int top, int width, int height)
        : Backdrop(left, top, width, height, test::TestPattern(width, height)) {}
};

// Puts the windows directly below `above` in z-order, in the order given.
inline void StackBelow(HWND above, std::initializer_list<HWND> windows) {
    for (HWND w : windows) {
        SetWindowPos(w, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        EXPECT_EQ(GetWindow(above, GW_HWNDNEXT), w);
        above = w;
    }
}

// The sources of these registrations, by the names a test gave its windows ("none" for none).
inline std::string SourceNames(const std::vector<test::DwmCall>& registrations,
                               const std::vector<std::pair<HWND, std::string>>& names) {
    std::string text;
    for (const test::DwmCall& r : registrations) {
        std::string name = r.source ? "another window" : "none";
        for (const auto& [window, known] : names)
            if (window == r.source) name = known;
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Every message sent to a window of this thread, seen once its window procedure has returned (a
// thread hook, so also inside the system's move loop); one watch at a time.
class SentMessages {
public:
    using Seen = std::function<void(const CWPRETSTRUCT&)>;
    explicit SentMessages(Seen seen) : seen_(std::move(seen)) {
        Current() = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &Proc, nullptr, GetCurrentThreadId());
        EXPECT_NE(hook_, nullptr);
    }
    ~SentMessages() {
        if (hook_) UnhookWindowsHookEx(hook_);
        Current() = nullptr;
    }
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;

private:
    static SentMessages*& Current() {
        static SentMessages* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
        if (code == HC_ACTION && Current()) Current()->seen_(*reinterpret_cast<const CWPRETSTRUCT*>(lp));
        return CallNextHookEx(nullptr, code, wp, lp);
    }
    Seen seen_;
    HHOOK hook_ = nullptr;
};

// How often a window was asked to change its place, size, order or visibility (SetWindowPos,
// and whatever goes through it), from now on.
class PlacementCount {
public:
    explicit PlacementCount(HWND window)
        : watch_([this, window](const CWPRETSTRUCT& m) {
              if (m.hwnd == window && m.message == WM_WINDOWPOSCHANGING) ++count_;
          }) {}
    int count() const { return count_; }

private:
    int count_ = 0;
    SentMessages watch_;
};

// One tick of the lens's timer, as the timer gives it.
inline void Tick(TacMagnForm& lens) {
    lens.Timer1->OnTimer(lens.Timer1);
}

class Thumb : public test::MagnifierTest {
protected:
    explicit Thumb(DWORD limit = 30000) : MagnifierTest(limit) {}

    void SetUp() override {
        ASSERT_TRUE(test::TheDouble().Ready())
            << "the system's dwmapi.dll is not the test double: run the tests through ./run test, which installs "
               "it, with WINEDLLOVERRIDES=dwmapi=n";
        test::TheDouble().Reset();
        MagnifierTest::SetUp();
    }

    void TearDown() override {
        MagnifierTest::TearDown();
        EXPECT_EQ(ThumbForm, nullptr);
        if (test::TheDouble().Ready()) {
            EXPECT_EQ(test::TheDouble().LiveThumbnails(), 0) << "a thumbnail is still registered";
        }
    }

    // Opens A's lens at (x, y) and waits for its first push and the thumbnail's first placement.
    TacMagnForm& Open(int x, int y) {
        TacMagnForm& lens = MagnifierTest::Open(x, y);
        EXPECT_TRUE(test::PumpUntil([] { return !test::TheDouble().Calls("DwmUpdateThumbnailProperties").empty(); }))
            << "the thumbnail window was never placed";
        return lens;
    }

    HWND ThumbWindow() { return ThumbForm ? ThumbForm->Handle() : nullptr; }
};

} // namespace vz::magnifier
