// A full lens refresh (capture, composition, push) beside the bare platform floor of the same run:
// the capture of the W div Scale x H div Scale source area plus the lens's own push of its size.
// Then a still lens: one timer tick over an unchanging page beside the capture alone, and the two
// capture paths side by side (under Wine the lens assembles its capture from the windows beneath;
// the screen BitBlt is what Windows does). Then the thumbnail path, when the composition library's
// test double is the system's (scripts/bench.sh runs this with WINEDLLOVERRIDES=dwmapi=n): its
// refresh (frame, lift, push, no capture) beside the push alone, a placement of the thumbnail
// window (what a move or a zoom does) and the timer's tick there over the still page. Runs under
// Wine, over a page window of its own that fills
// the screen; figures compare only within one run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/error.hpp"
#include "core/geometry.hpp"
#include "desktop/pattern_window.hpp"
#include "desktop/wait.hpp"
#include "forms/boundary.hpp"
#include "forms/dib.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/capture.hpp"
#include "magnifier/layered_window.hpp"
#include "tests/wine/dwm_double/dwm_double.hpp"

using namespace vz;
using desktop::PumpPending;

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

// The same for several calls measured by turns, run after run, so that the machine's load of the
// moment weighs on each alike: their fastest mean times in ms, in order.
std::vector<double> FastestByTurns(const std::vector<std::function<void()>>& calls, int runs = 3 * kRuns) {
    for (const auto& once : calls) once();
    std::vector<double> best(calls.size(), 1e30);
    for (int run = 0; run < runs; ++run)
        for (std::size_t c = 0; c < calls.size(); ++c) {
            const double start = Now();
            for (int i = 0; i < kPerRun; ++i) calls[c]();
            best[c] = std::min(best[c], (Now() - start) / kPerRun);
        }
    return best;
}

// Opens a lens of that size and zoom at (x, y), its timer off: only the calls measured draw.
magnifier::TacMagnForm& OpenLens(forms::Owned<magnifier::TsMagnifier>& m, int size, int zoom, int x = 100,
                                 int y = 100) {
    m = forms::MakeOwned<magnifier::TsMagnifier>(nullptr);
    m->Width = m->Height = static_cast<magnifier::TMagnSize>(size);
    m->SetScaling(zoom);
    m->Popup(x, y);
    desktop::PumpUntil([] { return magnifier::LensShown; }, 1000);
    magnifier::TacMagnForm& lens = *magnifier::MagnForm;
    lens.Timer1->SetEnabled(false);
    PumpPending();
    return lens;
}

struct Row {
    int size, zoom;
    double refresh, floor;
};

Row Measure(int size, int zoom) {
    forms::Owned<magnifier::TsMagnifier> m;
    magnifier::TacMagnForm& lens = OpenLens(m, size, zoom);
    const int left = lens.Left(), top = lens.Top();

    Row row{size, zoom, 0, 0};
    // Drawn for two places by turns: a picture for the same place over the same page would stop
    // after its capture, and this is the whole refresh.
    int flip = 0;
    row.refresh = Fastest([&] { lens.RefreshLens(left + (flip ^= 1), top); });

    const core::Rect source = core::CaptureSourceRect(core::Size{size, size}, zoom, {left, top});
    forms::Dib32 small(source.width(), source.height());
    const HWND window = lens.Handle();
    const HWND leaveOut[] = {window};
    magnifier::KeptDesktop desktop; // as the lens keeps it
    row.floor = Fastest([&] {
        magnifier::CaptureArea(magnifier::ChosenCaptureWay(), small, source, leaveOut, desktop);
        magnifier::PushLayeredPicture(window, lens.LensBitmap.dc(), {size, size});
    });
    m.reset();
    PumpPending();
    return row;
}

struct StillRow {
    int size, zoom;
    double still, capture, windows, screen;
};

// A lens standing still over the unchanging page: one timer tick (everything it does) beside the
// capture of its source area alone, and the capture by each path.
StillRow MeasureStill(int size, int zoom) {
    forms::Owned<magnifier::TsMagnifier> m;
    magnifier::TacMagnForm& lens = OpenLens(m, size, zoom);
    forms::TTimer& timer = *lens.Timer1;
    const core::Rect source = core::CaptureSourceRect(core::Size{size, size}, zoom, {lens.Left(), lens.Top()});
    forms::Dib32 small(source.width(), source.height());
    const HWND leaveOut[] = {lens.Handle()};
    magnifier::KeptDesktop desktop; // as the lens keeps it
    const std::vector<double> t = FastestByTurns({
        [&] { timer.OnTimer(&timer); },
        [&] { magnifier::CaptureArea(magnifier::ChosenCaptureWay(), small, source, leaveOut, desktop); },
        [&] { magnifier::CaptureFromWindows(small, source, leaveOut, desktop); },
        [&] { magnifier::CaptureFromScreen(small, source); },
    });
    const StillRow row{size, zoom, t[0], t[1], t[2], t[3]};
    m.reset();
    PumpPending();
    return row;
}

struct ThumbRow {
    int size, zoom;
    double refresh, push, place, tick;
};

