// Dragging the lens with real input, through the system's move loop or the lens's own drag where
// a window manager would run the move: where it goes, the events it reports, the clamp that keeps
// the content on the desktop, what the screen shows while the button is held, programmatic moves,
// and what a handler may do inside the loop (hide, destroy, Escape, zoom).
#include "tests/wine/lens/lens_fixture.hpp"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "magnifier/lens_drag.hpp"

namespace vz::magnifier {
namespace {

// ---- dragging

TEST_F(Lens, ARealDragMovesTheLensAndReportsItsEndOnceAtTheNextMove) {
    struct Up {
        forms::TObject* sender;
        forms::TMouseButton button;
        int x, y;
    };
    std::vector<Up> ups;
    int downs = 0;
    A->OnMouseUp = [&](forms::TObject* s, forms::TMouseButton b, forms::TShiftState, int x, int y) {
        ups.push_back({s, b, x, y});
    };
    A->OnMouseDown = [&](forms::TObject* s, forms::TMouseButton b, forms::TShiftState, int, int) {
        EXPECT_EQ(s, A.get());
        EXPECT_EQ(b, forms::mbLeft);
        ++downs;
    };
    Open(300, 300);
    const HWND h = LensWindow();
    bool pendingAfterRelease = false;
    InputThread script([&] {
        Drag({425, 425}, {525, 475});
        pendingAfterRelease = DragPending;
        MouseMoveTo(530, 480); // the first move after the release
        MouseMoveTo(532, 482);
        MouseMoveTo(534, 484);
    });
    script.Join();
    PumpFor(60);
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 350);
    EXPECT_EQ(downs, 1);
    // Also where a window manager would have moved the lens (which reported the end at once,
    // at the release point): the lens's own drag ends as the system's loop does.
    EXPECT_TRUE(pendingAfterRelease) << "the release itself must not end the drag's report";
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].sender, A.get());
    EXPECT_EQ(ups[0].button, forms::mbLeft);
    EXPECT_EQ(ups[0].x, 130);
    EXPECT_EQ(ups[0].y, 130);
    EXPECT_FALSE(DragPending);
}

TEST_F(Lens, ADoubleClickReachesTheMagnifiersEventWithTheMagnifierAsSender) {
    std::vector<forms::TObject*> senders;
    A->OnDblClick = [&](forms::TObject* s) { senders.push_back(s); };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] {
        MouseMoveTo(425, 425);
        for (int i = 0; i < 2; ++i) {
            MouseDown(425, 425);
            MouseUp(425, 425);
        }
        MouseMoveTo(426, 426);
    });
    script.Join();
    PumpFor(40);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], A.get());
    EXPECT_EQ(WindowRect(h).left, 300) << "a click without a move leaves the lens where it is";
}

TEST_F(Lens, TheContentCentreCannotBeDraggedOffTheDesktop) {
    Open(300, 300);
    const HWND h = LensWindow();
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // Grabbed near the content's bottom-right and dragged to the top-left corner of the screen.
    InputThread left([] { Drag({300 + 200, 300 + 200}, {0, 0}, 8); });
    left.Join();
    PumpFor(40);
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, -100 - 24);
    EXPECT_EQ(r.top, -100 - 21);
    // Grabbed near the content's top-left and dragged to the bottom-right corner.
    SetWindowPos(h, nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InputThread right([&] { Drag({300 + 30, 300 + 30}, {cx - 1, cy - 1}, 10); });
    right.Join();
    PumpFor(40);
    r = WindowRect(h);
    EXPECT_EQ(r.left, cx - 100 - 24);
    EXPECT_EQ(r.top, cy - 100 - 29);
}

// ---- which drag: the system's loop, or the lens's own where a window manager would move it

