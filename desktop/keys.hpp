#pragma once
// Keys and window edges by the names a person gives them: for input (PressKeys) and nbhost's scripts.
#include <windows.h>

#include <optional>
#include <string_view>

namespace vz::desktop {

// Virtual-key code of a key name: escape, enter, space, tab, backspace, delete, left, right, up,
// down, home, end, f1..f12, a letter or digit, or a decimal code.
std::optional<WORD> KeyCode(std::string_view name);

// The edges a window is sized by, as the hit test names them (HTLEFT .. HTBOTTOMRIGHT).
std::optional<int> EdgeHitCode(std::string_view name);

} // namespace vz::desktop
