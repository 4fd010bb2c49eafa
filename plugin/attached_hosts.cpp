#include "plugin/attached_hosts.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "abi/host_abi.hpp"
#include "core/error.hpp"
#include "core/intconv.hpp"
#include "core/text.hpp"
#include "forms/boundary.hpp"
#include "plugin/plug_in_utils.hpp"

namespace vz::plugin {

// Released only by ReleaseAll (nbMessage 2), never by unloading: the host sends code 2 before it
// lets the library go, and windows must not be destroyed from inside the loader.
TMagHList* AttachedHosts = nullptr;

namespace {

constexpr char kOk[] = "000 Ok";
constexpr char kNeedsNewerHost[] = "This function requires NeoBook 4.0.9 or higher.";

std::string FailureText() { return forms::FailureText(std::current_exception()); }

struct ObjectHandle {
    std::string text; // as the host answered
    std::int32_t value = 0;
};

// Interface access code 7: the object's window handle, as decimal text.
ObjectHandle ObjectWindow(const std::string& name) {
    OwnedHostStr s(name);
    CallHostInterfaceAccess(nb::kAccessObjectWindow, s.slot());
    ObjectHandle handle{s.text()};
    handle.value = core::StrToInt32(handle.text);
    return handle;
}

// Runs SetMag or CloseMag of the host attached to `name`, reporting in the per-object variable of
// the name as given: emptied first, then "000 Ok", the missing attachment, or the failure's text.
template <typename Step> bool WithAttached(const std::string& name, Step&& step) {
    const std::string v = ScopedErrorVariable(name);
    try {
        SetHostVariable(v, nullptr);
        const int index = FindAttached(name);
        if (index < 0) {
            SetHostVariable(v, "There is no control attached to an object named " + name + ".");
            return false;
        }
        step(*(*AttachedHosts)[static_cast<std::size_t>(index)]);
        SetHostVariable(v, kOk);
        return true;
    } catch (...) {
        SetHostVariable(v, FailureText());
        return false;
    }
}

} // namespace

TMagH::TMagH() : TDM(nullptr) {
    BindMessage(nb::kObjectNotify, [this](WPARAM wParam, LPARAM lParam) { return HostNotification(wParam, lParam); });
}

void TMagH::FillParent() {
    RECT client{};
    GetClientRect(ParentWindow(), &client);
    SetWindowPos(Handle(), HWND_TOP, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

LRESULT TMagH::HostNotification(WPARAM, LPARAM lParam) {
    if (lParam == nb::kNotifyResized) FillParent();
    return 0;
}

int FindAttached(std::string_view name) noexcept {
    if (!AttachedHosts) return -1;
    for (std::size_t i = 0; i < AttachedHosts->size(); ++i)
        if (core::SameText((*AttachedHosts)[i]->ObjectName, name)) return static_cast<int>(i);
    return -1;
}

bool HostSupportsAttach() {
    if (!HostInterfaceAccess) return false;
    OwnedHostStr s;
    CallHostInterfaceAccess(nb::kAccessCanAttach, s.slot());
    return s.slot() != nullptr;
}

bool AttachToObject(const std::string& name, const std::string& variable) {
    try {
        if (!HostSupportsAttach()) {
            SetHostVariable(kLastError, kNeedsNewerHost);
            return false;
        }
        DetachFromObject(name);
        const ObjectHandle handle = ObjectWindow(name);
        if (handle.value == 0) {
            SetHostVariable(kLastError, "An object named " + name + " does not exist.");
            return false;
        }
        const HWND parent = reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle.value));
        // Otherwise the window system's own refusal would be all the publication learns.
        if (!IsWindow(parent))
            throw core::Error("The handle " + handle.text + " of the object named " + name + " is not a window.");

        forms::Owned<TMagH> host = forms::MakeOwned<TMagH>();
        host->SetParentWindow(parent);
        host->EventVariable = variable;
        host->ObjectName = name;
        host->ErrorScope = name;
        host->SetVisible(true);
        host->FillParent();

        if (!AttachedHosts) AttachedHosts = new TMagHList;
        AttachedHosts->push_back(std::move(host));
        return true;
    } catch (...) {
        SetHostVariable(kLastError, FailureText());
        return false;
    }
}

bool DetachFromObject(const std::string& name) {
    try {
        const int index = FindAttached(name);
        if (index < 0) return false;
        TMagHList& list = *AttachedHosts;
        if (!list[static_cast<std::size_t>(index)]->EventVariable.empty())
            SetHostVariable(list[static_cast<std::size_t>(index)]->EventVariable, "");
        // Out of the list before it goes, so nothing its destruction sets off can find it.
        forms::Owned<TMagH> host = std::move(list[static_cast<std::size_t>(index)]);
        list.erase(list.begin() + index);
        host.reset();
        return true;
    } catch (...) {
        SetHostVariable(kLastError, FailureText());
        return false;
    }
}

bool ExecuteMagnifier(const std::string& name, const std::string& scaleText) {
    return WithAttached(name, [&](TMagH& host) { host.SetMag(scaleText); });
}

bool CloseMagnifier(const std::string& name) {
    return WithAttached(name, [](TMagH& host) { host.CloseMag(); });
}

void ReleaseAll() {
    // Absent from the start, so a release that something below sets off finds nothing to do.
    std::unique_ptr<TMagHList> list(std::exchange(AttachedHosts, nullptr));
    if (!list) return;
    for (forms::Owned<TMagH>& host : *list) host.reset();
}

} // namespace vz::plugin