TEST(LensDrag, TheLensDragsItselfWhereWineWouldHandTheMoveToAWindowManager) {
    // The desktop's own setting: managed windows on the window manager's desktops only.
    EXPECT_EQ(WindowManagerMayMove(), test::DesktopKind() == "wm");
    // This program's own setting comes first, read as Wine reads it.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string name = std::string(path).substr(std::string(path).find_last_of('\\') + 1);
    const std::string appKey = "Software\\Wine\\AppDefaults\\" + name;
    HKEY existing = nullptr;
    const bool hadAppKey = RegOpenKeyExA(HKEY_CURRENT_USER, appKey.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS;
    if (hadAppKey) RegCloseKey(existing);
    struct Case {
        const char* value;
        bool managed;
    };
    for (const Case c : {Case{"N", false}, Case{"n", false}, Case{"false", false}, Case{"0", false}, Case{"Y", true},
                         Case{"true", true}, Case{"1", true}}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (appKey + "\\X11 Driver").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                       static_cast<DWORD>(std::strlen(c.value) + 1));
        RegCloseKey(key);
        const bool managed = WindowManagerMayMove();
        RegDeleteKeyA(HKEY_CURRENT_USER, (appKey + "\\X11 Driver").c_str());
        if (!hadAppKey) RegDeleteKeyA(HKEY_CURRENT_USER, appKey.c_str());
        EXPECT_EQ(managed, c.managed) << "Managed = " << c.value;
    }
}

// ---- the drag as the screen shows it, judged while the button is held

// A page of cells 16 pixels square, each of its own colour (red from the column, green from the
// row, repeating every 21 cells): a pixel's colour tells where it lies, to within its cell.
std::vector<std::uint8_t> Cells(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = 96;
            p[1] = static_cast<std::uint8_t>(y / 16 % 21 * 12);
            p[2] = static_cast<std::uint8_t>(x / 16 % 21 * 12);
        }
    return pixels;
}

// What the screen shows wrong for a lens of `size` at `lensAt` over `page`, or nothing: at points
// of the glass 0, 44 and 64 pixels from the content's centre each way, the screen shows the page's
// pixel that the glass enlarges there (or one within 2 pixels of it). 44 pixels and more off the
// centre that is never the page's own pixel at that place, nor what a glass left elsewhere, or
// still showing an earlier place, shows. Points off the screen or enlarging a point off the page
// are left out; too few left is a fault too.
std::string GlassFault(const test::PatternWindow& page, POINT lensAt, core::Size size, int scale) {
    const core::Rect content = core::ContentRectOnScreen(size, {lensAt.x, lensAt.y});
    const core::Rect source = core::CaptureSourceRect(size, scale, {lensAt.x, lensAt.y});
    // The page's client area where the system put it, as large as it let it be.
    POINT origin{0, 0};
    ClientToScreen(page.window(), &origin);
    RECT client{};
    GetClientRect(page.window(), &client);
    const int pageWidth = std::min<int>(page.width(), client.right), pageHeight = std::min<int>(page.height(), client.bottom);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int left = std::max(content.left, 0), top = std::max(content.top, 0);
    const int right = std::min(content.right, sw), bottom = std::min(content.bottom, sh);
    if (right <= left || bottom <= top) return "the glass is off the screen";
    const test::ScreenPixels screen = test::ReadScreen(left, top, right - left, bottom - top);
    const int cx = (content.left + content.right) / 2, cy = (content.top + content.bottom) / 2;
    int judged = 0;
    for (const int dy : {-64, -44, 0, 44, 64})
        for (const int dx : {-64, -44, 0, 44, 64}) {
            const int x = cx + dx, y = cy + dy;
            // The page's pixel that the glass enlarges at (x, y).
            const int px = source.left + (x - content.left) / scale - origin.x;
            const int py = source.top + (y - content.top) / scale - origin.y;
            if (x < left || y < top || x >= right || y >= bottom || px < 2 || py < 2 || px >= pageWidth - 2 ||
                py >= pageHeight - 2)
                continue;
            ++judged;
            const std::uint8_t* shown = &screen.bgr[(static_cast<std::size_t>(y - top) * screen.width + (x - left)) * 3];
            const auto nearby = [&] {
                for (int ny = py - 2; ny <= py + 2; ++ny)
                    for (int nx = px - 2; nx <= px + 2; ++nx) {
                        const std::uint8_t* want = page.at(nx, ny);
                        if (std::abs(shown[0] - want[0]) <= 6 && std::abs(shown[1] - want[1]) <= 6 &&
                            std::abs(shown[2] - want[2]) <= 6)
                            return true;
                    }
                return false;
            };
            if (!nearby())
                return "the lens at (" + std::to_string(lensAt.x) + ", " + std::to_string(lensAt.y) +
                       ") should show at (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") the page's pixel near (" + std::to_string(px) + ", " + std::to_string(py) +
                       "), the screen shows red " + std::to_string(shown[2]) + " green " + std::to_string(shown[1]);
        }
    return judged >= 4 ? "" : "only " + std::to_string(judged) + " points of the glass to judge";
}

