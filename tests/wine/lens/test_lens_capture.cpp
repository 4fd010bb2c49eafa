// What the lens captures: a lens standing still shows the page beneath it and not itself, the
// windows path takes each part from its window in z-order, the desktop's extent is read again only
// when it changes, a window of another process gives its pixels, and a still lens over a still
// page pushes once.
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include "magnifier/capture.hpp"
#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

// ---- a lens standing still: under Wine it must show what lies beneath it, not itself

// Counts the lens's timer ticks, and still runs them.
class TickCounter {
public:
    explicit TickCounter(TacMagnForm& lens) : timer_(*lens.Timer1), inner_(timer_.OnTimer) {
        timer_.OnTimer = [this](forms::TObject* s) {
            ++ticks;
            inner_(s);
        };
    }
    ~TickCounter() { timer_.OnTimer = inner_; }
    // Handles messages until `n` more ticks have run.
    void Wait(int n) {
        const int until = ticks + n;
        EXPECT_TRUE(PumpUntil([&] { return ticks >= until; }, 200u * static_cast<DWORD>(n) + 1000))
            << "the lens's timer stopped";
    }
    int ticks = 0;

private:
    forms::TTimer& timer_;
    forms::TNotifyEvent inner_;
};

// The lens picture the core composes from `page` (at screen (0, 0)) under a lens of `size` whose
// top-left corner is at `at`: the pattern's source area stretched as GDI stretches it, under the
// frame.
struct Expected {
    std::vector<std::uint8_t> lens;    // 32-bit, size x size
    std::vector<std::uint8_t> layer;   // the frame layer, 32-bit: where its alpha is 0 the glass is clear
    forms::Dib24 capture;              // the enlarged source, content size
};

Expected Compose(test::PatternWindow& page, int size, int zoom, POINT at) {
    const core::Size s{size, size};
    const core::Rect source = core::CaptureSourceRect(s, zoom, {at.x, at.y});
    const core::Rect content = core::GetContentRect(s);
    forms::Dib24 pageBits(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(pageBits.view().row(y), page.view().row(y), static_cast<std::size_t>(page.width()) * 3);
    Expected e{std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4),
               std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4),
               forms::Dib24(content.width(), content.height())};
    StretchBlt(e.capture.dc(), 0, 0, content.width(), content.height(), pageBits.dc(), source.left - page.left(),
               source.top - page.top(), source.width(), source.height(), SRCCOPY);
    GdiFlush();
    core::Image frame = Frame();
    std::vector<std::uint8_t> scratch(e.lens.size());
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(size) * 4;
    const core::PixelView24 captureView = e.capture.view();
    core::ComposeLens(frame.view(), {e.lens.data(), size, size, stride}, {scratch.data(), size, size, stride},
                      &captureView, content);
    core::PaintNineSlice({e.layer.data(), size, size, stride}, frame.view(), core::kLensFrameMargins);
    return e;
}

// How far a still lens is from the picture it should show: the pixels of its last pushed picture
// that differ from the core's composition, and of the screen under the clear glass that differ
// from the page enlarged, each with how many were compared.
struct StillResult {
    std::size_t pushedDiffer = 0, pushed = 0;
    std::size_t screenDiffer = 0, screen = 0;
};

StillResult CompareStill(TacMagnForm& lens, test::PatternWindow& page, int size, int zoom) {
    const POINT at{lens.Left(), lens.Top()};
    const Expected want = Compose(page, size, zoom, at);
    StillResult r;
    GdiFlush();
    const core::PixelView32 got = lens.LensBitmap.view();
    EXPECT_EQ(got.width, size);
    for (int y = 0; y < std::min(got.height, size); ++y)
        for (int x = 0; x < std::min(got.width, size); ++x) {
            ++r.pushed;
            if (std::memcmp(got.at(x, y), &want.lens[(static_cast<std::size_t>(y) * size + x) * 4], 4) != 0)
                ++r.pushedDiffer;
        }
    const core::Rect content = core::GetContentRect(core::Size{size, size});
    const std::vector<std::uint8_t> screen =
        test::ReadScreen(at.x + content.left, at.y + content.top, content.width(), content.height()).bgr;
    for (int y = 0; y < content.height(); ++y)
        for (int x = 0; x < content.width(); ++x) {
            if (want.layer[(static_cast<std::size_t>(y + content.top) * size + x + content.left) * 4 + 3] != 0) continue;
            ++r.screen;
            const std::uint8_t* have = &screen[(static_cast<std::size_t>(y) * content.width() + x) * 3];
            if (std::memcmp(have, want.capture.view().at(x, y), 3) != 0) ++r.screenDiffer;
        }
    return r;
}

