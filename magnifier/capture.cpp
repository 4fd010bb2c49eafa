#include "magnifier/capture.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "forms/boundary.hpp"
#include "forms/handles.hpp"
#include "forms/platform.hpp"

namespace vz::magnifier {

namespace {

std::optional<CaptureWay> Forced;

core::Rect SystemVirtualScreen() noexcept {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

DesktopReader ReadDesktop = &SystemVirtualScreen;

RECT Intersection(const RECT& a, const RECT& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) noexcept {
    return r.right <= r.left || r.bottom <= r.top;
}

bool Contains(const RECT& outer, const RECT& inner) noexcept {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

void Fill(const core::PixelView32& view, COLORREF colour) noexcept {
    const std::uint8_t pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    for (int y = 0; y < view.height; ++y) {
        std::uint8_t* p = view.row(y);
        for (int x = 0; x < view.width; ++x, p += 4) std::copy(pixel, pixel + 4, p);
    }
}

// Whether a top-level window's pixels belong in the capture, asked only of a window that meets the
// area. For a top-level window IsWindowVisible and IsIconic read its style bits; one read gives both.
bool Painted(HWND window) noexcept {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0 || (style & WS_MINIMIZE) != 0) return false;
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) == 0;
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rc, LPARAM list) noexcept {
    return forms::BoundaryOr<BOOL>(FALSE, [&] {
        reinterpret_cast<std::vector<core::Rect>*>(list)->push_back({rc->left, rc->top, rc->right, rc->bottom});
        return TRUE;
    });
}

BOOL CALLBACK AddWindow(HWND window, LPARAM list) noexcept {
    return forms::BoundaryOr<BOOL>(FALSE, [&] {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
    });
}

} // namespace

core::Rect VirtualScreen() noexcept {
    return ReadDesktop();
}

DesktopReader ReplaceDesktopReader(DesktopReader read) noexcept {
    const DesktopReader previous = ReadDesktop;
    ReadDesktop = read ? read : &SystemVirtualScreen;
    return previous;
}

const core::Rect& KeptDesktop::Extent() noexcept {
    // A failed read (no extent) is not kept: the next call asks again.
    if (!extent_ || extent_->width() <= 0 || extent_->height() <= 0) extent_ = VirtualScreen();
    return *extent_;
}

const std::vector<core::Rect>& KeptDesktop::Monitors() {
    if (!monitors_) {
        std::vector<core::Rect> monitors;
        EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
        monitors_ = std::move(monitors);
    }
    return *monitors_;
}

HDESK KeptDesktop::Handle() noexcept {
    // Not to be closed: the system's handle of the thread's desktop.
    if (!handle_) handle_ = GetThreadDesktop(GetCurrentThreadId());
    return handle_;
}

CaptureWay ChosenCaptureWay() noexcept {
    if (Forced) return *Forced;
    return forms::UnderWine() ? CaptureWay::Windows : CaptureWay::Screen;
}

std::optional<CaptureWay> ForceCaptureWay(std::optional<CaptureWay> way) noexcept {
    const std::optional<CaptureWay> previous = Forced;
    Forced = way;
    return previous;
}

void CaptureFromScreen(const forms::Dib32& into, const core::Rect& source) {
    forms::ClientDC screen;
    // The result is not examined: a failed copy leaves the bitmap as it was, and the next tick
    // captures afresh.
    BitBlt(into.dc(), 0, 0, source.width(), source.height(), screen.get(), source.left, source.top, SRCCOPY);
    GdiFlush();
}

namespace {

// A window whose pixels go into the capture, with what of it shows.
struct Layer {
    HWND window;
    RECT rect;
    forms::Region shape; // in the bitmap's coordinates, when the window has a region
};

struct Layers {
    std::vector<Layer> topFirst;
    bool covered = false; // the last one hides the desktop and everything below it
};

// The windows that meet `visible` (the box around the parts of `area` that lie on a monitor), top
// first, down to one that hides the desktop and everything below it: a window without a region
// that covers the whole area, where all of the area lies on a monitor (`onMonitor`).
Layers LayersOver(const RECT& area, const RECT& visible, bool onMonitor, std::span<const HWND> leaveOut,
                  KeptDesktop& desktop) {
    // The top-level windows in one list, top of the z-order first. Under Wine every question about
    // a window of another process is a round trip to the server: the list comes in one
    // (EnumWindows would ask whether each window still exists, the walk with GetWindow asks for
    // each next one, and a null desktop lists message-only windows too), and most windows lie
    // elsewhere, so the rectangle is asked first and the rest only of those that meet the area.
    std::vector<HWND> all;
    EnumDesktopWindows(desktop.Handle(), &AddWindow, reinterpret_cast<LPARAM>(&all));
    Layers layers;
    for (HWND w : all) {
        if (std::find(leaveOut.begin(), leaveOut.end(), w) != leaveOut.end()) continue;
        RECT r{};
        if (!GetWindowRect(w, &r) || IsEmpty(Intersection(r, visible)) || !Painted(w)) continue;
        forms::Region shape(CreateRectRgn(0, 0, 0, 0));
        const int kind = GetWindowRgn(w, shape.get());
        if (kind == SIMPLEREGION || kind == COMPLEXREGION) {
            // A window region is in the window's own coordinates.
            OffsetRgn(shape.get(), r.left - area.left, r.top - area.top);
        } else {
            shape.reset();
            layers.covered = onMonitor && Contains(r, area);
        }
        layers.topFirst.push_back({w, r, std::move(shape)});
        if (layers.covered) break;
    }
    return layers;
}

// The parts of `area` that some monitor shows. Where no monitor lies, a window's pixels are
// nobody's picture (under Wine they read as whatever the X server holds there): the desktop colour
// stays there. The monitors are kept with the desktop's extent, which bounds them (without a list
// of monitors, the extent alone).
std::vector<RECT> PartsOnMonitors(const RECT& area, KeptDesktop& desktop) {
    const core::Rect& extent = desktop.Extent();
    const RECT inExtent = Intersection(area, RECT{extent.left, extent.top, extent.right, extent.bottom});
    std::vector<RECT> parts;
    const std::vector<core::Rect>& monitors = desktop.Monitors();
    if (monitors.empty()) {
        if (!IsEmpty(inExtent)) parts.push_back(inExtent);
        return parts;
    }
    for (const core::Rect& m : monitors) {
        const RECT part = Intersection(inExtent, RECT{m.left, m.top, m.right, m.bottom});
        if (IsEmpty(part)) continue;
        // All of the area on one monitor: the common case, and the only part that counts.
        if (Contains(part, area)) return {part};
        parts.push_back(part);
    }
    return parts;
}

} // namespace

void CaptureFromWindows(const forms::Dib32& into, const core::Rect& source, std::span<const HWND> leaveOut,
                        KeptDesktop& desktop) {
    const RECT area{source.left, source.top, source.right, source.bottom};
    const std::vector<RECT> parts = PartsOnMonitors(area, desktop);

    GdiFlush();
    if (parts.empty()) return Fill(into.view(), GetSysColor(COLOR_DESKTOP));
    RECT visible = parts.front();
    for (const RECT& p : parts)
        visible = {std::min(visible.left, p.left), std::min(visible.top, p.top), std::max(visible.right, p.right),
                   std::max(visible.bottom, p.bottom)};

    const Layers layers = LayersOver(area, visible, parts.size() == 1 && Contains(parts.front(), area), leaveOut,
                                     desktop);
    if (!layers.covered) Fill(into.view(), GetSysColor(COLOR_DESKTOP));
    for (auto it = layers.topFirst.rbegin(); it != layers.topFirst.rend(); ++it) {
        forms::WindowDC dc(it->window);
        if (it->shape) SelectClipRgn(into.dc(), it->shape.get());
        // A copy for each monitor's part: across monitors, the box around the parts holds places
        // that no monitor shows. Results are not examined: a window that went away meanwhile
        // leaves what lay there before, and the next tick captures afresh.
        for (const RECT& onMonitor : parts) {
            const RECT part = Intersection(it->rect, onMonitor);
            if (IsEmpty(part)) continue;
            BitBlt(into.dc(), part.left - area.left, part.top - area.top, part.right - part.left,
                   part.bottom - part.top, dc.get(), part.left - it->rect.left, part.top - it->rect.top, SRCCOPY);
        }
        if (it->shape) SelectClipRgn(into.dc(), nullptr);
    }
    GdiFlush();
}

namespace {

// What the screen holds where no monitor shows it is nobody's picture either (under Wine whatever
// the X server holds there): the desktop colour there, as the windows way leaves it.
void KeepDesktopColourOffMonitors(const forms::Dib32& into, const core::Rect& source, KeptDesktop& desktop) {
    const RECT area{source.left, source.top, source.right, source.bottom};
    const std::vector<RECT> parts = PartsOnMonitors(area, desktop);
    if (parts.size() == 1 && Contains(parts.front(), area)) return;
    const COLORREF colour = GetSysColor(COLOR_DESKTOP);
    const std::uint8_t pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    const core::PixelView32 view = into.view();
    for (int y = 0; y < std::min(view.height, source.height()); ++y) {
        std::uint8_t* p = view.row(y);
        for (int x = 0; x < std::min(view.width, source.width()); ++x, p += 4) {
            const LONG px = area.left + x, py = area.top + y;
            if (std::none_of(parts.begin(), parts.end(), [&](const RECT& r) {
                    return r.left <= px && px < r.right && r.top <= py && py < r.bottom;
                }))
                std::copy(pixel, pixel + 4, p);
        }
    }
}

} // namespace

void CaptureArea(CaptureWay way, const forms::Dib32& into, const core::Rect& source,
                 std::span<const HWND> leaveOut, KeptDesktop& desktop) {
    switch (way) {
    case CaptureWay::Screen:
        CaptureFromScreen(into, source);
        return KeepDesktopColourOffMonitors(into, source, desktop);
    case CaptureWay::Windows: return CaptureFromWindows(into, source, leaveOut, desktop);
    }
}

} // namespace vz::magnifier