// Waits (from the script thread, `limit` at most) until the screen shows the lens there.
std::string WaitForGlass(const test::PatternWindow& page, POINT lensAt, core::Size size, int scale, DWORD limit = 500) {
    std::string fault;
    const DWORD start = GetTickCount();
    do {
        fault = GlassFault(page, lensAt, size, scale);
        if (fault.empty()) break;
        Sleep(10);
    } while (GetTickCount() - start < limit);
    return fault;
}

// A drag as the lens must follow it: its top-left corner goes with the pointer from where the
// button went down, as far as the clamp lets it.
struct HeldDrag {
    POINT lensAt; // at the press
    POINT press;
    core::Size size;
    POINT Lens(POINT pointer) const {
        const core::DesktopExtents screen{0, GetSystemMetrics(SM_CXSCREEN), 0, GetSystemMetrics(SM_CYSCREEN)};
        const core::Point at =
            core::ClampLensPosition({lensAt.x + pointer.x - press.x, lensAt.y + pointer.y - press.y}, size, screen);
        return {at.x, at.y};
    }
};

// The page of cells over the screen, and the lens at (x, y) on it, as the screen shows it.
class LensOverCells : public Lens {
protected:
    void SetUp() override {
        Lens::SetUp();
        // A host's page as large as the screen, its client area from the screen's corner on (where
        // a window manager lets it), so that the glass has it beneath at every edge.
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        page_.emplace(0, 0, width, height, Cells(width, height), test::PatternWindow::Kind::Page);
    }
    void TearDown() override {
        page_.reset();
        Lens::TearDown();
    }
    // Opens the lens, or moves the open one, and waits until the screen shows it there.
    HeldDrag PlaceLens(POINT at, POINT grabFromCentre) {
        if (!MagnForm) Open(at.x, at.y);
        SetWindowPos(LensWindow(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT r = WindowRect(LensWindow());
        const core::Size size{r.right - r.left, r.bottom - r.top};
        const core::Rect content = core::ContentRectOnScreen(size, {at.x, at.y});
        std::string fault;
        EXPECT_TRUE(PumpUntil([&] { return (fault = GlassFault(*page_, at, size, MagnForm->Scale)).empty(); }, 3000))
            << fault;
        return {at,
                {(content.left + content.right) / 2 + grabFromCentre.x,
                 (content.top + content.bottom) / 2 + grabFromCentre.y},
                size};
    }
    std::string Shot(const std::string& name) { return test::SaveScreenshot("drag-" + test::DesktopKind() + "-" + name + ".png"); }

    std::optional<test::PatternWindow> page_;
};

TEST_F(LensOverCells, TheGlassShowsWhatLiesBeneathAtEveryStepOfADrag) {
    struct Case {
        const char* name;
        int step;    // pixels
        DWORD pause; // after each step
    };
    for (const Case c : {Case{"slow", 5, 50}, Case{"quick", 60, 0}}) {
        SCOPED_TRACE(c.name);
        const HeldDrag drag = PlaceLens({150, 250}, {30, 20}); // grabbed off the centre
        const int scale = MagnForm->Scale;
        std::vector<std::string> faults;
        int steps = 0;
        InputThread script([&] {
            MouseMoveTo(drag.press);
            MouseDown(drag.press);
            POINT p = drag.press;
            for (int moved = c.step; moved <= 420; moved += c.step, ++steps) {
                p = {drag.press.x + moved, drag.press.y + moved / 3};
                MouseMoveTo(p);
                Sleep(c.pause);
                // Once a few steps went wrong, the rest only look, not wait.
                if (std::string fault = WaitForGlass(*page_, drag.Lens(p), drag.size, scale, faults.size() < 3 ? 500 : 0);
                    !fault.empty())
                    faults.push_back(std::move(fault));
                if (moved == 120) Shot(c.name);
            }
            MouseUp(p);
        });
        script.Join();
        PumpFor(60);
        EXPECT_TRUE(faults.empty()) << faults.size() << " of " << steps << " steps wrong, the first: " << faults[0];
    }
}

TEST_F(LensOverCells, TheClampHoldsAtEveryEdgeWhileTheButtonIsHeld) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* edge;
        POINT grab; // from the content's centre
        POINT to;   // where the pointer goes, at the screen's edge
    };
    const Case cases[] = {{"left", {60, 20}, {0, 420}},
                          {"right", {-60, -20}, {cx - 1, 460}},
                          {"top", {20, 60}, {540, 0}},
                          {"bottom", {-20, -60}, {500, cy - 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        const HeldDrag drag = PlaceLens({400, 350}, c.grab);
        const int scale = MagnForm->Scale;
        std::vector<std::string> faults;
        InputThread script([&] {
            MouseMoveTo(drag.press);
            MouseDown(drag.press);
            for (int i = 1; i <= 8; ++i) {
                const POINT p{drag.press.x + (c.to.x - drag.press.x) * i / 8, drag.press.y + (c.to.y - drag.press.y) * i / 8};
                MouseMoveTo(p);
                if (std::string fault = WaitForGlass(*page_, drag.Lens(p), drag.size, scale); !fault.empty())
                    faults.push_back(std::move(fault));
            }
            Sleep(300); // held still at the edge
            if (std::string fault = GlassFault(*page_, drag.Lens(c.to), drag.size, scale); !fault.empty())
                faults.push_back("held still: " + fault);
            Shot(std::string("edge-") + c.edge);
            MouseUp(c.to);
        });
        script.Join();
        PumpFor(60);
        EXPECT_TRUE(faults.empty()) << faults.size() << " wrong, the first: " << faults[0];
        const POINT clamped = drag.Lens(c.to);
        const RECT r = WindowRect(LensWindow());
        EXPECT_EQ(r.left, clamped.x);
        EXPECT_EQ(r.top, clamped.y);
        EXPECT_EQ(GlassFault(*page_, clamped, drag.size, scale), "") << "after the release";
    }
}

TEST_F(LensOverCells, ATapOrAReleaseMidDragEndsTheDragWhereTheButtonWentUp) {
    int ups = 0;
    A->OnMouseUp = [&](forms::TObject*, forms::TMouseButton, forms::TShiftState, int, int) { ++ups; };
    struct Case {
        const char* name;
        POINT grab;    // from the content's centre: another place each, so no two presses make a double-click
        int dragSteps; // 20 pixels right and 10 down each; none is a tap
    };
    int expectedUps = 0;
    for (const Case c : {Case{"tap", {10, 10}, 0}, Case{"release", {-30, -20}, 4}}) {
        SCOPED_TRACE(c.name);
        const HeldDrag drag = PlaceLens({300, 300}, c.grab);
        const int scale = MagnForm->Scale;
        POINT released = drag.press;
        std::vector<std::string> faults;
        InputThread script([&] {
            if (c.dragSteps == 0) {
                test::Tap(drag.press);
            } else {
                MouseMoveTo(drag.press);
                MouseDown(drag.press);
                for (int i = 1; i <= c.dragSteps; ++i) MouseMoveTo(released = {drag.press.x + 20 * i, drag.press.y + 10 * i});
                MouseUp(released);
            }
            // Then the pointer goes on with no button held, over the glass and off the lens.
            for (const POINT d : {POINT{40, 30}, POINT{80, 60}, POINT{220, 180}}) {
                MouseMoveTo(released.x + d.x, released.y + d.y);
                Sleep(60);
                if (std::string fault = GlassFault(*page_, drag.Lens(released), drag.size, scale); !fault.empty())
                    faults.push_back(fault);
            }
            Shot(c.name);
        });
        script.Join();
        PumpFor(60);
        ++expectedUps;
        EXPECT_TRUE(faults.empty()) << faults.size() << " moves wrong, the first: " << faults[0];
        const RECT r = WindowRect(LensWindow());
        EXPECT_EQ(r.left, drag.Lens(released).x);
        EXPECT_EQ(r.top, drag.Lens(released).y);
        EXPECT_EQ(ups, expectedUps) << "the drag's end is reported once, at a move after the release";
        EXPECT_FALSE(DragPending);
    }
}

TEST_F(Lens, ADragProposesEachPlaceOnceAndNeverGoesBack) {
    // A window manager answers each move of its X window later: its answer to an earlier step
    // must not take the lens back, nor ask the magnifier's event once more.
    std::vector<POINT> asked;
    A->OnPosChanging = [&](std::int32_t& x, std::int32_t& y) { asked.push_back({x, y}); };
    Open(300, 300);
    InputThread drag([] { Drag({425, 425}, {625, 525}, 10); });
    drag.Join();
    PumpFor(300);
    std::string places;
    for (const POINT p : asked) places += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    ASSERT_FALSE(asked.empty());
    EXPECT_LE(asked.size(), 10u) << places;
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GT(asked[i].x, asked[i - 1].x) << places;
    EXPECT_EQ(asked.back().x, 500) << places;
    EXPECT_EQ(asked.back().y, 400) << places;
    EXPECT_EQ(WindowRect(LensWindow()).left, 500);
}

TEST_F(Lens, OnPosChangingTakesThePlaceOfTheClampOnlyWhenTheChangeCarriesASize) {
    std::vector<POINT> asked;
    A->OnPosChanging = [&](std::int32_t& x, std::int32_t& y) {
        asked.push_back({x, y});
        x += 1; // the event decides where the lens goes
    };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread drag([] { Drag({500, 500}, {20, 20}, 6); });
    drag.Join();
    PumpFor(40);
    ASSERT_FALSE(asked.empty()) << "the move loop's changes carry the size and go to the event";
    RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 20 - 200 + 1) << "not clamped";
    EXPECT_EQ(r.top, 20 - 200);

    asked.clear();
    SetWindowPos(h, nullptr, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(asked.empty()) << "a change with cx and cy of 0 is clamped, not given to the event";
    r = WindowRect(h);
    EXPECT_EQ(r.left, -124);
    EXPECT_EQ(r.top, -121);

    SetWindowPos(h, nullptr, -2000, -2000, 250, 250, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, -2000);
    EXPECT_EQ(WindowRect(h).left, -1999);
}

TEST_F(Lens, AMoveToTheOriginRefreshesForTheCurrentPositionAndStillMoves) {
    // A red area where a lens at (0, 0) would capture; the lens's own place captures something else.
    std::vector<std::uint8_t> red(300 * 300 * 3);
    for (std::size_t i = 0; i < red.size(); i += 3) red[i + 2] = 255;
    test::PatternWindow redArea(0, 0, 300, 300, red);
    TacMagnForm& lens = Open(700, 500);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    PumpFor(40);
    RecordPixels = true;
    auto centreIsRed = [] {
        const Push& p = Pushes.back();
        const std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(121) * p.width + 124) * 4];
        return px[2] == 255 && px[1] == 0 && px[0] == 0;
    };