struct StillCase {
    int size, zoom;
};

class LensStill : public Lens, public ::testing::WithParamInterface<StillCase> {};

TEST_P(LensStill, ShowsThePageBeneathItAfterStandingStillForASecond) {
    const StillCase c = GetParam();
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->Width = A->Height = static_cast<TMagnSize>(c.size);
    A->SetScaling(c.zoom);
    TacMagnForm& lens = Open(c.size == 800 ? 150 : 400, c.size == 800 ? 100 : 300);
    ASSERT_EQ(ChosenCaptureWay(), CaptureWay::Windows) << "these tests run under Wine";
    TickCounter ticks(lens);
    PumpFor(1100);
    ticks.Wait(2);
    const StillResult r = CompareStill(lens, page, c.size, c.zoom);
    EXPECT_EQ(r.pushedDiffer, 0u) << "of " << r.pushed << " pixels of the pushed picture";
    EXPECT_GT(r.screen, 30u) << "too little clear glass to look through";
    EXPECT_EQ(r.screenDiffer, 0u) << "of " << r.screen << " screen pixels under the clear glass";
}

INSTANTIATE_TEST_SUITE_P(SizesAndZooms, LensStill,
                         ::testing::Values(StillCase{150, 2}, StillCase{150, 4}, StillCase{150, 16},
                                           StillCase{800, 2}, StillCase{800, 4}, StillCase{800, 16}),
                         [](const auto& info) {
                             return "Lens" + std::to_string(info.param.size) + "Zoom" +
                                    std::to_string(info.param.zoom);
                         });

// The comparison above tells the two paths apart: the screen path under Wine captures the lens
// itself, and the same check then finds most pixels wrong.
TEST_F(Lens, AStillLensOnTheScreenPathUnderWineFailsTheStillCheck) {
    const std::optional<CaptureWay> before = ForceCaptureWay(CaptureWay::Screen);
    {
        const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
        test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
        A->SetScaling(4);
        TacMagnForm& lens = Open(400, 300);
        TickCounter ticks(lens);
        PumpFor(1100);
        ticks.Wait(2);
        const StillResult r = CompareStill(lens, page, 250, 4);
        EXPECT_GT(r.pushedDiffer * 2, r.pushed) << "the screen path showed the page: the check cannot tell";
        EXPECT_GT(r.screenDiffer * 2, r.screen);
        A.reset();
    }
    ForceCaptureWay(before);
}

TEST_F(Lens, ARepaintBeneathAStillLensShowsWithinTwoTicks) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    TickCounter ticks(lens);
    PumpFor(300);
    ticks.Wait(1);
    ASSERT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u);
    page.Repaint(test::ChartPattern(cx, cy)); // painted at once, beneath the lens
    ticks.Wait(2);
    const StillResult r = CompareStill(lens, page, 250, 4);
    EXPECT_EQ(r.pushedDiffer, 0u) << "of " << r.pushed << " pixels";
    EXPECT_EQ(r.screenDiffer, 0u) << "of " << r.screen << " screen pixels";
}

// A copy of the capture bitmap as 24-bit pixels, for comparisons.
std::vector<std::uint8_t> Pixels(const forms::Dib32& dib) {
    GdiFlush();
    std::vector<std::uint8_t> out;
    const core::PixelView32 view = dib.view();
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) out.insert(out.end(), view.at(x, y), view.at(x, y) + 3);
    return out;
}

// What the windows path should give at a screen point: the pattern of the topmost window in
// `stack` (bottom first) whose rectangle, and region if any, holds the point; else the desktop
// colour. `region` is each window's region in its own coordinates, empty for none.
struct Layer {
    test::PatternWindow* window;
    RECT region; // in window coordinates; {0,0,0,0} for none
};

std::array<std::uint8_t, 3> ExpectedAt(int x, int y, const std::vector<Layer>& stack) {
    static const COLORREF d = GetSysColor(COLOR_DESKTOP);
    static const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    std::array<std::uint8_t, 3> px{GetBValue(d), GetGValue(d), GetRValue(d)};
    if (x < 0 || y < 0 || x >= cx || y >= cy) return px;
    for (const Layer& l : stack) {
        const int wx = x - l.window->left(), wy = y - l.window->top();
        if (wx < 0 || wy < 0 || wx >= l.window->width() || wy >= l.window->height()) continue;
        const RECT& r = l.region;
        if (r.right > r.left && !(wx >= r.left && wx < r.right && wy >= r.top && wy < r.bottom)) continue;
        std::copy(l.window->at(wx, wy), l.window->at(wx, wy) + 3, px.begin());
    }
    return px;
}

