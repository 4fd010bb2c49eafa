#pragma once
// UpdateLayeredWindow, and the lens's push through it. The entry is looked up by name in the
// already loaded USER32 when the module loads, not imported: a system without it still loads the
// plug-in, and only opening a lens then fails, with the reason. Tests put a wrapper in its place.
#include <windows.h>

#include "core/geometry.hpp"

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

// Pushes `picture` (a memory DC holding a premultiplied 32-bit bitmap of `size`) as the layered
// window's whole picture, with per-pixel alpha, where the window is. False when the system refuses
// it or there is no entry.
bool PushLayeredPicture(HWND window, HDC picture, const core::Size& size);

} // namespace vz::magnifier
