// The lens on a desktop of two monitors of different heights (the session's two-monitor desktop,
// the second monitor where VZ_MONITOR_LAYOUT says): the pointer input reaches both monitors, the
// lens opens on the host's monitor, a real drag carries it across and the clamp holds at each
// outer edge, and the glass shows the desktop colour where it enlarges a place no monitor shows.
#include <cstdlib>
#include <cstring>
#include <string>

#include "magnifier/capture.hpp"
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    auto& monitors = *reinterpret_cast<std::vector<MONITORINFO>*>(list);
    // The primary first.
    monitors.insert((info.dwFlags & MONITORINFOF_PRIMARY) ? monitors.begin() : monitors.end(), info);
    return TRUE;
}

RECT VirtualScreen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool OnAMonitor(int x, int y, const std::vector<MONITORINFO>& monitors) {
    const POINT p{x, y};
    return std::any_of(monitors.begin(), monitors.end(), [&](const MONITORINFO& m) { return PtInRect(&m.rcMonitor, p); });
}

// The whole virtual screen as a person sees it on both monitors, saved as a PNG file: black where
// no monitor shows it (a screen read there gives whatever the X server holds).
void SaveDesktopShot(const std::string& name, const std::vector<MONITORINFO>& monitors) {
    const RECT v = VirtualScreen();
    test::ScreenPixels shot = test::ReadScreen(v.left, v.top, v.right - v.left, v.bottom - v.top);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (!OnAMonitor(v.left + x, v.top + y, monitors))
                std::memset(&shot.bgr[(static_cast<std::size_t>(y) * shot.width + x) * 3], 0, 3);
    test::WritePng(test::ShotPath(name), shot);
}

std::string Layout() {
    const char* layout = std::getenv("VZ_MONITOR_LAYOUT");
    return layout ? layout : "";
}

class LensMonitors : public Lens {
protected:
    void SetUp() override {
        Lens::SetUp();
        EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
        ASSERT_EQ(monitors.size(), 2u) << "these tests need the session's two-monitor desktop";
        primary = monitors[0].rcMonitor;
        second = monitors[1].rcMonitor;
    }

    // Where the second monitor (the smaller one) meets the part no monitor shows: beside the
    // primary, its bottom corner at the shared edge; above it, its bottom-right corner.
    POINT UncoveredCorner() const {
        return {second.left == primary.right ? second.left : second.right, second.bottom};
    }

    // Holds a capture of `source` against `page` (over the whole virtual screen): the page's pixel
    // where a monitor shows the place, the desktop colour where none does.
    struct Held {
        std::size_t differ = 0, uncovered = 0;
    };
    Held HoldCapture(const core::PixelView32& capture, const core::Rect& source, const test::PatternWindow& page) const {
        const COLORREF d = GetSysColor(COLOR_DESKTOP);
        const std::uint8_t desktopColour[3] = {GetBValue(d), GetGValue(d), GetRValue(d)};
        Held h;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const int sx = source.left + x, sy = source.top + y;
                const bool shown = OnAMonitor(sx, sy, monitors);
                h.uncovered += shown ? 0 : 1;
                const std::uint8_t* want = shown ? page.at(sx - page.left(), sy - page.top()) : desktopColour;
                if (std::memcmp(capture.at(x, y), want, 3) != 0) ++h.differ;
            }
        return h;
    }

    std::vector<MONITORINFO> monitors;
    RECT primary{}, second{};
};