// Compares a capture of `source` by the windows path with ExpectedAt; the number of differing pixels.
std::size_t CaptureDiffers(const core::Rect& source, const std::vector<Layer>& stack, std::span<const HWND> leaveOut) {
    forms::Dib32 into(source.width(), source.height());
    KeptDesktop desktop;
    CaptureFromWindows(into, source, leaveOut, desktop);
    const std::vector<std::uint8_t> got = Pixels(into);
    std::size_t differ = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const auto want = ExpectedAt(source.left + x, source.top + y, stack);
            if (std::memcmp(&got[(static_cast<std::size_t>(y) * source.width() + x) * 3], want.data(), 3) != 0) ++differ;
        }
    return differ;
}

TEST_F(Lens, TheWindowsPathTakesEachPartFromItsWindowInZOrderAndTheRestIsDesktop) {
    // Two windows of this process, the second partly over the first and shaped by a region, and an
    // area that runs off the left edge of the desktop.
    test::PatternWindow lower(0, 100, 200, 160, test::TestPattern(200, 160));
    test::PatternWindow upper(120, 180, 160, 120, test::ChartPattern(160, 120));
    const RECT shape{20, 10, 120, 90};
    SetWindowRgn(upper.window(), CreateRectRgn(shape.left, shape.top, shape.right, shape.bottom), TRUE);
    PumpFor(100);
    const std::vector<Layer> stack{{&lower, {}}, {&upper, shape}};
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, stack, {}), 0u);

    // The same under a lens: the lens itself is left out.
    TacMagnForm& lens = Open(-60, 60);
    PumpFor(60);
    const HWND leaveOut[] = {lens.Handle()};
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, stack, leaveOut), 0u);
    // And with the order changed, the lower one shows on top.
    SetWindowPos(lower.window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(60);
    EXPECT_EQ(CaptureDiffers({-40, 80, 320, 330}, {{&upper, shape}, {&lower, {}}}, leaveOut), 0u);
    // A window whose rectangle holds the whole area hides what lies below it only where its region
    // lets it.
    SetWindowPos(upper.window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    PumpFor(60);
    EXPECT_EQ(CaptureDiffers({125, 185, 275, 295}, stack, leaveOut), 0u);
}

TEST_F(Lens, LayeredHiddenAndMinimisedWindowsAreLeftOut) {
    test::PatternWindow base(300, 300, 200, 200, test::TestPattern(200, 200));
    test::PatternWindow layered(320, 320, 100, 100, test::ChartPattern(100, 100));
    SetWindowLongA(layered.window(), GWL_EXSTYLE, GetWindowLongA(layered.window(), GWL_EXSTYLE) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(layered.window(), 0, 255, LWA_ALPHA);
    test::PatternWindow hidden(340, 340, 100, 100, test::ChartPattern(100, 100));
    ShowWindow(hidden.window(), SW_HIDE);
    test::PatternWindow minimised(360, 360, 100, 100, test::ChartPattern(100, 100));
    ShowWindow(minimised.window(), SW_SHOWMINNOACTIVE);
    PumpFor(100);
    ASSERT_TRUE(IsIconic(minimised.window()));
    // A layered window is on the screen, and a screen capture shows it.
    forms::Dib32 screen(10, 10);
    CaptureFromScreen(screen, {330, 330, 340, 340});
    EXPECT_NE(Pixels(screen)[0], base.at(30, 30)[0]) << "the layered window is not on the screen";
    EXPECT_EQ(CaptureDiffers({300, 300, 500, 500}, {{&base, {}}}, {}), 0u);
}

// A desktop that the lens's area lies off, counting how often the lens asks for it.
int DesktopReads = 0;
core::Rect DesktopOffTheLens() noexcept {
    ++DesktopReads;
    return {0, 0, 10, 10};
}

TEST_F(Lens, TheDesktopsExtentIsKeptUntilTheDisplayOrTheSettingsChange) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    TickCounter ticks(lens);
    ticks.Wait(2);
    struct Restore {
        DesktopReader system = ReplaceDesktopReader(nullptr);
        ~Restore() { ReplaceDesktopReader(system); }
    } restore;
    const COLORREF d = GetSysColor(COLOR_DESKTOP);
    const auto desktopOnly = [&] {
        const std::vector<std::uint8_t> got = Pixels(*lens.CaptureBitmap());
        for (std::size_t i = 0; i < got.size(); i += 3)
            if (got[i] != GetBValue(d) || got[i + 1] != GetGValue(d) || got[i + 2] != GetRValue(d)) return false;
        return !got.empty();
    };
    for (const UINT change : {WM_DISPLAYCHANGE, WM_SETTINGCHANGE}) {
        const auto send = [&] {
            SendMessageA(LensWindow(), change, change == WM_DISPLAYCHANGE ? 32 : SPI_SETWORKAREA,
                         change == WM_DISPLAYCHANGE ? MAKELPARAM(cx, cy) : 0);
        };
        // The system's desktop changes without a word: still ticks keep the extent they read.
        DesktopReads = 0;
        ReplaceDesktopReader(&DesktopOffTheLens);
        ticks.Wait(3);
        EXPECT_EQ(DesktopReads, 0) << "a still tick asked for the desktop's extent";
        EXPECT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u);
        // Told of the change, the next tick reads it once, and the area now lies off the desktop.
        send();
        ticks.Wait(3);
        EXPECT_EQ(DesktopReads, 1) << "after message " << change;
        EXPECT_TRUE(desktopOnly()) << "the capture still shows the page after message " << change;
        // And back.
        ReplaceDesktopReader(restore.system);
        send();
        ticks.Wait(2);
        EXPECT_EQ(CompareStill(lens, page, 250, 4).pushedDiffer, 0u) << "after message " << change;
    }
}

