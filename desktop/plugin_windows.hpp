#pragma once
// A plug-in's windows, found by the module that registered their classes: for nbhost's leak check
// at the end of a run, its script's checks and its lens driver, and for the tests.
#include <windows.h>

#include <cstddef>
#include <vector>

namespace vz::desktop {

// Windows found by a walk of the window system. A list that ran out of memory on the way still
// counts the windows it could not hold, so that no check passes on a short list.
struct WindowList {
    std::vector<HWND> windows;
    std::size_t unlisted = 0;
    std::size_t count() const noexcept { return windows.size() + unlisted; }
};

// A window whose class the plug-in registered from its own module.
bool IsPlugInWindow(HWND window, HMODULE plugin) noexcept;
// Every window of the plug-in on this thread: top-level ones, their descendants (windows inside
// page objects among them) and message-only ones.
WindowList PlugInWindows(HMODULE plugin) noexcept;
// The lens: the plug-in's visible, layered, top-level window; null when there is none.
HWND FindLens(HMODULE plugin) noexcept;

} // namespace vz::desktop