TEST_F(LensMonitors, TheSecondMonitorLiesWhereTheSessionPutItAndEveryMonitorTakesThePointer) {
    EXPECT_EQ(primary.left, 0);
    EXPECT_EQ(primary.top, 0);
    EXPECT_NE(primary.bottom - primary.top, second.bottom - second.top) << "monitors of one height cover the desktop";
    const std::string layout = Layout();
    if (layout == "left") {
        EXPECT_EQ(second.right, primary.left);
    } else if (layout == "right") {
        EXPECT_EQ(second.left, primary.right);
    } else if (layout == "above") {
        EXPECT_EQ(second.bottom, primary.top);
    } else {
        ADD_FAILURE() << "VZ_MONITOR_LAYOUT is '" << layout << "'";
    }

    // A window under each point, so that the X server's pointer reaches Wine too.
    const RECT v = VirtualScreen();
    test::PatternWindow page(v.left, v.top, v.right - v.left, v.bottom - v.top,
                             test::ChartPattern(v.right - v.left, v.bottom - v.top));
    for (const RECT& m : {primary, second}) {
        const POINT points[] = {Centre(m), {m.left, m.top}, {m.right - 1, m.bottom - 1}};
        for (const POINT p : points) {
            InputThread send([&] { MouseMoveTo(p.x, p.y); });
            send.Join();
            POINT at{};
            EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&at) && at.x == p.x && at.y == p.y; }, 1000))
                << "SendInput to " << p.x << ", " << p.y << " reached " << at.x << ", " << at.y;
            // The same point through the X server, as input goes where a window manager runs.
            const POINT beside{p.x == m.left ? p.x + 7 : p.x - 7, p.y};
            InputThread x([&] { test::RunXdotool("mousemove " + test::XPoint(beside)); });
            x.Join();
            EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&at) && at.x == beside.x && at.y == beside.y; }, 1000))
                << "xdotool to " << beside.x << ", " << beside.y << " reached " << at.x << ", " << at.y;
        }
    }
}

TEST_F(LensMonitors, TheLensOpensCentredOnTheMonitorOfTheHostsWindow) {
    struct Case {
        const char* where;
        RECT page;    // the host's page, a top-level window
        RECT monitor; // where the lens is centred
    } cases[] = {
        {"on the primary", {primary.left + 100, primary.top + 100, primary.left + 700, primary.top + 500}, primary},
        {"on the second", {second.left + 60, second.top + 80, second.left + 560, second.top + 480}, second},
        // Across both, mostly on the second: the monitor that holds most of it.
        {"mostly on the second", {0, 0, 0, 0}, second},
    };
    const POINT mid = Centre(second);
    const LONG dx = Centre(primary).x - mid.x, dy = Centre(primary).y - mid.y;
    // Shifted a little from the second monitor's centre towards the primary, across the edge.
    cases[2].page = {mid.x - 300 + dx / 4, mid.y - 200 + dy / 4, mid.x + 300 + dx / 4, mid.y + 200 + dy / 4};
    for (const Case& c : cases) {
        test::PatternWindow page(c.page.left, c.page.top, c.page.right - c.page.left, c.page.bottom - c.page.top,
                                 test::ChartPattern(c.page.right - c.page.left, c.page.bottom - c.page.top),
                                 test::PatternWindow::Kind::Page);
        {
            // The magnifier on a form inside the page, as the plug-in attaches it to an object.
            forms::Owned<forms::TForm> host = forms::MakeOwned<forms::TForm>(nullptr, forms::TForm::CreateNew);
            host->SetBorderStyle(forms::bsNone);
            host->SetParentWindow(page.window());
            host->SetBounds(10, 10, 253, 33);
            host->Show();
            auto* magnifier = new TsMagnifier(host.get());
            magnifier->Popup(-1, -1);
            ASSERT_NE(MagnForm, nullptr);
            ASSERT_TRUE(PumpUntil([] { return LensShown; }));
            const RECT r = WindowRect(LensWindow());
            EXPECT_EQ(r.left, c.monitor.left + (c.monitor.right - c.monitor.left - 250) / 2) << c.where;
            EXPECT_EQ(r.top, c.monitor.top + (c.monitor.bottom - c.monitor.top - 250) / 2) << c.where;
            if (&c == &cases[1]) SaveDesktopShot(std::string("monitors-") + Layout() + "-open.png", monitors);
        }
        EXPECT_EQ(MagnForm, nullptr) << "the host's form took its magnifier and the lens with it";
    }
    // Without a host's window: the primary screen's centre, as on one monitor.
    const RECT r = WindowRect(Open().Handle());
    EXPECT_EQ(r.left, (primary.right - 250) / 2);
    EXPECT_EQ(r.top, (primary.bottom - 250) / 2);
}

