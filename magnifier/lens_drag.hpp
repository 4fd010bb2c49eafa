#pragma once
// The lens's own drag, where the system's move would go to a window manager.
//
// Under Wine with managed windows (its default at a Linux desktop) a move by the caption
// (WM_SYSCOMMAND SC_MOVE) goes to the X window manager when it supports _NET_WM_MOVERESIZE: the
// manager moves the X window itself and Wine hears of the place only when it lets go, so the lens
// neither redraws nor clamps on the way, and a press already released when the move starts (a tap)
// leaves the manager moving the window until the next click. Without such a manager, and with
// unmanaged windows, Wine runs the system's own loop, as Windows does.
//
// Where the manager would move it, the lens moves itself: it holds the pointer and follows each
// mouse move with SetWindowPos, whose WM_WINDOWPOSCHANGING clamps and redraws as it does in the
// system's loop; any other move while the drag runs (Wine's report of where the manager put the
// X window for an earlier step) leaves the lens where the drag has it. The release, a capture
// taken away or a move without the button ends the drag; Escape ends it with the lens back where
// it began, as in the system's loop.
#include <windows.h>

#include <optional>

namespace vz::magnifier {

// Whether the system's move may go to a window manager: under Wine, managed windows as its X11
// driver reads the setting for this program (managed when it is absent). Whether a manager with
// _NET_WM_MOVERESIZE runs cannot be asked from Win32; where none does, the lens's own drag does
// what the system's loop would.
bool WindowManagerMayMove() noexcept;

class LensDrag {
public:
    // A left press at `pointer` (screen coordinates) on `window`: holds the pointer from now on.
    void Begin(HWND window, POINT pointer) noexcept;
    // A message to the window, while the drag runs: true when the drag took it, and nothing else
    // is to handle it.
    bool Take(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

private:
    void MoveTo(HWND window, POINT topLeft) noexcept;
    void End(HWND window) noexcept;

    std::optional<POINT> grab_; // the pointer's offset from the window's top-left corner
    POINT start_{};             // where the window was at the press
    bool moving_ = false;       // inside the drag's own move
};

} // namespace vz::magnifier
