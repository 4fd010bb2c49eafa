#include "host/lens.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "core/error.hpp"
#include "core/geometry.hpp"
#include "desktop/input.hpp"
#include "desktop/menus.hpp"
#include "desktop/plugin_windows.hpp"
#include "desktop/text.hpp"
#include "desktop/wait.hpp"
#include "desktop/windows.hpp"
#include "forms/handles.hpp"
#include "host/report.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// ---- one run of input on a second thread

// Runs `script` on a second thread while this thread handles messages; a failure is reported
// with `what`. Nothing but ending the process ends a loop of the system that still waits for
// input after the script.
void RunInput(const std::string& what, const InputThread::Work& script) {
    InputThread run(script, LensDriver::kLimit, [what] {
        EndProcess(ExitCode::InputLoopStuck, what + ": the window system's loop did not end within " +
                                                 std::to_string(LensDriver::kLimit) + " ms after the input");
    });
    try {
        // The run's name goes in front of the failure, so an error in a drag's midway step reads
        // "drag: midway: ...".
        run.Join();
    } catch (const std::exception& e) {
        throw core::Error(what + ": " + e.what());
    } catch (...) {
        throw core::Error(what + ": the input failed");
    }
}

} // namespace

// Looked up afresh for each command, since the lens may have closed or been opened again in
// between.
HWND LensDriver::Lens() const {
    const HWND lens = FindLens(plugin_);
    if (!lens) throw core::Error("no lens is open");
    return lens;
}

void LensDriver::PressKey(WORD virtualKey) {
    const HWND lens = Lens();
    // Done here and not in the script: SetFocus works only for windows of the calling thread's own
    // message queue.
    SetForegroundWindow(lens);
    SetFocus(lens);
    RunInput("key", [virtualKey](InputThread&) { KeyPress(virtualKey); });
}

void LensDriver::ChooseMenuItem(const std::string& caption) {
    const POINT at = CentreOf(Lens());
    RunInput("menu " + Quoted(caption), [&](InputThread&) {
        const OpenMenu open = RightClickForMenu(at);
        const std::vector<MenuItemState> items = MenuItems(open.menu);
        const int chosen = FindMenuItem(items, caption);
        if (chosen < 0) {
            KeyPress(VK_ESCAPE);
            WaitForMenuToClose(open.window);
            throw core::Error("the menu has no item " + Quoted(caption) + " (it has " + MenuCaptions(items) + ")");
        }
        if (!ClickMenuItem(open.menu, chosen)) throw core::Error("cannot find the item on the screen");
        WaitForMenuToClose(open.window);
    });
}

std::vector<MenuItemState> LensDriver::ReadMenu() {
    const POINT at = CentreOf(Lens());
    std::vector<MenuItemState> items;
    // The script fills items on the input thread; they are read only after the run has been
    // joined, so no lock is needed. Escape leaves the menu without choosing anything.
    RunInput("reading the menu", [&](InputThread&) {
        const OpenMenu open = RightClickForMenu(at);
        items = MenuItems(open.menu);
        KeyPress(VK_ESCAPE);
        WaitForMenuToClose(open.window);
    });
    return items;
}

void LensDriver::Drag(int dx, int dy, const Midway& midway) {
    const HWND lens = Lens();
    const POINT from = CentreOf(lens);
    // Asked before the button goes down: the press has to land in the client area, where the lens
    // itself handles it, and not on a part the system would treat as frame.
    if (SendMessageA(lens, WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y)) != HTCLIENT)
        throw core::Error("the lens's centre is not its client area, so it cannot be dragged there");
    const POINT to{from.x + dx, from.y + dy};
    constexpr int kSteps = 8;
    RunInput("drag", [&](InputThread& run) {
        MouseMoveTo(from);
        MouseDown(from);
        MouseAlong(from, to, kSteps / 2);
        // The callback runs on the lens's thread while the button is still held, so it sees the
        // lens in the middle of a drag.
        if (midway)
            run.OnUiThread([&] {
                try {
                    midway();
                } catch (const std::exception& e) {
                    throw core::Error(std::string("midway: ") + e.what());
                } catch (...) {
                    throw core::Error("midway: failed");
                }
            }, kLimit);
        MouseAlong(from, to, kSteps, kSteps / 2 + 1);
        MouseUp(to);
    });
}

