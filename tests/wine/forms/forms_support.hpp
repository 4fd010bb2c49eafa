#pragma once
// What the window tests of the form layer add to the desktop tests' support: input sent at once,
// with no wait for the system to take it in, buttons pressed where the pointer is.
#include <windows.h>

#include <vector>

#include "desktop/input.hpp"
#include "tests/wine/support/desktop.hpp"

namespace vz::test {

// --- input -----------------------------------------------------------------------------------

inline void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

// Moves the pointer to a screen point (desktop/input.hpp's absolute coordinates), without waiting.
inline void MoveMouse(int x, int y) { Send({vz::desktop::MouseInputAt({x, y})}); }

enum class Button { Left, Right, Middle };

inline DWORD DownFlag(Button b) {
    return b == Button::Left ? MOUSEEVENTF_LEFTDOWN : b == Button::Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_MIDDLEDOWN;
}
inline DWORD UpFlag(Button b) {
    return b == Button::Left ? MOUSEEVENTF_LEFTUP : b == Button::Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_MIDDLEUP;
}

inline void ButtonDown(Button b) { Send({MouseInput(DownFlag(b))}); }
inline void ButtonUp(Button b) { Send({MouseInput(UpFlag(b))}); }
inline void Click(Button b) { Send({MouseInput(DownFlag(b)), MouseInput(UpFlag(b))}); }

inline void KeyDown(WORD key) { Send({vz::desktop::KeyInput(key, false)}); }
inline void KeyUp(WORD key) { Send({vz::desktop::KeyInput(key, true)}); }
inline void PressKey(WORD key) { Send({vz::desktop::KeyInput(key, false), vz::desktop::KeyInput(key, true)}); }

} // namespace vz::test