// The lens on the thumbnail path: the double reports composition on.
ThumbRow MeasureThumbnailPath(int size, int zoom) {
    test::TheDouble().Reset();
    forms::Owned<magnifier::TsMagnifier> m;
    magnifier::TacMagnForm& lens = OpenLens(m, size, zoom, 0, 0);
    if (!magnifier::ThumbForm) throw core::Error("the lens is not on the thumbnail path");

    ThumbRow row{size, zoom, 0, 0, 0, 0};
    row.refresh = Fastest([&] { lens.RefreshLens(lens.Left(), lens.Top()); });
    const HWND window = lens.Handle();
    row.push = Fastest([&] { magnifier::PushLayeredPicture(window, lens.LensBitmap.dc(), {size, size}); });
    row.place = Fastest([&] { lens.PlaceThumbnail(); });
    row.tick = Fastest([&] { lens.Timer1->OnTimer(lens.Timer1); });
    m.reset();
    PumpPending();
    return row;
}

// One row for each lens the tables show: sizes 150, 250 and 800, each at zoom 2 and 16.
template <typename Measured>
std::vector<Measured> MeasureEach(Measured (*measure)(int size, int zoom)) {
    std::vector<Measured> rows;
    for (int size : {150, 250, 800})
        for (int zoom : {2, 16}) rows.push_back(measure(size, zoom));
    return rows;
}

} // namespace

int main() {
    int status = 0;
    forms::Boundary(
        [&] {
            const bool composed = test::TheDouble().Ready();
            if (composed) test::TheDouble().SetComposition(FALSE); // the capture path first
            const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
            // The page under the lens: a top-level window of this process that fills the screen with
            // a pattern that differs from pixel to pixel, so that the capture has something to copy.
            const desktop::PatternWindow page(0, 0, width, height, desktop::TestPattern(width, height));
            PumpPending();
            const bool windowsPath = magnifier::ChosenCaptureWay() == magnifier::CaptureWay::Windows;
            std::printf("capture path: %s\n", windowsPath ? "the windows beneath (Wine)" : "the screen");
            const std::vector<Row> rows = MeasureEach(Measure);
            std::printf("\nrefresh = capture, composition and push; floor = capture and push alone\n");
            std::printf("%-5s %-5s %-11s %-9s %s\n", "size", "zoom", "refresh_ms", "floor_ms", "ratio");
            for (const Row& r : rows)
                std::printf("%-5d %-5d %-11.2f %-9.2f %.2f\n", r.size, r.zoom, r.refresh, r.floor, r.refresh / r.floor);
            std::printf("\nrefresh as a share of the 20 ms tick:\n");
            for (const Row& r : rows)
                std::printf("  size %3d zoom %2d: %3.0f%%\n", r.size, r.zoom, r.refresh / 20.0 * 100.0);
            std::printf("goal: ratio <= 1.25 at size 800\n");

            const std::vector<StillRow> still = MeasureEach(MeasureStill);
            std::printf("\na still lens over an unchanging page: still = one timer tick, capture = its capture alone\n");
            std::printf("%-5s %-5s %-9s %-11s %s\n", "size", "zoom", "still_ms", "capture_ms", "ratio");
            for (const StillRow& r : still)
                std::printf("%-5d %-5d %-9.3f %-11.3f %.2f\n", r.size, r.zoom, r.still, r.capture, r.still / r.capture);
            std::printf("goal: ratio <= 1.2 at size 800\n");
            std::printf("\nthe capture by each path, same area: windows = from the windows beneath, screen = one "
                        "BitBlt from the screen\n");
            std::printf("%-5s %-5s %-11s %-10s %s\n", "size", "zoom", "windows_ms", "screen_ms", "ratio");
            for (const StillRow& r : still)
                std::printf("%-5d %-5d %-11.3f %-10.3f %.2f\n", r.size, r.zoom, r.windows, r.screen, r.windows / r.screen);

            if (!composed) {
                std::printf("\nthumbnail path: not measured (the composition double is not the system's "
                            "dwmapi.dll: build the Win32 tests, which install it)\n");
                return;
            }
            std::printf("\nthumbnail path (composition double): refresh = frame, lift and push, no capture;\n"
                        "place = a placement of the thumbnail window (a move, a zoom); tick = what the 20 ms timer\n"
                        "does there over the still page\n");
            std::printf("%-5s %-5s %-11s %-9s %-7s %-9s %-9s %s\n", "size", "zoom", "refresh_ms", "push_ms", "ratio",
                        "place_ms", "tick_ms", "capture_refresh_ms");
            const std::vector<ThumbRow> thumbs = MeasureEach(MeasureThumbnailPath);
            for (std::size_t i = 0; i < thumbs.size(); ++i) {
                const ThumbRow& t = thumbs[i];
                std::printf("%-5d %-5d %-11.2f %-9.2f %-7.2f %-9.3f %-9.3f %.2f\n", t.size, t.zoom, t.refresh, t.push,
                            t.refresh / t.push, t.place, t.tick, rows[i].refresh);
            }
        },
        [&](const std::string& failure) noexcept {
            std::fprintf(stderr, "bench_lens: %s\n", failure.c_str());
            status = 1;
        });
    return status;
}
