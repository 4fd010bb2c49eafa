#pragma once
// Synthesised input through SendInput, as the system delivers a person's: nbhost's lens and dialog
// drivers use it, and so do the desktop tests. Coordinates are screen pixels.
#include <windows.h>

#include <string_view>

namespace vz::host {

// How long the system takes to deliver synthesised input to the window it is meant for; each
// call below that sends input waits this long afterwards.
inline constexpr DWORD kInputSettle = 30;

// The mouse event for a point, in the absolute coordinates SendInput takes (0..65535 across the
// primary screen), with `flags` besides MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE.
INPUT MouseInputAt(POINT at, DWORD flags = 0) noexcept;
// A key going down or up, with its scan code.
INPUT KeyInput(WORD virtualKey, bool up) noexcept;

void MouseMoveTo(POINT at);
void MouseDown(POINT at, bool right = false);
void MouseUp(POINT at, bool right = false);
// Turns the wheel with the pointer there: WHEEL_DELTA (120) a notch, positive away from the user.
void MouseWheel(POINT at, int delta);
// Moves there, then presses and lets go of the left button.
void Click(POINT at);
// Moves through `steps` even steps from `from` to `to`, from step `firstStep` on.
void MouseAlong(POINT from, POINT to, int steps, int firstStep = 1);

// Presses and lets go of one key.
void KeyPress(WORD virtualKey);
// A key with modifiers, written as a person names it: "enter", "shift+tab", "alt+r", "shift+end",
// "alt+f4", ...; the key itself as host/keys.hpp's KeyCode names it.
// Throws vz::core::Error for a name it does not know.
void PressKeys(std::string_view keys);
// Types the text character by character (Unicode key events, so any character).
void TypeText(std::string_view text);
// Brings the window to the foreground with the focus, so that keys go to it.
void Focus(HWND window);

// Waits until the object (a thread, an event) is signalled while this thread handles its
// messages: input fed from another thread may start a modal loop here, which only runs so.
void WaitPumping(HANDLE object);

} // namespace vz::host
