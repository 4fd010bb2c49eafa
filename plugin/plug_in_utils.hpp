#pragma once
// Strings exchanged with the host, and the host's callbacks as the plug-in keeps and calls them.
#include <cstdint>
#include <string_view>

#include "abi/host_abi.hpp"

namespace vz::plugin {

using nb::HostStr;

// Whoever replaces a HostStr frees the block that was there (fixed global memory).
void FreeHostStr(HostStr& s) noexcept;
void SetHostStr(HostStr& s, std::string_view text);

// Host procedure slots: one each for the process, empty until the host fills them.
extern nb::AddActionProc HostAddAction;
extern nb::OpaqueProc HostAddFile;     // kept, never called
extern nb::OpaqueProc HostGetVariable; // kept, never called
extern nb::SetVariableProc HostSetVariable;
extern nb::OpaqueProc HostScriptProcessor; // kept, never called
extern nb::InterfaceAccessProc HostInterfaceAccess;
extern nb::OpaqueProc HostStreamAccess; // kept, never called

// Calls of the host's procedures, with the host's own floating-point words in force meanwhile.
void CallHostAddAction(std::int32_t id, const char* name, const char* hint, const std::uint8_t* kinds,
                       std::int32_t lastKindIndex, std::uint8_t paramCount);
// HostInterfaceAccess(code, s), the slot known to be set; the host's Boolean, read as a byte.
bool CallHostInterfaceAccess(std::int32_t code, HostStr& s);

} // namespace vz::plugin
