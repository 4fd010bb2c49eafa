// The lens on a display scaled to 150 % (144 DPI). Wine 8 scales nothing, so the real plug-in runs
// against a stand-in of the system's scaling put into its imports by the failure seam: for a
// thread that is not per-monitor aware it answers rectangles, screen metrics and monitors in
// scaled coordinates and takes positions and sizes in them, as the system does for a DPI-unaware
// thread, while a BitBlt from the screen reads physical pixels. The stand-in keeps the thread's
// awareness as SetThreadDpiAwarenessContext sets it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "forms/platform.hpp"
#include "magnifier/dpi_awareness.hpp"
#include "tests/wine/faults/harness.hpp"
#include "tests/wine/faults/seam.hpp"
#include "tests/wine/support/desktop.hpp"

namespace vz::faults {
namespace {

constexpr int kScaledDpi = 144;
constexpr char kObject[] = "Rectangle1";

// ---- the stand-in

DPI_AWARENESS_CONTEXT ThreadAwareness = DPI_AWARENESS_CONTEXT_UNAWARE;
bool RefusesAwareness = false;
std::vector<std::pair<HWND, DPI_AWARENESS_CONTEXT>> Made; // each window, with its thread's awareness
std::vector<SIZE> PhysicalPushes;                         // the size each push gives on the screen
std::vector<RECT> PushedOver;                             // the window's physical rectangle before each push

bool PerMonitor() {
    return ThreadAwareness == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ||
           ThreadAwareness == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
}
int Scaled(int physical) { return MulDiv(physical, 96, kScaledDpi); }
int Physical(int scaled) { return MulDiv(scaled, kScaledDpi, 96); }
RECT Scaled(const RECT& r) { return {Scaled(r.left), Scaled(r.top), Scaled(r.right), Scaled(r.bottom)}; }

template <typename F> F System(const char* dll, const char* name) {
    return reinterpret_cast<F>(RealFunction(FindFunction(dll, name)));
}

DPI_AWARENESS_CONTEXT WINAPI StandInSetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
    if (RefusesAwareness) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DPI_AWARENESS_CONTEXT previous = ThreadAwareness;
    ThreadAwareness = context;
    return previous;
}

BOOL WINAPI StandInGetWindowRect(HWND window, RECT* r) {
    const BOOL ok = System<decltype(&GetWindowRect)>("USER32.DLL", "GetWindowRect")(window, r);
    if (ok && !PerMonitor()) *r = Scaled(*r);
    return ok;
}

int WINAPI StandInGetSystemMetrics(int index) {
    const int value = System<decltype(&GetSystemMetrics)>("USER32.DLL", "GetSystemMetrics")(index);
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: return PerMonitor() ? value : Scaled(value);
    default: return value;
    }
}

BOOL WINAPI StandInGetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    const BOOL ok = System<decltype(&GetMonitorInfoA)>("USER32.DLL", "GetMonitorInfoA")(monitor, info);
    if (ok && !PerMonitor()) {
        info->rcMonitor = Scaled(info->rcMonitor);
        info->rcWork = Scaled(info->rcWork);
    }
    return ok;
}

BOOL WINAPI StandInSetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!PerMonitor()) {
        x = Physical(x);
        y = Physical(y);
        cx = Physical(cx);
        cy = Physical(cy);
    }
    return System<decltype(&SetWindowPos)>("USER32.DLL", "SetWindowPos")(window, after, x, y, cx, cy, flags);
}

HWND WINAPI StandInCreateWindowExA(DWORD ex, LPCSTR cls, LPCSTR text, DWORD style, int x, int y, int width, int height,
                                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!PerMonitor() && !parent) {
        x = Physical(x);
        y = Physical(y);
        width = Physical(width);
        height = Physical(height);
    }
    const HWND made = System<decltype(&CreateWindowExA)>("USER32.DLL", "CreateWindowExA")(
        ex, cls, text, style, x, y, width, height, parent, menu, instance, param);
    if (made) Made.emplace_back(made, ThreadAwareness);
    return made;
}

