// The lens's shadow lets clicks through to the window beneath, also to a window of another
// process (which HTTRANSPARENT alone never reaches), while a press on the glass or the rim right
// after still drags or sizes the lens; the lens stays on top with its picture unchanged.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tests/wine/lens/lens_fixture.hpp"

namespace vz::magnifier {
namespace {

using test::PatternWindow;

bool PassesThePointer(HWND lens) { return (GetWindowLongA(lens, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0; }

double Milliseconds() {
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Watches, from a thread of its own, when the lens lets the pointer through and when it stops.
class StyleWatch {
public:
    explicit StyleWatch(HWND lens) : thread_([this, lens] {
        bool passes = PassesThePointer(lens);
        while (!stop_) {
            if (PassesThePointer(lens) != passes) {
                passes = !passes;
                const std::lock_guard lock(mutex_);
                changes_.push_back(Milliseconds());
            }
            Sleep(1);
        }
    }) {}
    ~StyleWatch() {
        stop_ = true;
        thread_.join();
    }
    // Milliseconds from `since` to the first change after it, or -1 when none came.
    double FirstChangeAfter(double since) {
        const std::lock_guard lock(mutex_);
        for (double at : changes_)
            if (at >= since) return at - since;
        return -1;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<double> changes_;
    std::thread thread_;
};

// What the other process's title tells of the presses it took: "pressed N at X Y".
struct Presses {
    int count = 0;
    POINT at{-1, -1};
};

Presses PressesOn(HWND window) {
    Presses p;
    int x = 0, y = 0;
    if (std::sscanf(desktop::WindowText(window).c_str(), "pressed %d at %d %d", &p.count, &x, &y) == 3) p.at = {x, y};
    return p;
}

// The screen saved with the pointer drawn where the system has it: the X server's picture of the
// screen holds no pointer.
std::string SaveScreenshotWithPointer(const std::string& name) {
    desktop::ScreenPixels screen = desktop::ReadScreen();
    forms::DibSection<24> canvas(screen.width, screen.height);
    const std::size_t row = std::size_t(screen.width) * 3;
    for (int y = 0; y < screen.height; ++y) std::memcpy(canvas.view().row(y), &screen.bgr[y * row], row);
    POINT at{};
    GetCursorPos(&at);
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ICONINFO info{};
    GetIconInfo(arrow, &info);
    // GetIconInfo hands out copies of the cursor's bitmaps.
    const forms::Bitmap mask(info.hbmMask), colour(info.hbmColor);
    DrawIconEx(canvas.dc(), at.x - static_cast<int>(info.xHotspot), at.y - static_cast<int>(info.yHotspot), arrow, 0,
               0, 0, nullptr, DI_NORMAL);
    GdiFlush();
    for (int y = 0; y < screen.height; ++y) std::memcpy(&screen.bgr[y * row], canvas.view().row(y), row);
    const std::string path = test::ShotPath(name);
    desktop::WritePng(path, screen);
    std::printf("screenshot: %s\n", path.c_str());
    return path;
}

std::vector<std::uint8_t> PictureOf(TacMagnForm& lens) {
    GdiFlush();
    const core::PixelView32 v = lens.LensBitmap.view();
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < v.height; ++y) bytes.insert(bytes.end(), v.row(y), v.row(y) + std::size_t(v.width) * 4);
    return bytes;
}

TEST_F(Lens, AClickOnTheShadowReachesAnotherProcessAndTheGlassAndRimStillDragAndSize) {
    test::OtherProcess other(60, 60, 720, 560, PatternWindow::Kind::Page);
    ASSERT_NE(other.window, nullptr) << "pattern_process did not show its window";
    A->SetScaling(2);
    Open(300, 200);
    const HWND h = LensWindow();
    // On the plain desktops Wine loses a press on another process's window for about two seconds
    // after the lens shows, beside the lens as much as through its shadow (measured: lost after
    // 1.5 s, taken after 3 s), so that time passes first.
    PumpFor(3000);
    const std::vector<std::uint8_t> picture = PictureOf(*MagnForm);
    Pushes.clear();
    const std::string kind = test::DesktopKind();

    // The left shadow, 10 pixels in from the window's edge; later the lens's glass and its
    // bottom rim (the sizing band).
    const POINT shadow{300 + 10, 200 + 120};
    POINT expected = shadow;
    ScreenToClient(other.window, &expected);
    double toShadow = 0, toGlass = 0, toShadowAgain = 0;
    Presses first;
    bool passedOnDown = false;
    {
        StyleWatch watch(h);
        InputThread script([&] {
            MouseMoveTo(shadow.x - 30, shadow.y); // on the page, beside the lens
            toShadow = Milliseconds();
            MouseMoveTo(shadow.x, shadow.y);
            passedOnDown = PassesThePointer(h);
            MouseDown(shadow.x, shadow.y);
            MouseUp(shadow.x, shadow.y);
        });
        script.Join();
        ASSERT_TRUE(PumpUntil([&] { return PressesOn(other.window).count == 1; }))
            << "the other process took no press; its title: " << desktop::WindowText(other.window);
        first = PressesOn(other.window);
        toShadow = watch.FirstChangeAfter(toShadow);
        PumpFor(600); // the lens restores its place once more a little after the page came to the front
        SaveScreenshotWithPointer("shadow-" + kind + "-click-through.png");
        ASSERT_NE(MagnForm, nullptr) << "the lens closed";
        EXPECT_TRUE(passedOnDown) << "the lens did not let the pointer through before the press";
        EXPECT_EQ(first.at.x, expected.x);
        EXPECT_EQ(first.at.y, expected.y);
        const test::LensOnScreen s = test::ReadLensOnScreen(*MagnForm, nullptr);
        EXPECT_TRUE(s.ShowsTheLens()) << "of " << s.opaque << " opaque pixels of the lens, " << s.asLens
                                      << " show the lens";
        EXPECT_EQ(GetTopWindow(nullptr), h) << "the lens is not first in z-order";
        EXPECT_TRUE(Pushes.empty()) << "letting the pointer through pushed " << Pushes.size() << " pictures";
        EXPECT_TRUE(PictureOf(*MagnForm) == picture) << "the lens's picture changed";

        // Onto the glass and a drag from there, right after the arrival.
        InputThread drag([&] {
            toGlass = Milliseconds();
            Drag({425, 325}, {485, 365});
        });
        drag.Join();
        PumpFor(60);
        toGlass = watch.FirstChangeAfter(toGlass);
        RECT r = WindowRect(h);
        EXPECT_EQ(r.left, 360) << "the glass did not drag the lens";
        EXPECT_EQ(r.top, 240);

        // Through the shadow once more, at its bottom, then the bottom rim right after.
        const POINT below{r.left + 125, r.top + 240};
        POINT expectedBelow = below;
        ScreenToClient(other.window, &expectedBelow);
        InputThread size([&] {
            MouseMoveTo(below.x, below.y + 20);
            toShadowAgain = Milliseconds();
            MouseMoveTo(below.x, below.y);
            MouseDown(below.x, below.y);
            MouseUp(below.x, below.y);
            const POINT rim{r.left + 125, r.top + 221};
            Drag(rim, {rim.x, rim.y + 40}, 5);
        });
        size.Join();
        PumpFor(60);
        toShadowAgain = watch.FirstChangeAfter(toShadowAgain);
        const Presses second = PressesOn(other.window);
        EXPECT_EQ(second.count, 2) << "the press on the bottom shadow did not reach the other process";
        EXPECT_EQ(second.at.x, expectedBelow.x);
        EXPECT_EQ(second.at.y, expectedBelow.y);
        r = WindowRect(h);
        EXPECT_EQ(r.bottom - r.top, 290) << "the rim did not size the lens";
        EXPECT_EQ(r.top, 240);
        EXPECT_FALSE(PassesThePointer(h)) << "the lens still lets the pointer through over its rim";
    }
    // The move onto the shadow reaches the lens as a hit test, which changes the style at once;
    // back on the glass the lens hears nothing, and its next tick (every 20 ms) looks.
    std::printf("%s desktop: the lens let the pointer through %.1f ms after the move onto its shadow, took it "
                "back %.1f ms after the move onto its glass, let it through again %.1f ms after the next move "
                "onto its shadow\n",
                kind.c_str(), toShadow, toGlass, toShadowAgain);
    EXPECT_GE(toShadow, 0) << "the style never changed over the shadow";
    EXPECT_GE(toGlass, 0) << "the style never changed back over the glass";
}

} // namespace
} // namespace vz::magnifier