    Pushes.clear();
    SetWindowPos(h, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_TRUE(centreIsRed()) << "a move elsewhere shows the place the lens goes to";

    // Back home with the push refused: the picture for the current place is not on the screen,
    // so the next refresh there draws it.
    RefusePushes = true;
    SetWindowPos(h, nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RefusePushes = false;
    Pushes.clear();
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Pushes.size(), 1u);
    EXPECT_FALSE(centreIsRed()) << "a move to (0, 0) shows the current place";
    const RECT r = WindowRect(h);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

TEST_F(Lens, MovesBeforeThePushOrAfterTheCloseRequestGoThroughUnclampedWithoutARefresh) {
    TacMagnForm& lens = Open(300, 300);
    const HWND h = LensWindow();
    lens.Timer1->SetEnabled(false);
    PumpFor(40);
    Pushes.clear();
    LensShown = false; // as between showing and the first push
    SetWindowPos(h, nullptr, -1000, -900, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRect(h).left, -1000);
    EXPECT_EQ(WindowRect(h).top, -900);
    EXPECT_TRUE(Pushes.empty());

    LensShown = true;
    A->Hide(); // closing: LensClosing set until the window is gone
    SetWindowPos(h, nullptr, -1500, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(WindowRect(h).left, -1500);
    EXPECT_TRUE(Pushes.empty());
}

// ---- re-entrancy: the move loop runs inside the lens's mouse-down handler

TEST_F(Lens, HideDuringADragClosesTheLensWhenTheLoopLetsGo) {
    int changes = 0;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) A->Hide();
    };
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] { Drag({425, 425}, {525, 525}, 6); });
    script.Join();
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    EXPECT_TRUE(LensClosing);
    EXPECT_FALSE(LensShown);
}

