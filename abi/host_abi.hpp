#pragma once
// The binary interface between the authoring host and its plug-ins (32-bit x86), shared by the
// plug-in and by nbhost, our stand-in for the host.
//
// The host is a Pascal program whose plug-in interface declares the entry points and callbacks
// without a calling-convention directive, so they use its default *register* convention: up to
// three parameters in EAX, EDX and ECX, left to right; the rest pushed left to right (the last one
// nearest the stack pointer) and removed by the callee; the result in EAX, a Boolean in AL; EBX,
// ESI, EDI and EBP preserved. GCC's regparm(3) + stdcall is exactly that for three parameters or
// fewer; with more, the stack parameters must be declared in reverse order (stdcall puts the first
// declared stack parameter nearest the stack pointer). Only AddAction has more than one.
//
// A Pascal `var` string is a char** (a HostStr slot); an open array is a pointer to element 0 then
// the index of its last element; a Byte or Boolean takes a whole register or stack slot. Booleans
// cross as a byte (Bool8) that is read as a byte and compared with 0, never as C++ bool, since the
// other side may hand over any byte value.
//
// Plug-ins written in C-family languages for the same host export decorated stdcall names instead
// (_nbInitPlugIn@16, ...) and get stdcall callbacks; nbhost speaks both kinds (namespace nb::sc).
#include <cstdint>

#define NB_REGISTER __attribute__((regparm(3), stdcall))
#define NB_STDCALL __attribute__((stdcall))

namespace nb {

using HostStr = char*;
using Bool8 = std::uint8_t;
using OpaqueProc = void*; // handed over by the host, kept, never called

constexpr bool FromBool8(Bool8 b) noexcept { return b != 0; }
constexpr Bool8 ToBool8(bool b) noexcept { return b ? 1 : 0; }

// ---- Register kind: the host's own convention, and our plug-in's.

// AddAction(id, name, hint, kinds, lastKindIndex, paramCount): id, name, hint in registers; kinds,
// lastKindIndex, paramCount pushed in that order, so declared here in reverse. Call it through
// CallAddAction, which takes them in the host's order.
using AddActionProc = void(NB_REGISTER*)(std::int32_t id, const char* name, const char* hint,
                                         std::uint8_t paramCount, std::int32_t lastKindIndex,
                                         const std::uint8_t* kinds);
using SetVariableProc = void(NB_REGISTER*)(const char* name, const char* value);
using InterfaceAccessProc = Bool8(NB_REGISTER*)(std::int32_t code, HostStr* s);

inline void CallAddAction(AddActionProc proc, std::int32_t id, const char* name, const char* hint,
                          const std::uint8_t* kinds, std::int32_t lastKindIndex, std::uint8_t paramCount) {
    proc(id, name, hint, paramCount, lastKindIndex, kinds);
}

// Entry points, found by their undecorated names.
using InitPlugInFn = void(NB_REGISTER*)(void* hostValue, HostStr* title, HostStr* author, HostStr* hint);
using RegisterPlugInFn = void(NB_REGISTER*)(AddActionProc addAction, OpaqueProc second, OpaqueProc third,
                                            SetVariableProc setVariable);
using RegisterProcFn = void(NB_REGISTER*)(OpaqueProc proc);
using RegisterInterfaceAccessFn = void(NB_REGISTER*)(InterfaceAccessProc proc);
using ExecActionFn = Bool8(NB_REGISTER*)(std::int32_t id, HostStr* params, std::int32_t lastIndex);
using EditActionFn = Bool8(NB_REGISTER*)(std::int32_t id, HostStr* params, std::int32_t lastIndex);
using MessageFn = void(NB_REGISTER*)(std::int32_t code, std::int32_t reserved);
using AboutFn = void(NB_REGISTER*)();

// ---- Stdcall kind: plug-ins with decorated exports. Same parameters, natural order; the action
// entry points get no last index.
namespace sc {
using AddActionProc = void(NB_STDCALL*)(std::int32_t id, const char* name, const char* hint,
                                        const std::uint8_t* kinds, std::int32_t lastKindIndex,
                                        std::uint8_t paramCount);
using SetVariableProc = void(NB_STDCALL*)(const char* name, const char* value);
using InterfaceAccessProc = Bool8(NB_STDCALL*)(std::int32_t code, HostStr* s);

using InitPlugInFn = void(NB_STDCALL*)(void* hostValue, HostStr* title, HostStr* author, HostStr* hint);
using RegisterPlugInFn = void(NB_STDCALL*)(AddActionProc addAction, OpaqueProc second, OpaqueProc third,
                                           SetVariableProc setVariable);
using RegisterProcFn = void(NB_STDCALL*)(OpaqueProc proc);
using RegisterInterfaceAccessFn = void(NB_STDCALL*)(InterfaceAccessProc proc);
using ExecActionFn = Bool8(NB_STDCALL*)(std::int32_t id, HostStr* params);
using EditActionFn = Bool8(NB_STDCALL*)(std::int32_t id, HostStr* params);
using MessageFn = void(NB_STDCALL*)(std::int32_t code, std::int32_t reserved);
using AboutFn = void(NB_STDCALL*)();
} // namespace sc

// Parameter kinds of an action, as AddAction hands them to the host.
constexpr std::uint8_t kKindNone = 0;     // the single entry of a group header
constexpr std::uint8_t kKindText = 1;     // an object name or a plain value
constexpr std::uint8_t kKindVariable = 6; // the name of a script variable

// Interface-access codes the plug-in uses.
constexpr std::int32_t kAccessCanAttach = 6;
constexpr std::int32_t kAccessObjectWindow = 7;
constexpr std::int32_t kAccessPickObject = 8;

// nbMessage codes the host sends.
constexpr std::int32_t kMessageRunModeEntered = 1;
constexpr std::int32_t kMessageLeavingRunMode = 2;
constexpr std::int32_t kMessageDeactivated = 3;
constexpr std::int32_t kMessageActivated = 4;
constexpr std::int32_t kMessageMovedOrSized = 5;
constexpr std::int32_t kMessageOtherPage = 6;
constexpr std::int32_t kMessageMinimized = 7;
constexpr std::int32_t kMessageRestored = 8;

// The window message the host sends to every window attached to a Rectangle object; wParam is the
// object's window, lParam one of the notifications below.
constexpr unsigned kObjectNotify = 0x0400 + 250; // 0x04FA
constexpr std::intptr_t kNotifyPageLeave = 1;
constexpr std::intptr_t kNotifyPageEnter = 2;
constexpr std::intptr_t kNotifyLeavingRunMode = 3;
constexpr std::intptr_t kNotifyResized = 4;

} // namespace nb
