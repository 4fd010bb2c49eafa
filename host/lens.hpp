#pragma once
// Driving a plug-in's floating window, such as a magnifier's lens, the way a person does: real
// mouse and key input through SendInput, fed from a second thread while this (the UI) thread runs
// the system's own move, size and menu loops; and what the screen then shows.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/menus.hpp"
#include "host/gdi_watch.hpp"

namespace vz::host {

using desktop::MenuItemState;

// What runs on the UI thread in the middle of a drag (inside the system's move loop).
using Midway = std::function<void()>;

// Each of these throws vz::core::Error with the reason when it cannot do what it says. When the
// system's loop that the input started does not end within the time limit after the input, nbhost
// ends with ExitCode::InputLoopStuck: nothing else could end a loop that waits for input that
// never comes.
class LensDriver {
public:
    static constexpr DWORD kLimit = 15000;

    explicit LensDriver(HMODULE plugin) : plugin_(plugin) {}

    // The open lens; throws when there is none.
    HWND Lens() const;

    // Brings the lens to the foreground and presses the key.
    void PressKey(WORD virtualKey);
    // Right-clicks the lens's centre and chooses the item with that caption with the mouse.
    void ChooseMenuItem(const std::string& caption);
    // Right-clicks the lens's centre, reads its menu, and closes it again with Escape.
    std::vector<MenuItemState> ReadMenu();
    // Presses the left button at the lens's centre, moves the mouse by (dx, dy) in steps and lets
    // go; `midway`, when given, runs halfway on the UI thread, inside the move loop.
    void Drag(int dx, int dy, const Midway& midway = {});
    // Drags the named edge (a hit-test code) by (dx, dy) with the left button.
    void DragEdge(int hitCode, int dx, int dy);
    // Moves the lens's top-left corner as a program does (SetWindowPos).
    void Move(int left, int top);
    // The zoom that the lens's next capture of the screen is taken for: the size of the screen
    // area it copies (BitBlt or StretchBlt from the screen, or the bitmap it fills from the DCs
    // of the windows beneath) fits one zoom only.
    int Zoom(GdiWatch& gdi, const std::function<void(DWORD)>& pump);

private:
    HMODULE plugin_;
};

} // namespace vz::host
