#pragma once
// Popup menus as components: the items keep their state (caption, tag, ticks, default, shortcut),
// and Popup builds the system menu from them, tracks it, destroys it and clicks the chosen item,
// all in one place. No menu handle outlives Popup.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "forms/component.hpp"

namespace vz::forms {

// A key code with modifier bits, as the framework's shortcuts: Escape is 27.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The text a shortcut is shown as: "Esc", "Enter", "F5", "Ctrl+S", "Shift+Del"...; empty for 0.
std::string ShortCutToText(TShortCut shortCut);

class TPopupMenu;

class TMenuItem : public TComponent {
public:
    // Owned by (and listed in) the menu; TPopupMenu::Add makes them.
    explicit TMenuItem(TPopupMenu* Menu);
    ~TMenuItem() override;

    std::string Caption;     // "-" makes a separator
    bool RadioItem = false;  // ticked with a dot; ticking one unticks the other radio items of its group
    std::uint8_t GroupIndex = 0;
    bool Default = false;    // shown bold
    TShortCut ShortCut = 0;  // shown as text right of the caption; not a key binding
    bool Enabled = true;
    bool Visible = true;
    TNotifyEvent OnClick;    // Sender = the item

    bool Checked() const noexcept { return checked_; }
    // Ticking a radio item unticks the other radio items of the same GroupIndex in its menu.
    void SetChecked(bool checked);

    bool IsLine() const { return Caption == "-"; }
    // Raises OnClick, as choosing the item does.
    virtual void Click();

    TPopupMenu* Menu() const noexcept { return menu_; }

private:
    TPopupMenu* menu_;
    bool checked_ = false;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* Owner);
    ~TPopupMenu() override;

    // A new item at the end, owned by this menu.
    TMenuItem* Add(const std::string& caption);
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }

    // The component (a form) that opened the menu last; the form sets it before Popup.
    TComponent* PopupComponent = nullptr;
    // The window the menu is tracked for: the popup component's window if it is a form with a
    // handle, otherwise this window when set, otherwise a hidden window of the menu's own.
    HWND OwnerWindow = nullptr;

    // Shows the menu with its top-left corner at the screen point (X, Y), waits for the choice,
    // destroys the menu, then clicks the chosen item (when the menu and the item still exist).
    void Popup(int X, int Y);

    // True while Popup is tracking the menu.
    bool Tracking() const noexcept { return tracking_; }
    // The menu handle while Popup is tracking (for tests that look at what the user sees); null
    // otherwise.
    HMENU TrackedHandle() const noexcept { return tracked_; }

private:
    friend class TMenuItem;
    void Forget(TMenuItem* item) noexcept;

    std::vector<TMenuItem*> items_;
    bool tracking_ = false;
    HMENU tracked_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vz::forms
