#include "forms/module_hold.hpp"

#include <windows.h>

#include <utility>

#include "forms/handles.hpp"

namespace vz::forms {

namespace {

HMODULE Held = nullptr;
int Frames = 0; // host calls and window procedures of ours on the stack

void GiveBackWhenIdle() noexcept {
    if (Held && Frames == 0 && CountLive().windows == 0) FreeLibrary(std::exchange(Held, nullptr));
}

} // namespace

HostCall::HostCall() noexcept { ++Frames; }

HostCall::~HostCall() {
    --Frames;
    // A reference that could not be taken when the first window came is taken before the host
    // gets control back: the host may free the library next.
    if (!Held) detail::WindowsLive(CountLive().windows);
    GiveBackWhenIdle();
}

bool ModuleHeld() noexcept { return Held != nullptr; }

namespace detail {

void EnterProcedure() noexcept { ++Frames; }
void LeaveProcedure() noexcept { --Frames; }

void WindowsLive(int count) noexcept {
    if (count <= 0 || Held) return;
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(ThisModule()), &self))
        Held = self;
}

} // namespace detail

} // namespace vz::forms
