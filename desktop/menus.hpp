#pragma once
// Popup menus as a person uses them: opened with a right-click, read, an item chosen with the
// mouse, waited for until they close. The input goes through desktop/input, so these run on the
// thread that feeds it.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "desktop/windows.hpp"

namespace vz::desktop {

// An item of a popup menu as the user sees it.
struct MenuItemState {
    std::string caption; // without the shortcut text after the tab
    bool checked = false;
    bool enabled = true;
    bool separator = false;
};

// The items of a menu, by position.
std::vector<MenuItemState> MenuItems(HMENU menu);
// The position of the first item that is not a separator and has that caption, or -1.
int FindMenuItem(const std::vector<MenuItemState>& items, std::string_view caption);
// The captions of the items that are not separators, quoted and comma-separated, for a message.
std::string MenuCaptions(const std::vector<MenuItemState>& items);

// A right-click at a screen point.
void RightClick(POINT at);
// Right-clicks at `at` and waits for the menu that opens; throws vz::core::Error when none does.
OpenMenu RightClickForMenu(POINT at);
// Moves the mouse onto the item at `index` of the menu being shown and clicks it; false when the
// item is not on the screen.
bool ClickMenuItem(HMENU menu, int index);
// Waits for the menu's window to close; throws vz::core::Error when it does not within 3 s.
void WaitForMenuToClose(HWND window);

} // namespace vz::desktop
