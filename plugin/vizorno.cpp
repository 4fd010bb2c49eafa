// The library's main unit: the entry points the host finds by name, in the host's register
// convention (abi/host_abi.hpp). Each one runs inside the boundary, so nothing thrown inside the
// plug-in reaches the host and our floating point never traps in it, and each is a host call, at
// whose end the library can let go of itself once no window of it is left (forms/module_hold.hpp).
#include <windows.h>

#include <string>

#include "forms/boundary.hpp"
#include "forms/module_hold.hpp"
#include "plugin/attached_hosts.hpp"
#include "plugin/catalogue.hpp"
#include "plugin/plug_in_utils.hpp"

using namespace vz::plugin;
using vz::forms::Boundary;
using vz::forms::BoundaryOr;
using vz::forms::HostCall;

namespace {

void* HostValue = nullptr; // the host's value from nbInitPlugIn; kept, never read

constexpr const char* kTitle = "Vizorno [2011.02]";
constexpr const char* kAuthor = "Vizorno Project";
constexpr const char* kHint = "Magnifier Plugin.";

// A parameter as the plug-in's own string: one past the host's last index, or a null one, reads
// as the empty string.
std::string Param(HostStr* params, std::int32_t lastIndex, std::int32_t index) {
    if (!params || index > lastIndex || !params[index]) return {};
    return params[index];
}

bool ExecAction(std::int32_t id, HostStr* params, std::int32_t lastIndex) {
    switch (id) {
    case vz::plugin::kActionCreate:
        return AttachToObject(Param(params, lastIndex, 0), Param(params, lastIndex, 1));
    case vz::plugin::kActionExecute:
        return ExecuteMagnifier(Param(params, lastIndex, 0), Param(params, lastIndex, 1));
    case vz::plugin::kActionClose:
        return CloseMagnifier(Param(params, lastIndex, 0));
    default:
        return false;
    }
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

void NB_REGISTER nbInitPlugIn(void* hostValue, HostStr* title, HostStr* author, HostStr* hint) noexcept {
    const HostCall call;
    // Out of memory leaves the host whatever the remaining slots hold.
    Boundary([&] {
        HostValue = hostValue;
        if (title) SetHostStr(*title, kTitle);
        if (author) SetHostStr(*author, kAuthor);
        if (hint) SetHostStr(*hint, kHint);
    });
}

void NB_REGISTER nbRegisterPlugIn(nb::AddActionProc addAction, nb::OpaqueProc second, nb::OpaqueProc third,
                                  nb::SetVariableProc setVariable) noexcept {
    const HostCall call;
    Boundary([&] {
        HostAddAction = addAction;
        HostAddFile = second;
        HostGetVariable = third;
        HostSetVariable = setVariable;
        if (!HostAddAction) return; // nothing to register with
        for (const auto& e : vz::plugin::kCatalogue)
            CallHostAddAction(e.id, e.name, e.hint, e.kinds.data(), e.lastKindIndex, e.paramCount);
    });
}

void NB_REGISTER nbRegisterScriptProcessor(nb::OpaqueProc proc) noexcept {
    const HostCall call;
    Boundary([&] { HostScriptProcessor = proc; });
}

void NB_REGISTER nbRegisterInterfaceAccess(nb::InterfaceAccessProc proc) noexcept {
    const HostCall call;
    Boundary([&] { HostInterfaceAccess = proc; });
}

void NB_REGISTER nbRegisterStreamAccess(nb::OpaqueProc proc) noexcept {
    const HostCall call;
    Boundary([&] { HostStreamAccess = proc; });
}

// The actions report their outcome in script variables; what reaches this boundary (out of memory
// while reporting) can only show as false.
nb::Bool8 NB_REGISTER nbExecAction(std::int32_t id, HostStr* params, std::int32_t lastIndex) noexcept {
    const HostCall call;
    return BoundaryOr<nb::Bool8>(0, [&] { return nb::ToBool8(ExecAction(id, params, lastIndex)); });
}

void NB_REGISTER nbMessage(std::int32_t code, std::int32_t) noexcept {
    const HostCall call;
    Boundary([&] {
        if (code == nb::kMessageLeavingRunMode) ReleaseAll();
    });
}

} // extern "C"