BOOL WINAPI StandInUpdateLayeredWindow(HWND window, HDC screen, POINT* at, SIZE* size, HDC picture, POINT* from,
                                       COLORREF key, BLENDFUNCTION* blend, DWORD flags) {
    if (size) PhysicalPushes.push_back(PerMonitor() ? *size : SIZE{Physical(size->cx), Physical(size->cy)});
    RECT before{};
    System<decltype(&GetWindowRect)>("USER32.DLL", "GetWindowRect")(window, &before);
    PushedOver.push_back(before);
    return System<decltype(&UpdateLayeredWindow)>("USER32", "UpdateLayeredWindow")(window, screen, at, size, picture,
                                                                                   from, key, blend, flags);
}

void StandIn(const char* dll, const char* name, void* replacement) {
    const int index = FindFunction(dll, name);
    ASSERT_GE(index, 0) << name;
    Substitute(index, replacement);
}

// The plug-in loaded with the seam, attached to the page's object; with `scaled`, the stand-in in
// its imports and Wine hidden from it, so that it captures with a screen BitBlt as on Windows.
class Loaded {
public:
    explicit Loaded(bool scaled) : host_(page_) {
        HideWine(scaled);
        std::string problem;
        loaded_ = host_.Load(PluginPath(), problem);
        EXPECT_TRUE(loaded_) << problem;
        if (scaled) {
            StandIn("USER32", "SetThreadDpiAwarenessContext", reinterpret_cast<void*>(&StandInSetThreadDpiAwarenessContext));
            StandIn("USER32.DLL", "GetWindowRect", reinterpret_cast<void*>(&StandInGetWindowRect));
            StandIn("USER32.DLL", "GetSystemMetrics", reinterpret_cast<void*>(&StandInGetSystemMetrics));
            StandIn("USER32.DLL", "GetMonitorInfoA", reinterpret_cast<void*>(&StandInGetMonitorInfoA));
            StandIn("USER32.DLL", "SetWindowPos", reinterpret_cast<void*>(&StandInSetWindowPos));
            StandIn("USER32.DLL", "CreateWindowExA", reinterpret_cast<void*>(&StandInCreateWindowExA));
            StandIn("USER32", "UpdateLayeredWindow", reinterpret_cast<void*>(&StandInUpdateLayeredWindow));
        }
        ThreadAwareness = DPI_AWARENESS_CONTEXT_UNAWARE;
        Made.clear();
        PhysicalPushes.clear();
        PushedOver.clear();
        ClearPushes();
        if (!loaded_) return;
        host_.StartUp();
        EXPECT_TRUE(host_.Exec(1, {kObject, "[Ev]"}));
        Pump();
    }
    ~Loaded() {
        if (loaded_) {
            host_.Exec(4, {kObject});
            Pump();
            host_.Message(2);
            Pump();
            host_.ReleaseBlocks();
            EXPECT_TRUE(host_.Free());
        }
        for (int i = 0; i < static_cast<int>(Functions().size()); ++i) Substitute(i, nullptr);
        HideWine(false);
    }
    // Opens the lens at zoom 4 and returns it.
    HWND Open() {
        EXPECT_TRUE(host_.Exec(3, {kObject, "4"}));
        Pump();
        EXPECT_EQ(host_.Var("[Rectangle1.VizornoLastError]"), std::optional<std::string>("000 Ok"));
        return FindLens();
    }

private:
    static std::string PluginPath() {
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string dir(exe);
        return dir.substr(0, dir.find_last_of("\\/") + 1) + "Vizorno.nbp";
    }
    Page page_;
    Host host_;
    bool loaded_ = false;
};