using test::OtherProcess;

TEST_F(Lens, AWindowOfAnotherProcessUnderTheLensGivesItsPixels) {
    OtherProcess other(200, 200, 400, 400);
    ASSERT_NE(other.window, nullptr) << "pattern_process did not show its window";
    A->SetScaling(2);
    TacMagnForm& lens = Open(250, 250);
    TickCounter ticks(lens);
    PumpFor(1100);
    ticks.Wait(2);
    // The lens covers the window; its capture comes from the window all the same.
    const core::Rect source = core::CaptureSourceRect(core::Size{250, 250}, 2, {250, 250});
    const std::vector<std::uint8_t> pattern = test::TestPattern(400, 400);
    const std::vector<std::uint8_t> got = Pixels(*lens.CaptureBitmap());
    ASSERT_EQ(got.size(), static_cast<std::size_t>(source.width()) * source.height() * 3);
    std::size_t differ = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            if (std::memcmp(&got[(static_cast<std::size_t>(y) * source.width() + x) * 3],
                            &pattern[(static_cast<std::size_t>(source.top - 200 + y) * 400 + source.left - 200 + x) * 3],
                            3) != 0)
                ++differ;
    EXPECT_EQ(differ, 0u) << "of " << got.size() / 3 << " pixels";
}

TEST_F(Lens, AStillLensOverAStillPagePushesOnceAndEachChangePushesAgain) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) & ~3, cy = GetSystemMetrics(SM_CYSCREEN);
    test::PatternWindow page(0, 0, cx, cy, test::TestPattern(cx, cy));
    A->SetScaling(4);
    TacMagnForm& lens = Open(400, 300);
    const HWND h = LensWindow();
    TickCounter ticks(lens);
    ticks.Wait(3);
    ASSERT_FALSE(Pushes.empty());
    Pushes.clear();
    ticks.Wait(100);
    EXPECT_EQ(Pushes.size(), 0u) << "a still lens over a still page pushed again";

    // Each change pushes at the next tick or at once, and then the lens is still again.
    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"a repaint beneath", [&] { page.Repaint(test::ChartPattern(cx, cy)); }},
        {"a zoom change", [&] { A->SetScaling(8); }},
        {"a zoom change from the lens's own value", [&] { lens.ApplyScale(16); }},
        {"a resize", [&] { SetWindowPos(h, nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"a move", [&] { SetWindowPos(h, nullptr, 420, 310, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
    };
    for (const Change& c : changes) {
        c.make();
        ticks.Wait(2);
        EXPECT_GE(Pushes.size(), 1u) << c.what << " pushed nothing";
        Pushes.clear();
        ticks.Wait(20);
        EXPECT_EQ(Pushes.size(), 0u) << "after " << c.what << " the lens did not settle";
        Pushes.clear();
    }
}

} // namespace
} // namespace vz::magnifier
