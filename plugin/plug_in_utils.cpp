/*
 * Keeps the host's callbacks in process-wide slots and wraps the calls and strings that cross to
 * the host. The registration entry points fill the slots, and the wrappers then call through them
 * with a floating-point guard held until the call returns. Strings live in global memory blocks,
 * and replacing one frees its predecessor.
 */
#include "plugin/plug_in_utils.hpp"

#include <windows.h>

#include <cstring>
#include <new>

#include "forms/boundary.hpp"

namespace vz::plugin {

nb::AddActionProc HostAddAction = nullptr;
nb::OpaqueProc HostAddFile = nullptr;
nb::OpaqueProc HostGetVariable = nullptr;
nb::SetVariableProc HostSetVariable = nullptr;
nb::OpaqueProc HostScriptProcessor = nullptr;
nb::InterfaceAccessProc HostInterfaceAccess = nullptr;
nb::OpaqueProc HostStreamAccess = nullptr;

void FreeHostStr(HostStr& s) noexcept {
    if (s) {
        GlobalFree(s);
        s = nullptr;
    }
}

void SetHostStr(HostStr& s, std::string_view text) {
    // The new block is filled before the old one goes, so text may be a view of the old block.
    auto* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED, text.size() + 1));
    // Thrown before s is touched, so a failed allocation leaves the old string in place.
    if (!block) throw std::bad_alloc();
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    FreeHostStr(s);
    s = block;
}

void CallHostAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                       std::int32_t lastKindIndex, std::uint8_t paramCount) {
    forms::HostFloatingPoint hostWords;
    // The slot is not checked here; nbRegisterPlugIn returns before its loop when it is null.
    nb::CallAddAction(HostAddAction, id, name, hint, kinds, lastKindIndex, paramCount);
}

void SetHostVariable(const std::string& name, const char* value) {
    if (!HostSetVariable) return;
    forms::HostFloatingPoint hostWords;
    HostSetVariable(name.c_str(), value);
}

bool CallHostInterfaceAccess(std::int32_t code, HostStr& s) {
    forms::HostFloatingPoint hostWords;
    return nb::FromBool8(HostInterfaceAccess(code, &s));
}

} // namespace vz::plugin
