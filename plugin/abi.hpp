#pragma once
// The binary interface between the authoring host and a plug-in: 32-bit, stdcall, undecorated
// export names. A Pascal `var` string is a char** (a HostStr slot); an open array is a pointer to
// element 0 followed by the index of its last element; a Boolean result is one byte.
// Shared by the plug-in and by nbhost, our stand-in for the host.
#include <cstdint>

#define NB_CALL __stdcall

namespace nb {

using HostStr = char*;

using AddActionProc = void(NB_CALL*)(std::int32_t id, const char* name, const char* hint,
                                     const std::uint8_t* kinds, std::int32_t lastKindIndex,
                                     std::uint8_t paramCount);
using SetVariableProc = void(NB_CALL*)(const char* name, const char* value);
using InterfaceAccessProc = bool(NB_CALL*)(std::int32_t code, HostStr* s);
using OpaqueProc = void*; // handed over by the host, kept, never called

// Entry points, as the host finds them by name.
using InitPlugInFn = void(NB_CALL*)(void* hostWindow, HostStr* title, HostStr* author, HostStr* hint);
using RegisterPlugInFn = void(NB_CALL*)(AddActionProc addAction, OpaqueProc addFile,
                                        OpaqueProc getVariable, SetVariableProc setVariable);
using RegisterProcFn = void(NB_CALL*)(OpaqueProc proc);
using RegisterInterfaceAccessFn = void(NB_CALL*)(InterfaceAccessProc proc);
using ExecActionFn = bool(NB_CALL*)(std::int32_t id, HostStr* params, std::int32_t lastIndex);
using EditActionFn = bool(NB_CALL*)(std::int32_t id, HostStr* params, std::int32_t lastIndex);
using MessageFn = void(NB_CALL*)(std::int32_t code, std::int32_t reserved);
using AboutFn = void(NB_CALL*)();

// Interface-access codes the plug-in uses.
constexpr std::int32_t kAccessCanAttach = 6;
constexpr std::int32_t kAccessObjectWindow = 7;
constexpr std::int32_t kAccessPickObject = 8;

} // namespace nb