TEST_F(LensMonitors, ARealDragCarriesTheLensAcrossAndTheClampHoldsAtEachOuterEdge) {
    const RECT v = VirtualScreen();
    test::PatternWindow page(v.left, v.top, v.right - v.left, v.bottom - v.top,
                             test::ChartPattern(v.right - v.left, v.bottom - v.top));
    A->SetScaling(2);
    const POINT home = Centre(primary);
    TacMagnForm& lens = Open(home.x - 125, home.y - 125);
    const HWND h = LensWindow();

    // From the primary's centre to the second's, grabbed at the content's centre.
    const POINT there = Centre(second);
    InputThread across([&] { Drag(home, there, 12); });
    across.Join();
    PumpFor(60);
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, there.x - 125);
    EXPECT_EQ(r.top, there.y - 125);
    EXPECT_EQ(MonitorFromWindow(h, MONITOR_DEFAULTTONULL), MonitorFromRect(&second, MONITOR_DEFAULTTONULL));
    SaveDesktopShot("monitors-" + Layout() + "-across.png", monitors);
    // The glass there shows the page, enlarged: the capture is the page's own pixels.
    ASSERT_TRUE(PumpUntil([&] {
        const core::Rect source = core::CaptureSourceRect(core::Size{250, 250}, 2, {r.left, r.top});
        GdiFlush();
        const auto* capture = lens.CaptureBitmap();
        if (!capture || capture->width() != source.width()) return false;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                if (std::memcmp(capture->view().at(x, y), page.at(source.left + x - v.left, source.top + y - v.top), 3) !=
                    0)
                    return false;
        return true;
    })) << "the glass on the second monitor does not show the page beneath it";

    // The rule: the content's centre stays between the leftmost and the rightmost monitor edge,
    // and between the desktop's top and 8 pixels above its bottom. hw = hh = 100 at 250 x 250.
    const LONG leftmost = std::min(primary.left, second.left), rightmost = std::max(primary.right, second.right);
    struct Edge {
        const char* name;
        POINT grab; // where the glass is grabbed, from the lens's top-left corner (clear of the rim's bands)
        bool horizontal;
        LONG want; // the lens's left or top once clamped
    } edges[] = {
        {"left", {210, 125}, true, leftmost - 100 - 24},
        {"right", {40, 125}, true, rightmost - 100 - 24},
        {"top", {125, 205}, false, v.top - 100 - 21},
        {"bottom", {125, 40}, false, v.bottom - 100 - 29},
    };
    const auto reaching = [&](auto holds) -> const RECT& { return holds(primary) ? primary : second; };
    for (const Edge& e : edges) {
        // The monitor that reaches the edge, and the point on its edge the pointer is dragged to.
        const std::string name = e.name;
        const RECT& m = name == "left"    ? reaching([&](const RECT& x) { return x.left == leftmost; })
                        : name == "right" ? reaching([&](const RECT& x) { return x.right == rightmost; })
                        : name == "top"   ? reaching([&](const RECT& x) { return x.top == v.top; })
                                          : reaching([&](const RECT& x) { return x.bottom == v.bottom; });
        const POINT c = Centre(m);
        const POINT to = name == "left"    ? POINT{m.left, c.y}
                         : name == "right" ? POINT{m.right - 1, c.y}
                         : name == "top"   ? POINT{c.x, m.top}
                                           : POINT{c.x, m.bottom - 1};
        ASSERT_TRUE(OnAMonitor(to.x, to.y, monitors));
        // Start near the target, on its monitor, so the drag does not run along another edge first.
        const POINT start{(c.x + to.x) / 2, (c.y + to.y) / 2};
        SetWindowPos(h, nullptr, start.x - e.grab.x, start.y - e.grab.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpFor(40);
        InputThread drag([&] { Drag(start, to, 10); });
        drag.Join();
        PumpFor(60);
        r = WindowRect(h);
        if (e.horizontal) {
            EXPECT_EQ(r.left, e.want) << e.name;
            EXPECT_EQ(r.top, to.y - e.grab.y) << e.name;
        } else {
            EXPECT_EQ(r.top, e.want) << e.name;
            EXPECT_EQ(r.left, to.x - e.grab.x) << e.name;
        }
        SaveDesktopShot("monitors-" + Layout() + "-" + e.name + ".png", monitors);
    }
}