// The centre of the area a push enlarged, and the centre of the content area of a lens whose
// window is `r` (the frame's margins: 24 left, 21 top, 26 right, 29 bottom).
POINT CaptureCentre(const Push& p) { return {(p.capture.left + p.capture.right) / 2, (p.capture.top + p.capture.bottom) / 2}; }
POINT ContentCentre(const RECT& r) {
    return {r.left + 24 + (r.right - r.left - 50) / 2, r.top + 21 + (r.bottom - r.top - 50) / 2};
}
bool Near(POINT a, POINT b, int by) { return std::abs(a.x - b.x) <= by && std::abs(a.y - b.y) <= by; }
std::string Text(POINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

std::vector<Push> LensPushes(HWND lens) {
    std::vector<Push> list;
    for (const Push& p : Pushes())
        if (p.window == lens && p.accepted) list.push_back(p);
    return list;
}

// ---- the awareness taken, as the system offers it

struct AwarenessCase {
    const char* system;
    bool present;
    std::vector<DPI_AWARENESS_CONTEXT> refused;
    DPI_AWARENESS_CONTEXT taken;
    int calls; // to take it and to give the thread's back, without the later scope's two
};

std::vector<DPI_AWARENESS_CONTEXT> Refused;
std::vector<DPI_AWARENESS_CONTEXT> Asked;
DPI_AWARENESS_CONTEXT Current = DPI_AWARENESS_CONTEXT_UNAWARE;
DPI_AWARENESS_CONTEXT WINAPI Offering(DPI_AWARENESS_CONTEXT context) {
    Asked.push_back(context);
    for (DPI_AWARENESS_CONTEXT r : Refused)
        if (r == context) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    return std::exchange(Current, context);
}

TEST(LensAtScale, TakesPerMonitorAwarenessWhereTheSystemOffersIt) {
    const AwarenessCase cases[] = {
        {"Windows 10 1703 and later", true, {}, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, 2},
        {"Windows 10 1607 (and Wine 8)", true, {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2},
         DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, 3},
        {"a system that refuses both", true,
         {DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE}, nullptr, 2},
        {"Windows 7 to 10 before 1607", false, {}, nullptr, 0},
    };
    for (const AwarenessCase& c : cases) {
        SCOPED_TRACE(c.system);
        const forms::SystemStandIn offered =
            forms::SystemStandIn::For<forms::SystemFn::SetThreadDpiAwarenessContext>(c.present ? &Offering : nullptr);
        Refused = c.refused;
        Asked.clear();
        Current = DPI_AWARENESS_CONTEXT_UNAWARE;
        {
            const magnifier::PerMonitorDpiScope scope;
            EXPECT_EQ(scope.Taken(), c.taken);
            EXPECT_EQ(Current, c.taken ? c.taken : DPI_AWARENESS_CONTEXT_UNAWARE);
            // The lens's later ways in take what its window was made with, and give it back.
            const magnifier::ThreadDpiScope again(scope.Taken());
            EXPECT_EQ(Current, c.taken ? c.taken : DPI_AWARENESS_CONTEXT_UNAWARE);
        }
        // The thread has its own awareness back.
        EXPECT_EQ(Current, DPI_AWARENESS_CONTEXT_UNAWARE);
        EXPECT_EQ(static_cast<int>(Asked.size()), c.calls + (c.taken ? 2 : 0));
        if (c.present) {
            EXPECT_EQ(Asked.front(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        }
    }
}

// ---- the real plug-in at 144 DPI

TEST(LensAtScale, APerMonitorAwareLensCapturesAndPushesInPhysicalPixels) {
    RefusesAwareness = false;
    Loaded plugin(true);
    const HWND lens = plugin.Open();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(ThreadAwareness, DPI_AWARENESS_CONTEXT_UNAWARE) << "the host's thread was left per-monitor aware";
    // Only the lens was made per-monitor aware; the attached form and the timer's window are the
    // host's kind.
    for (const auto& [window, awareness] : Made)
        EXPECT_EQ(awareness, window == lens ? DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 : DPI_AWARENESS_CONTEXT_UNAWARE);
    RECT r{};
    GetWindowRect(lens, &r); // the test's own call: physical pixels
    EXPECT_EQ(r.right - r.left, 250);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(r.left, (screenWidth - 250) / 2) << "not centred on the physical screen";
    EXPECT_EQ(r.top, (screenHeight - 250) / 2);

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Tick());
        Pump();
        EXPECT_EQ(ThreadAwareness, DPI_AWARENESS_CONTEXT_UNAWARE) << "a tick left the thread per-monitor aware";
    }
    const std::vector<Push> pushes = LensPushes(lens);
    ASSERT_GE(pushes.size(), 2u) << "the opening's picture and at least one tick's";
    ASSERT_EQ(PhysicalPushes.size(), Pushes().size());
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        EXPECT_EQ(pushes[i].size.cx, 250);
        EXPECT_EQ(pushes[i].size.cy, 250);
        EXPECT_TRUE(Near(CaptureCentre(pushes[i]), ContentCentre(r), 1))
            << "push " << i << " enlarged " << Text(CaptureCentre(pushes[i])) << ", the glass's centre is at "
            << Text(ContentCentre(r));
        EXPECT_EQ(pushes[i].capture.right - pushes[i].capture.left, 200 / 4);
    }
    for (const SIZE& s : PhysicalPushes) EXPECT_EQ(s.cx, 250) << "the push was stretched on the screen";
}

