/*
 * Turns a list of item components into a system menu for the length of one modal call and reports
 * the choice as a click. Items enter the menu's list when constructed and leave it when destroyed,
 * so list order is display order. Popup builds a fresh system menu, tracks it, drops it and only
 * then runs the chosen item's handler. Tracking dispatches messages, so items or the menu
 * component itself can be destroyed meanwhile; what is used afterwards is checked first.
 */
#include "forms/menus.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "forms/boundary.hpp"
#include "forms/handles.hpp"
#include "forms/window.hpp"

namespace vz::forms {

namespace {

std::string KeyName(unsigned key) {
    switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: break;
    }
    // Virtual-key codes of digits and letters equal their ASCII characters, so the code itself is
    // the text.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
    return {};
}

const WindowClass kMenuOwnerClass{"VizornoMenuOwner", 0, nullptr, nullptr};

// A hidden window to track a menu for when nobody else offers one.
class MenuOwner : public Window {
public:
    MenuOwner() {
        CreateHandle(kMenuOwnerClass, {.exStyle = WS_EX_TOOLWINDOW, .style = WS_POPUP});
    }
};

} // namespace

// The low byte is the key, the high bits the modifiers: 0x4053 is scCtrl plus 0x53 ('S') and gives
// "Ctrl+S". A key without a name gives empty text, even with modifiers.
std::string ShortCutToText(TShortCut shortCut) {
    const std::string key = KeyName(shortCut & 0xFF);
    if (key.empty()) return {};
    std::string text;
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return text + key;
}

TMenuItem::TMenuItem(TPopupMenu* Menu) : TComponent(Menu), menu_(Menu) {
    if (menu_) menu_->items_.push_back(this);
}

TMenuItem::~TMenuItem() {
    if (menu_) menu_->Forget(this);
}

// The group is judged by the flags at the time of the call; changing RadioItem or GroupIndex later
// unticks nothing. Unticking a radio item can leave its group with none ticked.
void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    if (!checked || !RadioItem || !menu_) return;
    for (TMenuItem* other : menu_->items_)
        if (other != this && other->RadioItem && other->GroupIndex == GroupIndex) other->checked_ = false;
}

// Does not look at Enabled; Popup checks that before calling.
void TMenuItem::Click() {
    if (!OnClick) return;
    TNotifyEvent handler = OnClick; // the handler may reassign OnClick
    handler(this);
}

TPopupMenu::TPopupMenu(TComponent* Owner) : TComponent(Owner) {}

// The loop ends because each item's destructor calls Forget, which shortens items_.
TPopupMenu::~TPopupMenu() {
    *alive_ = false;
    // The items go first, while the list they leave still exists.
    while (!items_.empty()) TComponent::Free(items_.back());
}

TMenuItem* TPopupMenu::Add(const std::string& caption) {
    auto* item = new TMenuItem(this);
    item->Caption = caption;
    return item;
}

void TPopupMenu::Forget(TMenuItem* item) noexcept {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

void TPopupMenu::Popup(int X, int Y) {
    if (tracking_) return; // a menu is already open: one at a time, as the system allows

    MenuHandle menu(CreatePopupMenu());
    if (!menu) throw core::Error("Cannot create a menu (error " + std::to_string(GetLastError()) + ")");
    std::vector<TMenuItem*> shown;
    for (TMenuItem* item : items_) {
        if (!item->Visible) continue;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        // Declared out here because info points into its buffer until InsertMenuItemA has run.
        std::string text;
        if (item->IsLine()) {
            info.fType = MFT_SEPARATOR;
        } else {
            info.fMask |= MIIM_STRING;
            info.fType = MFT_STRING | (item->RadioItem ? MFT_RADIOCHECK : 0);
            text = item->Caption;
            if (item->ShortCut) text += "\t" + ShortCutToText(item->ShortCut);
            info.dwTypeData = text.data();
            info.cch = static_cast<UINT>(text.size());
        }
        info.fState = (item->Checked() ? MFS_CHECKED : 0) | (item->Default ? MFS_DEFAULT : 0) |
                      (item->Enabled ? 0 : MFS_DISABLED);
        shown.push_back(item);
        // Identifiers count visible items only: with A, hidden B and C, C gets 2 and is found
        // again as shown[1].
        info.wID = static_cast<UINT>(shown.size()); // 0 means "nothing chosen"
        if (!InsertMenuItemA(menu.get(), static_cast<UINT>(shown.size() - 1), TRUE, &info))
            throw core::Error("Cannot build a menu (error " + std::to_string(GetLastError()) + ")");
    }

    HWND owner = nullptr;
    if (auto* w = dynamic_cast<Window*>(PopupComponent)) owner = w->hwnd();
    if (!owner) owner = OwnerWindow;
    std::unique_ptr<MenuOwner> hidden;
    if (!owner) {
        hidden = std::make_unique<MenuOwner>();
        owner = hidden->hwnd();
        // Otherwise a click elsewhere would not close the menu.
        SetForegroundWindow(owner);
    }

    // A shared copy of the flag stays readable after the menu component is gone.
    const std::shared_ptr<bool> alive = alive_;
    tracking_ = true;
    tracked_ = menu.get();
    UINT chosen = 0;
    {
        // The menu's loop dispatches the host's messages too: under the host's own words.
        HostFloatingPoint hostWords;
        // TPM_RETURNCMD makes the result the chosen identifier, or 0 when the menu is dismissed.
        chosen = static_cast<UINT>(TrackPopupMenu(
            menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, X, Y, 0,
            owner, nullptr));
    }
    // No member may be touched on this path; the locals still release the system menu and hidden
    // window.
    if (!*alive) return; // freed while the menu was open: nothing left to click
    // Reset before the click, so a handler can open this menu again.
    tracking_ = false;
    tracked_ = nullptr;
    menu.reset();
    hidden.reset();

    if (chosen == 0 || chosen > shown.size()) return;
    // This pointer may dangle, so it is only compared until found in items_; Enabled is then read
    // afresh.
    TMenuItem* item = shown[chosen - 1];
    // The item may have gone while the menu was open.
    if (std::find(items_.begin(), items_.end(), item) != items_.end() && item->Enabled) item->Click();
}

} // namespace vz::forms
