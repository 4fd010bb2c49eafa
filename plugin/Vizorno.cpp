// The library's main unit: the entry points the host finds by name. Nothing thrown inside the
// plug-in may cross an export, so every entry point is noexcept and catches everything.
#include <windows.h>

#include "core/catalogue.hpp"
#include "plugin/PlugInUtils.hpp"

using namespace vz::plugin;

namespace {

void* HostValue = nullptr; // the host's value from nbInitPlugIn; kept, never read

constexpr const char* kTitle = "Vizorno [2011.02]";
constexpr const char* kAuthor = "Vizorno Project";
constexpr const char* kHint = "Magnifier Plugin.";

void RegisterCatalogue() {
    for (const auto& e : vz::core::kCatalogue)
        HostAddAction(e.id, e.name, e.hint, e.kinds.data(), e.lastKindIndex, e.paramCount);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

void NB_CALL nbInitPlugIn(void* hostValue, HostStr* title, HostStr* author, HostStr* hint) noexcept {
    HostValue = hostValue;
    try {
        if (title) SetHostStr(*title, kTitle);
        if (author) SetHostStr(*author, kAuthor);
        if (hint) SetHostStr(*hint, kHint);
    } catch (...) {
        // Out of memory: the host keeps whatever the slots hold.
    }
}

void NB_CALL nbRegisterPlugIn(nb::AddActionProc addAction, nb::OpaqueProc addFile,
                              nb::OpaqueProc getVariable, nb::SetVariableProc setVariable) noexcept {
    HostAddAction = addAction;
    HostAddFile = addFile;
    HostGetVariable = getVariable;
    HostSetVariable = setVariable;
    if (!HostAddAction) return; // nothing to register with
    try {
        RegisterCatalogue();
    } catch (...) {
    }
}

void NB_CALL nbRegisterScriptProcessor(nb::OpaqueProc proc) noexcept { HostScriptProcessor = proc; }

void NB_CALL nbRegisterInterfaceAccess(nb::InterfaceAccessProc proc) noexcept { HostInterfaceAccess = proc; }

void NB_CALL nbRegisterStreamAccess(nb::OpaqueProc proc) noexcept { HostStreamAccess = proc; }

} // extern "C"
