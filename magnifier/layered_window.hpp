#pragma once
// The lens's push through UpdateLayeredWindow. The function comes from the table of optional
// system functions (forms/platform.hpp), not from the import table: a system without it still
// loads the plug-in, and only opening a lens then fails, with the reason. Tests put a stand-in in
// the table's entry to watch every push, or take the function away.
#include <windows.h>

#include "core/geometry.hpp"

namespace vz::magnifier {

// Whether USER32 has the function (a lookup that failed is tried again here: it would otherwise
// keep the lens from ever showing). A test that took the function away keeps it away.
bool CanPushLayered() noexcept;

// Pushes `picture` (a memory DC holding a premultiplied 32-bit bitmap of `size`) as the layered
// window's whole picture, with per-pixel alpha, where the window is. False when the system refuses
// it or there is no entry.
bool PushLayeredPicture(HWND window, HDC picture, const core::Size& size);

} // namespace vz::magnifier