TEST(LensAtScale, AnUnawareLensCapturesAtTwoThirdsOfItsPlaceAndIsStretched) {
    // A system that refuses the awareness: the lens as it was before, at a scaled display.
    RefusesAwareness = true;
    Loaded plugin(true);
    const HWND lens = plugin.Open();
    RefusesAwareness = false;
    ASSERT_NE(lens, nullptr);
    for (const auto& [window, awareness] : Made) EXPECT_EQ(awareness, DPI_AWARENESS_CONTEXT_UNAWARE);
    const std::vector<Push> pushes = LensPushes(lens);
    ASSERT_FALSE(pushes.empty());
    // The opening's picture: the window is 375 physical pixels a side, the lens reads 250.
    const Push& first = pushes.front();
    ASSERT_FALSE(PushedOver.empty());
    const RECT window = PushedOver.front();
    EXPECT_EQ(window.right - window.left, 375);
    EXPECT_EQ(first.size.cx, 250);
    EXPECT_EQ(PhysicalPushes.front().cx, 375) << "a 250 picture stretched to 375 pixels";
    const POINT glass = ContentCentre(window);
    const POINT captured = CaptureCentre(first);
    EXPECT_TRUE(Near(captured, POINT{Scaled(glass.x), Scaled(glass.y)}, 2))
        << "enlarged " << Text(captured) << " under a glass centred at " << Text(glass);
    EXPECT_GT(std::abs(captured.x - glass.x), 100);
}

// ---- a move to a monitor of another scale

TEST(LensAtScale, DpiChangeMovesTheLensToTheSuggestedPlaceAtItsSizeClampedAndDrawn) {
    Loaded plugin(false);
    const HWND lens = plugin.Open();
    ASSERT_NE(lens, nullptr);
    // The size stays in physical pixels: the system is told so before it suggests a place.
    SIZE proposed{375, 375};
    EXPECT_EQ(SendMessageA(lens, WM_GETDPISCALEDSIZE, kScaledDpi, reinterpret_cast<LPARAM>(&proposed)), TRUE);
    EXPECT_EQ(proposed.cx, 250);
    EXPECT_EQ(proposed.cy, 250);

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    struct {
        RECT suggested;
        const char* what;
    } const steps[] = {{{400, 300, 775, 675}, "a place over the page"},
                       {{screenWidth - 20, 150, screenWidth + 355, 525}, "a place off the screen's right edge"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ClearPushes();
        RECT suggested = step.suggested;
        SendMessageA(lens, WM_DPICHANGED, MAKEWPARAM(kScaledDpi, kScaledDpi), reinterpret_cast<LPARAM>(&suggested));
        Pump();
        RECT r{};
        GetWindowRect(lens, &r);
        EXPECT_EQ(r.right - r.left, 250);
        EXPECT_EQ(r.bottom - r.top, 250);
        EXPECT_EQ(r.top, step.suggested.top);
        if (step.suggested.left + 125 < screenWidth) {
            EXPECT_EQ(r.left, step.suggested.left);
        } else {
            // The middle of the picture stays on the desktop.
            EXPECT_LT(r.left, step.suggested.left);
            EXPECT_LE(ContentCentre(r).x, screenWidth);
        }
        const std::vector<Push> pushes = LensPushes(lens);
        // Drawn for the new place before the window goes there, as at any proposed position.
        ASSERT_FALSE(pushes.empty()) << "nothing was drawn for the new place";
        EXPECT_EQ(pushes.back().size.cx, 250);
        if (step.suggested.left + 125 < screenWidth) {
            // Over the page, which the capture copies from: the page's blocks enlarged.
            EXPECT_TRUE(Near(CaptureCentre(pushes.back()), ContentCentre(r), 1))
                << "enlarged " << Text(CaptureCentre(pushes.back())) << " for a glass at " << Text(ContentCentre(r));
            test::SaveScreenshot("lens_dpi_changed.png");
        }
    }
}

} // namespace
} // namespace vz::faults
