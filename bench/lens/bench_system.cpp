// One row of the whole-system benchmark: a page with a lens still or moving on it, the page alone,
// or the page beside a 20 ms timer that does nothing. scripts/bench.sh runs each row on a desktop
// of its own and reads the CPU time of this process, its wineserver, the X server and the
// compositing manager from /proc while this program prints that it is measuring.
//
//   bench_system page SECONDS
//   bench_system timer SECONDS
//   bench_system still SIZE ZOOM SECONDS
//   bench_system moving SIZE ZOOM SECONDS
//
// Once the lens has settled it prints "vizorno-bench-begin", runs SECONDS more, prints
// "vizorno-bench-end" and how many ticks the timer made and pictures the lens pushed meanwhile,
// and lingers two seconds more, so that the script reads /proc before the process goes. The same
// two names are added as atoms at those moments: they mark the window in a trace of the
// wineserver's requests (wineserver -d).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "desktop/pattern_window.hpp"
#include "desktop/wait.hpp"
#include "forms/boundary.hpp"
#include "forms/timer.hpp"
#include "magnifier/ac_magn.hpp"
#include "forms/platform.hpp"

using namespace vz;

namespace {

forms::SystemEntry<forms::SystemFn::UpdateLayeredWindow>::Proc Passed = nullptr;
unsigned PushCount = 0;

BOOL WINAPI CountPush(HWND window, HDC dst, POINT* position, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                      BLENDFUNCTION* blend, DWORD flags) {
    ++PushCount;
    return Passed(window, dst, position, size, src, srcPos, key, blend, flags);
}

int Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value <= 0 || value > 100000) throw core::Error(std::string("not a count: ") + text);
    return static_cast<int>(value);
}

// Handles this thread's messages for that long, waking only when one comes: a host's message loop,
// which costs nothing while nothing happens (desktop::PumpFor looks every 10 ms).
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    desktop::PumpPending();
    for (DWORD elapsed = 0; elapsed < milliseconds; elapsed = GetTickCount() - start)
        desktop::PumpWhile(milliseconds - elapsed);
}

void Mark(const char* name) {
    std::printf("%s\n", name);
    std::fflush(stdout);
    GlobalDeleteAtom(GlobalAddAtomA(name));
}

int Run(int argc, char** argv) {
    if (argc < 3) throw core::Error("usage: bench_system page|timer SECONDS | still|moving SIZE ZOOM SECONDS");
    const std::string mode = argv[1];
    const bool lens = mode == "still" || mode == "moving";
    if (!lens && mode != "page" && mode != "timer") throw core::Error("unknown row: " + mode);
    if (lens && argc < 5) throw core::Error("a lens row needs SIZE ZOOM SECONDS");
    const int size = lens ? Number(argv[2]) : 0;
    const int zoom = lens ? Number(argv[3]) : 0;
    const int seconds = Number(argv[lens ? 4 : 2]);

    const auto counting = forms::SystemStandIn::For<forms::SystemFn::UpdateLayeredWindow>(&CountPush);
    Passed = counting.Previous<forms::SystemFn::UpdateLayeredWindow>();
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The page: a top-level window of this process under the lens, a calm picture filling the
    // screen, painted once.
    const desktop::PatternWindow page(0, 0, width, height, desktop::ChartPattern(width, height));

    forms::Owned<magnifier::TsMagnifier> magnifier = forms::MakeOwned<magnifier::TsMagnifier>(nullptr);
    forms::Owned<forms::TTimer> timer;
    unsigned ticks = 0;
    // A moving lens goes back and forth along a line, a step each 20 ms, as a slow drag does.
    int step = 0;
    constexpr int kStride = 4, kSteps = 50, kLeft = 100, kTop = 100;
    if (mode == "timer") {
        timer = forms::MakeOwned<forms::TTimer>(nullptr);
        timer->SetInterval(20);
        timer->OnTimer = [&](forms::TObject*) { ++ticks; };
    } else if (lens) {
        magnifier->Width = magnifier->Height = static_cast<magnifier::TMagnSize>(size);
        magnifier->SetScaling(zoom);
        magnifier->Popup(kLeft, kTop);
        if (!desktop::PumpUntil([] { return magnifier::LensShown; }, 5000)) throw core::Error("the lens did not show");
        forms::TTimer& lensTimer = *magnifier::MagnForm->Timer1;
        lensTimer.OnTimer = [&ticks, tick = lensTimer.OnTimer](forms::TObject* sender) {
            ++ticks;
            tick(sender);
        };
        if (mode == "moving") {
            timer = forms::MakeOwned<forms::TTimer>(nullptr);
            timer->SetInterval(20);
            timer->OnTimer = [&](forms::TObject*) {
                if (!magnifier::MagnForm) return;
                const int at = step < kSteps ? step : 2 * kSteps - step;
                step = (step + 1) % (2 * kSteps);
                SetWindowPos(magnifier::MagnForm->Handle(), nullptr, kLeft + at * kStride, kTop, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            };
        }
    }
    Pump(1500); // settled: the lens's first pictures pushed, the page painted

    ticks = 0;
    PushCount = 0;
    Mark("vizorno-bench-begin");
    Pump(static_cast<DWORD>(seconds) * 1000);
    const unsigned measuredTicks = ticks, measuredPushes = PushCount;
    Mark("vizorno-bench-end");
    std::printf("ticks %u pushes %u\n", measuredTicks, measuredPushes);
    std::fflush(stdout);
    Pump(2000);
    if (lens && !magnifier::MagnForm) throw core::Error("the lens closed by itself");
    magnifier.reset();
    timer.reset();
    desktop::PumpPending();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int status = 1;
    forms::Boundary([&] { status = Run(argc, argv); },
                    [&](const std::string& failure) noexcept {
                        std::fprintf(stderr, "bench_system: %s\n", failure.c_str());
                        status = 1;
                    });
    return status;
}
