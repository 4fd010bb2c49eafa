#pragma once
// The system calls a window's procedure for as long as the window exists (its timer, a repaint,
// the move loop), whoever frees the library meanwhile. So a module of ours holds a reference on
// itself from its first window on, and gives it back only where that is safe: at the end of a call
// from the host with no window of ours left. The host holds the library while it calls into it, so
// that FreeLibrary never unmaps code that is still running; a reference given back from a window
// procedure, or from a thread once the last window is gone, could do just that while the procedure
// is still returning. A host that frees the library with windows open leaves it loaded until it
// calls again (a load then finds the same instance, with its state) or the process ends.
namespace vz::forms {

// One in every entry point the host calls (the exports), around everything it does.
class HostCall {
public:
    HostCall() noexcept;
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
};

// True while the module holds its own reference.
bool ModuleHeld() noexcept;

namespace detail {
// The window procedure of ours runs: no reference may be given back beneath it.
void EnterProcedure() noexcept;
void LeaveProcedure() noexcept;
// The count of live windows of ours changed.
void WindowsLive(int count) noexcept;
} // namespace detail

} // namespace vz::forms
