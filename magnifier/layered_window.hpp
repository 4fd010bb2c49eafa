#pragma once
// UpdateLayeredWindow, looked up by name in the already loaded USER32 when the module loads and
// kept for the module's lifetime: without it the lens cannot be shown, and the lens reports that
// instead of failing to load.
#include <windows.h>

namespace vz::magnifier {

using UpdateLayeredWindowProc = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                              DWORD);

// The bound entry, or null when USER32 does not have it.
UpdateLayeredWindowProc UpdateLayeredWindowEntry() noexcept;

// Binds the entry from `user32` (null binds nothing). Runs once when the module loads.
void BindUpdateLayeredWindow(HMODULE user32) noexcept;
// The entry, looked up once more when the binding at load found none (a lookup that failed then
// would otherwise keep the lens from ever showing); null when USER32 still has none. A test that
// took the function away keeps it away.
UpdateLayeredWindowProc BindUpdateLayeredWindowAgain() noexcept;

// Puts `entry` in place of the bound one and returns what was bound: tests watch every push
// through a wrapper, or take the function away.
UpdateLayeredWindowProc ReplaceUpdateLayeredWindow(UpdateLayeredWindowProc entry) noexcept;

} // namespace vz::magnifier
