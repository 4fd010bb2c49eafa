#include "desktop/menus.hpp"

#include "core/error.hpp"
#include "desktop/input.hpp"
#include "desktop/text.hpp"
#include "desktop/wait.hpp"

namespace vz::desktop {

std::vector<MenuItemState> MenuItems(HMENU menu) {
    std::vector<MenuItemState> items;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        MenuItemState item;
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        item.separator = (state & MF_SEPARATOR) != 0;
        item.checked = (state & MF_CHECKED) != 0;
        item.enabled = (state & (MF_DISABLED | MF_GRAYED)) == 0;
        char text[256] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        item.caption = text;
        if (std::size_t tab = item.caption.find('\t'); tab != std::string::npos) item.caption.resize(tab);
        items.push_back(std::move(item));
    }
    return items;
}

int FindMenuItem(const std::vector<MenuItemState>& items, std::string_view caption) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && items[i].caption == caption) return static_cast<int>(i);
    return -1;
}

std::string MenuCaptions(const std::vector<MenuItemState>& items) {
    std::string captions;
    for (const MenuItemState& item : items)
        if (!item.separator) captions += (captions.empty() ? "" : ", ") + Quoted(item.caption);
    return captions;
}

void RightClick(POINT at) {
    MouseMoveTo(at);
    MouseDown(at, true);
    MouseUp(at, true);
}

OpenMenu RightClickForMenu(POINT at) {
    RightClick(at);
    const OpenMenu open = WaitForMenu();
    if (!open.window) throw core::Error("no menu appeared");
    if (!open.menu) throw core::Error("the menu window has no menu");
    return open;
}

bool ClickMenuItem(HMENU menu, int index) {
    RECT r{};
    if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &r)) return false;
    const POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // A step onto the item first, so the menu sees the pointer arrive and highlights it.
    MouseMoveTo({p.x - 3, p.y});
    MouseMoveTo(p);
    MouseDown(p);
    MouseUp(p);
    return true;
}

void WaitForMenuToClose(HWND window) {
    if (!PollUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 3000))
        throw core::Error("no closing of the menu appeared");
}

} // namespace vz::desktop
