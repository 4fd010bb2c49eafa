#pragma once
// Names a script gives keys and window edges, for the lens and dialog commands alike.
#include <windows.h>

#include <optional>
#include <string_view>

namespace vz::host {

// Virtual-key code of a key name: escape, enter, space, tab, backspace, delete, left, right, up,
// down, home, end, f1..f12, a letter or digit, or a decimal code.
std::optional<WORD> KeyCode(std::string_view name);

// The edges a window is sized by, as the hit test names them (HTLEFT .. HTBOTTOMRIGHT).
std::optional<int> EdgeHitCode(std::string_view name);

} // namespace vz::host
