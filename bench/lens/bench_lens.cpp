// A full lens refresh (capture, composition, push) beside the bare platform floor of the same run:
// a BitBlt of the W div Scale x H div Scale source area plus an UpdateLayeredWindow of the lens
// size. Then the thumbnail path, when the composition library's test double is the system's
// (scripts/bench.sh runs this with WINEDLLOVERRIDES=dwmapi=n): its refresh (frame, lift, push, no
// capture) beside a bare push, and the timer's tick there (re-placing the thumbnail window).
// Runs under Wine; figures compare only within one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/error.hpp"
#include "core/geometry.hpp"
#include "forms/boundary.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/layered_window.hpp"
#include "tests/wine/dwm_double/dwm_double.hpp"

using namespace vz;

namespace {

constexpr int kRuns = 7;
constexpr int kPerRun = 15;

double Now() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perMs;
}

// The mean time of one call in the fastest of several runs, in ms.
double Fastest(const std::function<void()>& once) {
    once(); // warm: first-touch of memory, the server's first image of this size
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        const double start = Now();
        for (int i = 0; i < kPerRun; ++i) once();
        best = std::min(best, (Now() - start) / kPerRun);
    }
    return best;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct Row {
    int size, zoom;
    double refresh, floor;
};

Row Measure(int size, int zoom) {
    forms::Owned<magnifier::TsMagnifier> m = forms::MakeOwned<magnifier::TsMagnifier>(nullptr);
    m->Width = m->Height = static_cast<magnifier::TMagnSize>(size);
    m->SetScaling(zoom);
    m->Popup(0, 0);
    for (int i = 0; i < 200 && !magnifier::LensShown; ++i) {
        Pump();
        Sleep(5);
    }
    magnifier::TacMagnForm& lens = *magnifier::MagnForm;
    lens.Timer1->SetEnabled(false); // only the calls measured here draw
    Pump();

    Row row{size, zoom, 0, 0};
    row.refresh = Fastest([&] { lens.RefreshLens(lens.Left(), lens.Top()); });

    const core::Rect source = core::CaptureSourceRect(core::Size{size, size}, zoom, {lens.Left(), lens.Top()});
    forms::Dib24 small(source.width(), source.height());
    const HWND window = lens.Handle();
    const magnifier::UpdateLayeredWindowProc push = magnifier::UpdateLayeredWindowEntry();
    row.floor = Fastest([&] {
        forms::ClientDC screen;
        BitBlt(small.dc(), 0, 0, source.width(), source.height(), screen.get(), source.left, source.top, SRCCOPY);
        GdiFlush();
        SIZE extent{size, size};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        push(window, screen.get(), nullptr, &extent, lens.LensBitmap.dc(), &origin, 0x1FFFFFFF, &blend, ULW_ALPHA);
    });
    m.reset();
    Pump();
    return row;
}

struct ThumbRow {
    int size, zoom;
    double refresh, push, tick;
};

// The lens on the thumbnail path: the double reports composition on.
ThumbRow MeasureThumbnailPath(int size, int zoom) {
    test::TheDouble().Reset();
    forms::Owned<magnifier::TsMagnifier> m = forms::MakeOwned<magnifier::TsMagnifier>(nullptr);
    m->Width = m->Height = static_cast<magnifier::TMagnSize>(size);
    m->SetScaling(zoom);
    m->Popup(0, 0);
    for (int i = 0; i < 200 && !magnifier::LensShown; ++i) {
        Pump();
        Sleep(5);
    }
    magnifier::TacMagnForm& lens = *magnifier::MagnForm;
    if (!magnifier::ThumbForm) throw core::Error("the lens is not on the thumbnail path");
    lens.Timer1->SetEnabled(false);
    Pump();

    ThumbRow row{size, zoom, 0, 0, 0};
    row.refresh = Fastest([&] { lens.RefreshLens(lens.Left(), lens.Top()); });
    const HWND window = lens.Handle();
    const magnifier::UpdateLayeredWindowProc push = magnifier::UpdateLayeredWindowEntry();
    row.push = Fastest([&] {
        forms::ClientDC screen;
        SIZE extent{size, size};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        push(window, screen.get(), nullptr, &extent, lens.LensBitmap.dc(), &origin, 0x1FFFFFFF, &blend, ULW_ALPHA);
    });
    row.tick = Fastest([&] { lens.PlaceThumbnail(); });
    m.reset();
    Pump();
    return row;
}

} // namespace

int main() {
    int status = 0;
    forms::Boundary(
        [&] {
            const bool composed = test::TheDouble().Ready();
            if (composed) test::TheDouble().SetComposition(FALSE); // the capture path first
            Row rows[6];
            int n = 0;
            for (int size : {150, 250, 800})
                for (int zoom : {2, 16}) rows[n++] = Measure(size, zoom);
            std::printf("%-5s %-5s %-11s %-9s %s\n", "size", "zoom", "refresh_ms", "floor_ms", "ratio");
            for (const Row& r : rows)
                std::printf("%-5d %-5d %-11.2f %-9.2f %.2f\n", r.size, r.zoom, r.refresh, r.floor, r.refresh / r.floor);
            std::printf("\nrefresh as a share of the 20 ms tick:\n");
            for (const Row& r : rows)
                std::printf("  size %3d zoom %2d: %3.0f%%\n", r.size, r.zoom, r.refresh / 20.0 * 100.0);
            std::printf("goal: ratio <= 1.25 at size 800\n");

            if (!composed) {
                std::printf("\nthumbnail path: not measured (the composition double is not the system's "
                            "dwmapi.dll: build the Win32 tests, which install it)\n");
                return;
            }
            std::printf("\nthumbnail path (composition double): refresh = frame, lift and push, no capture;\n"
                        "tick = what the 20 ms timer does there (re-place the thumbnail window)\n");
            std::printf("%-5s %-5s %-11s %-9s %-7s %-9s %s\n", "size", "zoom", "refresh_ms", "push_ms", "ratio",
                        "tick_ms", "capture_refresh_ms");
            n = 0;
            for (int size : {150, 250, 800})
                for (int zoom : {2, 16}) {
                    const ThumbRow t = MeasureThumbnailPath(size, zoom);
                    std::printf("%-5d %-5d %-11.2f %-9.2f %-7.2f %-9.2f %.2f\n", t.size, t.zoom, t.refresh, t.push,
                                t.refresh / t.push, t.tick, rows[n++].refresh);
                }
        },
        [&](const std::string& failure) noexcept {
            std::fprintf(stderr, "bench_lens: %s\n", failure.c_str());
            status = 1;
        });
    return status;
}
