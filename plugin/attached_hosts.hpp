#pragma once
// Attached hosts: one TMagH form inside each Rectangle object a publication attached the plug-in
// to, the list that owns them, and the three actions with their error variables.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/component.hpp"
#include "plugin/unit_dm.hpp"

namespace vz::plugin {

// The global error variable of the attach action.
inline constexpr char kLastError[] = "[LastError]";

class TMagH : public TDM {
public:
    TMagH();

    // The variable named in the attach action (may be empty); set to "" when the host goes.
    std::string EventVariable;
    // The Rectangle object's name as the attach action was given it.
    std::string ObjectName;

    // Fills the parent's client area from (0, 0), on top of its siblings, shown.
    void FillParent();

private:
    LRESULT HostNotification(WPARAM wParam, LPARAM lParam);
};

// Owns its entries; absent (null) until the first successful attach and again after ReleaseAll.
using TMagHList = std::vector<forms::Owned<TMagH>>;
extern TMagHList* AttachedHosts;

// The first attached host whose ObjectName equals name (A-Z without regard to case, every other
// byte exactly), or -1.
int FindAttached(std::string_view name) noexcept;

// Whether the host can attach controls to objects (interface access code 6).
bool HostSupportsAttach();

bool AttachToObject(const std::string& name, const std::string& variable); // action 1
bool DetachFromObject(const std::string& name);
bool ExecuteMagnifier(const std::string& name, const std::string& scaleText); // action 3
bool CloseMagnifier(const std::string& name);                                // action 4
// Destroys every attached host in list order (and with them the lens); the list is absent after.
void ReleaseAll();

} // namespace vz::plugin