TEST_F(LensMonitors, TheGlassShowsTheDesktopColourWhereItEnlargesAPlaceNoMonitorShows) {
    // A page over the whole virtual screen, also where no monitor shows it.
    const RECT v = VirtualScreen();
    test::PatternWindow page(v.left, v.top, v.right - v.left, v.bottom - v.top,
                             test::TestPattern(v.right - v.left, v.bottom - v.top));
    // The content's centre on the primary, 10 pixels across the edge it shares with the second and
    // 30 past the corner where that one meets the uncovered part: the capture reaches the
    // uncovered part, and the glass shows what it enlarges from there over the second monitor,
    // where a person sees it.
    ASSERT_LT(second.bottom - second.top, primary.bottom - primary.top);
    const POINT corner = UncoveredCorner();
    const POINT centre = second.bottom == primary.top ? POINT{corner.x + 30, corner.y + 10}
                         : second.left == primary.right ? POINT{corner.x - 10, corner.y + 30}
                                                        : POINT{corner.x + 10, corner.y + 30};
    ASSERT_TRUE(PtInRect(&primary, centre));
    A->SetScaling(2);
    TacMagnForm& lens = Open(centre.x - 124, centre.y - 121);
    const core::Rect source = core::CaptureSourceRect(core::Size{250, 250}, 2, {lens.Left(), lens.Top()});
    Held held;
    const auto captureRight = [&] {
        GdiFlush();
        const auto* capture = lens.CaptureBitmap();
        if (!capture || capture->width() != source.width()) return false;
        held = HoldCapture(capture->view(), source, page);
        return held.differ == 0;
    };
    EXPECT_TRUE(PumpUntil(captureRight, 2000)) << held.differ << " pixels differ";
    EXPECT_GT(held.uncovered, 500u) << "the capture does not reach a place no monitor shows";
    EXPECT_LT(held.uncovered, static_cast<std::size_t>(source.width()) * source.height() / 2);
    // And on the screen, where a monitor shows it, the lens shows its own picture.
    GdiFlush();
    const core::PixelView32 picture = lens.LensBitmap.view();
    const RECT at = WindowRect(lens.Handle());
    const test::ScreenPixels screen = test::ReadScreen(at.left, at.top, picture.width, picture.height);
    std::size_t opaque = 0, asLens = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)[3] != 255 || !OnAMonitor(at.left + x, at.top + y, monitors)) continue;
            ++opaque;
            if (std::memcmp(picture.at(x, y), &screen.bgr[(static_cast<std::size_t>(y) * picture.width + x) * 3], 3) == 0)
                ++asLens;
        }
    EXPECT_GT(opaque, 1000u);
    EXPECT_GE(asLens * 100, opaque * 95) << asLens << " of " << opaque << " pixels show as the lens drew them";
    // Under the clear glass, on a monitor, the desktop colour enlarged from where no monitor is
    // (a strip of about 80 x 30 pixels, less where the glass tints it).
    const COLORREF d = GetSysColor(COLOR_DESKTOP);
    const std::uint8_t desktopColour[3] = {GetBValue(d), GetGValue(d), GetRValue(d)};
    const core::Rect content = core::GetContentRect(core::Size{250, 250});
    std::size_t seen = 0;
    for (int y = content.top; y < content.bottom; ++y)
        for (int x = content.left; x < content.right; ++x)
            if (OnAMonitor(at.left + x, at.top + y, monitors) &&
                std::memcmp(&screen.bgr[(static_cast<std::size_t>(y) * picture.width + x) * 3], desktopColour, 3) == 0)
                ++seen;
    EXPECT_GT(seen, 400u) << "a person sees no desktop colour in the glass";
    SaveDesktopShot("monitors-" + Layout() + "-uncovered.png", monitors);
}

TEST_F(LensMonitors, EitherCapturePathGivesTheDesktopColourWhereNoMonitorShowsTheArea) {
    const RECT v = VirtualScreen();
    test::PatternWindow page(v.left, v.top, v.right - v.left, v.bottom - v.top,
                             test::TestPattern(v.right - v.left, v.bottom - v.top));
    PumpFor(200);
    // Around the corner: a quarter of it on each monitor, a quarter on neither.
    const POINT corner = UncoveredCorner();
    const core::Rect source{corner.x - 60, corner.y - 40, corner.x + 60, corner.y + 40};
    for (const CaptureWay path : {CaptureWay::Windows, CaptureWay::Screen}) {
        forms::Dib32 into(source.width(), source.height());
        KeptDesktop desktop;
        CaptureArea(path, into, source, {}, desktop);
        GdiFlush();
        const Held held = HoldCapture(into.view(), source, page);
        const char* name = path == CaptureWay::Windows ? "windows" : "screen";
        EXPECT_EQ(held.differ, 0u) << "on the " << name << " path";
        EXPECT_EQ(held.uncovered, 60u * 40u) << "on the " << name << " path";
    }
}

} // namespace
} // namespace vz::magnifier