TEST_F(Lens, DestroyingTheMagnifierDuringADragTakesTheLensDownAtOnce) {
    int changes = 0;
    HWND h = nullptr;
    bool goneAtOnce = false;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) {
            A.reset();
            goneAtOnce = !IsWindow(h) && MagnForm == nullptr;
        }
    };
    Open(300, 300);
    h = LensWindow();
    InputThread script([] { Drag({425, 425}, {525, 525}, 6); });
    script.Join();
    PumpFor(50);
    EXPECT_TRUE(goneAtOnce);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(MagnForm, nullptr);
}

TEST_F(Lens, EscapeDuringADragIsTheMoveLoopsAndTheNextEscapeCloses) {
    Open(300, 300);
    const HWND h = LensWindow();
    InputThread script([] {
        MouseMoveTo(425, 425);
        MouseDown(425, 425);
        MouseMoveTo(450, 450);
        MouseMoveTo(475, 475);
        test::KeyPress(VK_ESCAPE); // the system's move loop takes it: the move is cancelled
        MouseUp(475, 475);
    });
    script.Join();
    PumpFor(60);
    // Cancelled: the lens is back where the drag began and still open; the drag's end is
    // still to be reported.
    ASSERT_NE(MagnForm, nullptr);
    EXPECT_TRUE(LensShown);
    EXPECT_TRUE(DragPending);
    EXPECT_EQ(WindowRect(h).left, 300);
    EXPECT_EQ(WindowRect(h).top, 300);
    test::Focus(h);
    InputThread again([] { test::KeyPress(VK_ESCAPE); });
    again.Join();
    EXPECT_EQ(MagnForm, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
}

TEST_F(Lens, AZoomChangeDuringADragZoomsAndTheDragGoesOn) {
    int changes = 0;
    A->OnPosChanging = [&](std::int32_t&, std::int32_t&) {
        if (++changes == 2) A->SetScaling(8);
    };
    TacMagnForm& lens = Open(300, 300);
    InputThread script([] { Drag({425, 425}, {525, 475}, 6); });
    script.Join();
    PumpFor(40);
    EXPECT_EQ(lens.Scale, 8);
    EXPECT_EQ(A->Scaling(), 8);
    EXPECT_GE(PushesFor(8), 2u);
    EXPECT_EQ(WindowRect(LensWindow()).left, 400);
    EXPECT_EQ(WindowRect(LensWindow()).top, 350);
}

} // namespace
} // namespace vz::magnifier
