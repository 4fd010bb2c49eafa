// A full lens refresh (capture, composition, push) beside the bare platform floor of the same run:
// a BitBlt of the W div Scale x H div Scale source area plus an UpdateLayeredWindow of the lens
// size. Runs under Wine; figures compare only within one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/geometry.hpp"
#include "forms/boundary.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/layered_window.hpp"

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

} // namespace

int main() {
    int status = 0;
    forms::Boundary(
        [&] {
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
        },
        [&](const std::string& failure) noexcept {
            std::fprintf(stderr, "bench_lens: %s\n", failure.c_str());
            status = 1;
        });
    return status;
}
