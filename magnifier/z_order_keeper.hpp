#pragma once
// Keeps the lens on top of the screen, and its path's window directly below it, whenever another
// window comes to the front, without taking the activation.
//
// The lens owns one and tells it when it is shown (the hooks go in) and when it closes (they go
// out, and the settle timer stops); the lens's window procedure hands it the two messages that
// are its own, the posted restore and the settle timer, and the activation of the application.
#include <windows.h>

#include <functional>

#include "forms/handles.hpp"

namespace vz::magnifier {

class ZOrderKeeper {
public:
    // Posted to the lens: restore its place in z-order once the change that called for it is over.
    static constexpr UINT kRestoreMessage = WM_APP + 0x3E00;
    // On the lens's window, running only after a foreground change.
    static constexpr UINT_PTR kSettleTimer = 0x5A0E;

    // `below` names, at each restore, the window that goes directly below the lens (none: the lens
    // alone); `keeps` says whether the lens is in a phase whose place is kept.
    ZOrderKeeper(std::function<HWND()> below, std::function<bool()> keeps);
    ~ZOrderKeeper();
    ZOrderKeeper(const ZOrderKeeper&) = delete;
    ZOrderKeeper& operator=(const ZOrderKeeper&) = delete;

    // The lens `window` came onto the screen: from now on foreground changes are watched.
    void Shown(HWND window);
    // The lens closes: the hooks go and the settle timer stops; a restore still queued finds
    // nothing to do.
    void Closed() noexcept;

    // Another window came to the front (of this process or another): the lens's place is restored
    // once the change is over (a posted message) and again a little later (the settle timer), for
    // a window whose raise reaches the screen after its event.
    void ForegroundChanged();
    // The posted restore came in.
    void RestorePosted();
    // The settle timer ticked: one restore, and the timer stops.
    void Settled();
    // Puts the lens back on top of every window, and the window below it directly below it,
    // activating neither: what the system's z-order says, also where the screen has parted from it.
    void Restore();
    // Inside Restore: the lens's position changes meanwhile are only its change of order.
    bool Restoring() const noexcept { return restoring_; }

private:
    static void CALLBACK OnForegroundEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                           DWORD thread, DWORD time) noexcept;
    static LRESULT CALLBACK OnThreadWindowChange(int code, WPARAM wParam, LPARAM lParam) noexcept;
    // The keeper whose hooks are in, or none: the hooks' callbacks find it here.
    static ZOrderKeeper* watching_;

    std::function<HWND()> below_;
    std::function<bool()> keeps_;
    HWND window_ = nullptr; // the lens, from its show
    bool posted_ = false;    // a restore is waiting in the queue
    bool restoring_ = false; // see Restoring
    forms::WindowTimer settle_;
    // The foreground hook, and under Wine the focus hook and this thread's window hook (see Shown).
    forms::ScopedWinEventHook foregroundHook_;
    forms::ScopedWinEventHook focusHook_;
    forms::ScopedWindowsHook threadHook_;
};

} // namespace vz::magnifier
