#pragma once
// What a person finds on the desktop: the windows of a thread, the parts of a dialog (its edit
// fields, buttons, hints and close box), where windows are, an open popup menu, and screenshots of
// them. The input itself is desktop/input.hpp's.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/input.hpp"
#include "desktop/screen.hpp"

namespace vz::desktop {

// ---- windows

// The visible top-level windows of a thread; std::bad_alloc when they do not all fit.
std::vector<HWND> ThreadWindows(DWORD thread);
// The text of any window (whatever its length).
std::string WindowText(HWND window);
std::string ClassOf(HWND window);
// A window's child windows in z-order (which is tab order), visible ones only.
std::vector<HWND> Children(HWND parent);
// The edit fields of a dialog in tab order, numbered from 1.
HWND EditField(HWND dialog, int number);
// A visible child whose text (ignoring accelerator "&") is `text`, buttons first; null if none.
HWND ChildWithText(HWND dialog, std::string_view text);
// The centre of the control whose tooltip (hint) is `hint`, in screen coordinates.
std::optional<POINT> HintedPoint(HWND dialog, std::string_view hint);
// A point on the caption's close box, found by asking the window where its close box is.
std::optional<POINT> CloseBoxPoint(HWND window);
// A window's rectangle on the screen, frame included, and its centre.
RECT WindowRect(HWND window);
POINT CentreOf(HWND window);
// A rectangle as scripts and messages write one: "left top width height".
std::string RectText(const RECT& r);

// ---- menus

// A popup menu on the screen: its window and the menu it shows.
struct OpenMenu {
    HWND window = nullptr;
    HMENU menu = nullptr;
};
// Waits up to `limit` for a popup menu of this process to show, asleep meanwhile (call it from
// the thread that feeds the input); an empty OpenMenu (no window) when none does.
OpenMenu WaitForMenu(DWORD limit = 3000);

// ---- pictures

// A window as it shows on the screen, frame included, with `margin` pixels around it (within the
// screen).
ScreenPixels CaptureWindow(HWND window, int margin = 0);
// Writes the pixels as a PNG file, making the folders on its way. Throws vz::core::Error when it
// cannot.
void SaveScreenshot(const ScreenPixels& pixels, const std::string& path);

} // namespace vz::desktop
