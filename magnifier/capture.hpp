#pragma once
// The capture: a copy of the screen area under the lens's content, as it would look without the
// lens, into a bitmap of the area's size.
//
// On Windows a BitBlt from the screen without CAPTUREBLT leaves layered windows out, the lens
// among them. Wine reads the X screen, which holds the lens, so a lens standing still would show
// an enlarged picture of itself. Wine keeps every top-level window's pixels apart, though, and a
// BitBlt from a window's own DC gives them even where the lens covers it (for a window of another
// process only when a compositing manager runs). Under Wine the copy is therefore assembled from
// the windows beneath the area instead.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry.hpp"
#include "forms/dib.hpp"

namespace vz::magnifier {

enum class CaptureWay : std::uint8_t {
    Screen,  // one BitBlt from the screen
    Windows, // from the windows beneath, bottom of the z-order first
};

// The way every capture takes: Windows under Wine (forms::UnderWine), Screen elsewhere, unless a test forced one.
CaptureWay ChosenCaptureWay() noexcept;
// Forces a way (std::nullopt: back to the one the system calls for) and returns what was forced
// before: tests run either way under Wine and show that they differ.
std::optional<CaptureWay> ForceCaptureWay(std::optional<CaptureWay> way) noexcept;

// The desktop's extent in screen coordinates (the virtual screen), as the system reports it now.
core::Rect VirtualScreen() noexcept;
// Puts `read` in place of the system's answer for VirtualScreen (null: the system's again) and
// returns what was in place: tests play a change of the display.
using DesktopReader = core::Rect (*)() noexcept;
DesktopReader ReplaceDesktopReader(DesktopReader read) noexcept;

// The desktop as a lens keeps it: its extent and its monitors, read when first needed and kept
// until Forget, which the lens calls when the display or the system's settings change, and the
// handle of the calling thread's desktop, whose windows the capture lists (a thread with windows
// keeps its desktop). Under Wine each read of the virtual screen's metrics or the monitors is a
// few round trips to the server: more than everything else a still tick asks.
class KeptDesktop {
public:
    const core::Rect& Extent() noexcept;
    // The monitors' rectangles, as EnumDisplayMonitors lists them.
    const std::vector<core::Rect>& Monitors();
    HDESK Handle() noexcept;
    void Forget() noexcept {
        extent_.reset();
        monitors_.reset();
    }

private:
    std::optional<core::Rect> extent_;
    std::optional<std::vector<core::Rect>> monitors_;
    HDESK handle_ = nullptr;
};

// The screen's pixels in `source` (screen coordinates) into `into` at (0, 0).
void CaptureFromScreen(const forms::Dib32& into, const core::Rect& source);

// The same area assembled from the windows beneath it: the desktop colour first, then, from the
// bottom of the z-order to the top, every visible, non-minimised top-level window that meets the
// area, clipped to its window region and to the monitors (a part of the area that no monitor
// shows keeps the desktop colour); a window without a region that covers the whole area hides the
// colour and everything below it. Layered windows are left out, as
// Windows' screen capture leaves them out, and so is every window in `leaveOut` (the lens and its
// own).
void CaptureFromWindows(const forms::Dib32& into, const core::Rect& source, std::span<const HWND> leaveOut,
                        KeptDesktop& desktop);

// The capture by `way`: the one place the two meet. Both read `desktop`, and both leave the desktop
// colour where no monitor shows the area.
void CaptureArea(CaptureWay way, const forms::Dib32& into, const core::Rect& source,
                 std::span<const HWND> leaveOut, KeptDesktop& desktop);

} // namespace vz::magnifier