// Walks from the centre towards the edge asking the lens's own hit test at each point, so the grip
// is found whatever its width, then drags from the middle of it.
void LensDriver::DragEdge(int hitCode, int dx, int dy) {
    const HWND lens = Lens();
    const RECT r = WindowRect(lens);
    const POINT c = CentreOf(lens);
    // Towards the edge's middle, or the corner, from the centre.
    const bool left = hitCode == HTLEFT || hitCode == HTTOPLEFT || hitCode == HTBOTTOMLEFT;
    const bool right = hitCode == HTRIGHT || hitCode == HTTOPRIGHT || hitCode == HTBOTTOMRIGHT;
    const bool top = hitCode == HTTOP || hitCode == HTTOPLEFT || hitCode == HTTOPRIGHT;
    const bool bottom = hitCode == HTBOTTOM || hitCode == HTBOTTOMLEFT || hitCode == HTBOTTOMRIGHT;
    // A RECT's right and bottom lie just outside the window, hence the - 1. For a lens from (100,
    // 100) to (300, 200) with its centre at (200, 150), HTRIGHT aims at (299, 150) and
    // HTBOTTOMRIGHT at (299, 199).
    const POINT target{left ? r.left : right ? r.right - 1 : c.x, top ? r.top : bottom ? r.bottom - 1 : c.y};
    // The middle of the run of points along the way that the window's own hit test calls that edge.
    const int steps = std::max(std::abs(target.x - c.x), std::abs(target.y - c.y));
    int first = -1, last = -1;
    for (int i = 0; i <= steps; ++i) {
        const POINT p{c.x + (target.x - c.x) * i / std::max(steps, 1), c.y + (target.y - c.y) * i / std::max(steps, 1)};
        const bool hit = SendMessageA(lens, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == hitCode;
        if (hit && first < 0) first = i;
        if (hit) last = i;
        if (!hit && first >= 0) break;
    }
    if (first < 0) throw core::Error("the lens cannot be sized by that edge: its hit test never names it");
    // With 99 steps to the right from x = 200 and the edge named from x = 292 to 299, first is 92,
    // last is 99 and mid is 95, so the press lands at x = 295.
    const int mid = (first + last) / 2;
    const POINT from{c.x + (target.x - c.x) * mid / std::max(steps, 1), c.y + (target.y - c.y) * mid / std::max(steps, 1)};
    const POINT to{from.x + dx, from.y + dy};
    RunInput("sizing", [&](InputThread&) {
        MouseMoveTo(from);
        MouseDown(from);
        MouseAlong(from, to, 6);
        MouseUp(to);
    });
}

void LensDriver::Move(int left, int top) {
    // The two zeros for the size are ignored because of SWP_NOSIZE; stacking order and activation
    // stay as they were.
    SetWindowPos(Lens(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int LensDriver::Zoom(GdiWatch& gdi, const std::function<void(DWORD)>& pump) {
    if (!gdi.watching()) throw core::Error("the plug-in's captures are not watched (it imports no GDI)");
    const HWND lens = Lens();
    const std::uint64_t before = gdi.lastCapture() ? gdi.lastCapture()->serial : 0;
    // Only a capture newer than the one on record will do, as the old one may date from before the
    // last zoom or resize. A lens that closes ends the wait at once.
    const bool captured = PollUntil([&] {
        if (!IsWindow(lens)) throw core::Error("the lens closed");
        return gdi.lastCapture() && gdi.lastCapture()->serial != before;
    }, 2000, pump);
    if (!captured) throw core::Error("the lens did not capture the screen within 2 s");
    // Copied, because the next capture replaces the one GdiWatch holds.
    const ScreenCapture c = *gdi.lastCapture();
    const RECT r = WindowRect(lens);
    const core::Size size{r.right - r.left, r.bottom - r.top};
    // The screen area a zoom captures is one zoom-th of the content, whatever the lens then does
    // to enlarge it.
    std::vector<int> fits;
    // Tries every scale and keeps those whose source size equals the capture: content of 200 x 100
    // captured as 100 x 50 fits zoom 2.
    for (int z = core::kMinScale; z <= core::kMaxScale; ++z) {
        const core::Rect source = core::CaptureSourceRect(size, z, {r.left, r.top});
        if (source.width() == c.sourceWidth && source.height() == c.sourceHeight) fits.push_back(z);
    }
    const std::string seen = "a capture of " + std::to_string(c.sourceWidth) + " x " + std::to_string(c.sourceHeight) +
                             " pixels of the screen for a lens of " + std::to_string(size.width) + " x " +
                             std::to_string(size.height);
    if (fits.empty()) throw core::Error("the lens made " + seen + ", which fits no zoom");
    // Sizes are whole pixels, so on a small lens neighbouring zooms may share one; the result is
    // then refused, not guessed.
    if (fits.size() > 1) throw core::Error("the lens made " + seen + ", which fits more than one zoom");
    return fits.front();
}

} // namespace vz::host
