// Popup menus: what they show (ticks, radio marks, the bold default, shortcut text), radio
// groups, and a real right-click that opens the form's menu with an item chosen by real keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "forms/timer.hpp"
#include "tests/wine/forms/forms_support.hpp"

using namespace vz::forms;
namespace t = vz::test;

TEST(FormsMenu, ShortCutText) {
    struct Case {
        TShortCut shortCut;
        const char* text;
    };
    for (const Case& c : {Case{27, "Esc"}, Case{VK_RETURN, "Enter"}, Case{VK_F5, "F5"}, Case{scCtrl | 'S', "Ctrl+S"},
                          Case{scShift | VK_DELETE, "Shift+Del"}, Case{scShift | scCtrl | scAlt | 'K', "Shift+Ctrl+Alt+K"},
                          Case{0, ""}}) {
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text) << c.shortCut;
    }
}

TEST(FormsMenu, TickingARadioItemUnticksOnlyItsOwnGroup) {
    TPopupMenu menu(nullptr);
    auto radio = [&](const char* caption, int group) {
        TMenuItem* item = menu.Add(caption);
        item->RadioItem = true;
        item->GroupIndex = static_cast<std::uint8_t>(group);
        return item;
    };
    TMenuItem* a = radio("a", 1);
    TMenuItem* b = radio("b", 1);
    TMenuItem* other = radio("other group", 2);
    TMenuItem* plain = menu.Add("plain");
    plain->GroupIndex = 1;
    a->SetChecked(true);
    other->SetChecked(true);
    plain->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(other->Checked());
    EXPECT_TRUE(plain->Checked()); // not a radio item: not part of the group
    b->SetChecked(false);          // unticking ticks nothing else
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(menu.Count(), 4);
    EXPECT_EQ(a->Menu(), &menu);
    EXPECT_EQ(a->Owner(), &menu);
}

namespace {

struct Shown {
    UINT type = 0, state = 0;
    std::string text;
};

std::vector<Shown> ReadMenu(HMENU menu) {
    std::vector<Shown> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        items.push_back({info.fType, info.fState, text});
    }
    return items;
}

} // namespace

TEST(FormsMenu, RightClickOpensTheMenuAndKeysChooseAnItem) {
    t::Watchdog watchdog(30000, "the popup menu");
    auto form = MakeOwned<TForm>(nullptr, TForm::CreateNew);
    form->SetBorderStyle(bsNone);
    form->SetBounds(300, 300, 250, 250);
    auto* menu = new TPopupMenu(form.get());
    std::vector<TMenuItem*> zoom;
    std::vector<std::string> clicks;
    for (int tag : {2, 4, 8, 16}) {
        TMenuItem* item = menu->Add(std::to_string(tag) + "x");
        item->Tag = tag;
        item->RadioItem = true;
        item->GroupIndex = 1;
        item->OnClick = [&clicks](TObject* sender) {
            auto* chosen = static_cast<TMenuItem*>(sender);
            clicks.push_back(chosen->Caption);
            chosen->SetChecked(true);
        };
        zoom.push_back(item);
    }
    menu->Add("-");
    TMenuItem* close = menu->Add("Close");
    close->Default = true;
    close->ShortCut = 27;
    close->OnClick = [&](TObject*) { clicks.push_back("Close"); };
    zoom[1]->SetChecked(true);
    form->PopupMenu = menu;
    form->Show();
    SetForegroundWindow(form->Handle());
    t::PumpFor(50);

    // While the menu is open, the system's menu loop still delivers timer ticks: look at the menu
    // the user sees, keep a screenshot of it, then choose with the keys a user would press.
    std::vector<Shown> seen;
    bool shot = false;
    int phase = 0;
    TTimer look(nullptr);
    look.SetInterval(100);
    look.OnTimer = [&](TObject*) {
        if (!menu->Tracking()) return;
        if (phase == 0) {
            seen = ReadMenu(menu->TrackedHandle());
            shot = !t::SaveScreenshot("forms_menu.png").empty();
            t::PressKey(VK_DOWN); // the first item
            t::PressKey(VK_DOWN);
            t::PressKey(VK_DOWN); // "8x"
            t::PressKey(VK_RETURN);
        }
        ++phase;
    };

    t::MoveMouse(300 + 100, 300 + 120);
    t::PumpFor(30);
    t::Click(t::Button::Right);
    ASSERT_TRUE(t::PumpUntil([&] { return !clicks.empty(); }, 8000));
    EXPECT_FALSE(menu->Tracking());
    EXPECT_EQ(clicks, std::vector<std::string>{"8x"});
    EXPECT_TRUE(zoom[2]->Checked());
    EXPECT_FALSE(zoom[1]->Checked()); // the radio group took the tick from "4x"
    EXPECT_EQ(CountLive().menus, 0);  // the menu handle is gone with the popup
    EXPECT_TRUE(shot);

    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(seen[i].type & MFT_RADIOCHECK) << i;
        EXPECT_EQ((seen[i].state & MFS_CHECKED) != 0, i == 1) << i;
    }
    EXPECT_EQ(seen[0].text, "2x");
    EXPECT_TRUE(seen[4].type & MFT_SEPARATOR);
    EXPECT_EQ(seen[5].text, "Close\tEsc");
    EXPECT_TRUE(seen[5].state & MFS_DEFAULT);
    EXPECT_FALSE(seen[5].state & MFS_CHECKED);

    // Escape closes the open menu without a choice.
    phase = 0;
    clicks.clear();
    look.OnTimer = [&](TObject*) {
        if (menu->Tracking() && phase++ == 0) t::PressKey(VK_ESCAPE);
    };
    t::Click(t::Button::Right);
    ASSERT_TRUE(t::PumpUntil([&] { return phase > 0 && !menu->Tracking(); }, 8000));
    t::PumpFor(50);
    EXPECT_TRUE(clicks.empty());
}
