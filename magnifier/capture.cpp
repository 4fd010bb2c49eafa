#include "magnifier/capture.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "forms/handles.hpp"

namespace vz::magnifier {

namespace {

std::optional<CapturePath> Forced;

RECT Intersection(const RECT& a, const RECT& b) noexcept {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) noexcept {
    return r.right <= r.left || r.bottom <= r.top;
}

void Fill(const core::PixelView32& view, COLORREF colour) noexcept {
    const std::uint8_t pixel[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    for (int y = 0; y < view.height; ++y) {
        std::uint8_t* p = view.row(y);
        for (int x = 0; x < view.width; ++x, p += 4) std::copy(pixel, pixel + 4, p);
    }
}

bool LeftOut(HWND window, std::span<const HWND> leaveOut) noexcept {
    if (std::find(leaveOut.begin(), leaveOut.end(), window) != leaveOut.end()) return true;
    if (!IsWindowVisible(window) || IsIconic(window)) return true;
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

} // namespace

bool UnderWine() noexcept {
    // ntdll is in every process: when it cannot be found, the answer is not known yet and is
    // asked again next time.
    static int wine = -1;
    if (wine < 0) {
        if (const HMODULE ntdll = GetModuleHandleA("ntdll.dll"))
            wine = GetProcAddress(ntdll, "wine_get_version") != nullptr ? 1 : 0;
    }
    return wine == 1;
}

CapturePath ChosenCapturePath() noexcept {
    if (Forced) return *Forced;
    return UnderWine() ? CapturePath::Windows : CapturePath::Screen;
}

std::optional<CapturePath> ForceCapturePath(std::optional<CapturePath> path) noexcept {
    const std::optional<CapturePath> previous = Forced;
    Forced = path;
    return previous;
}

void CaptureFromScreen(const forms::Dib32& into, const core::Rect& source) {
    forms::ClientDC screen;
    // The result is not examined: a failed copy leaves the bitmap as it was, and the next tick
    // captures afresh.
    BitBlt(into.dc(), 0, 0, source.width(), source.height(), screen.get(), source.left, source.top, SRCCOPY);
    GdiFlush();
}

void CaptureFromWindows(const forms::Dib32& into, const core::Rect& source, std::span<const HWND> leaveOut) {
    const RECT area{source.left, source.top, source.right, source.bottom};
    // What a window shows off the desktop is nobody's picture: the desktop colour stays there.
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const RECT desktop{vx, vy, vx + GetSystemMetrics(SM_CXVIRTUALSCREEN), vy + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const RECT visible = Intersection(area, desktop);

    GdiFlush();
    Fill(into.view(), GetSysColor(COLOR_DESKTOP));
    if (IsEmpty(visible)) return;

    // Top-level windows come from the top of the z-order down; they are painted bottom first.
    std::vector<std::pair<HWND, RECT>> beneath;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        RECT r{};
        if (LeftOut(w, leaveOut) || !GetWindowRect(w, &r)) continue;
        if (!IsEmpty(Intersection(r, visible))) beneath.emplace_back(w, r);
    }
    forms::Region shape(CreateRectRgn(0, 0, 0, 0));
    for (auto it = beneath.rbegin(); it != beneath.rend(); ++it) {
        const auto& [window, rect] = *it;
        const RECT part = Intersection(rect, visible);
        forms::WindowDC dc(window);
        // A window region is in the window's own coordinates; the clip is in the bitmap's.
        const int kind = GetWindowRgn(window, shape.get());
        const bool shaped = kind == SIMPLEREGION || kind == COMPLEXREGION;
        if (shaped) {
            OffsetRgn(shape.get(), rect.left - area.left, rect.top - area.top);
            SelectClipRgn(into.dc(), shape.get());
        }
        // Results are not examined: a window that went away meanwhile leaves what lies below it,
        // and the next tick captures afresh.
        BitBlt(into.dc(), part.left - area.left, part.top - area.top, part.right - part.left, part.bottom - part.top,
               dc.get(), part.left - rect.left, part.top - rect.top, SRCCOPY);
        if (shaped) SelectClipRgn(into.dc(), nullptr);
    }
    GdiFlush();
}

void CaptureArea(CapturePath path, const forms::Dib32& into, const core::Rect& source,
                 std::span<const HWND> leaveOut) {
    switch (path) {
    case CapturePath::Screen: return CaptureFromScreen(into, source);
    case CapturePath::Windows: return CaptureFromWindows(into, source, leaveOut);
    }
}

} // namespace vz::magnifier
