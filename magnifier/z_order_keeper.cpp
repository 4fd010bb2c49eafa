#include "magnifier/z_order_keeper.hpp"

#include <utility>

#include "forms/boundary.hpp"
#include "forms/platform.hpp"

namespace vz::magnifier {

namespace {

// How long after a foreground change the lens restores its place once more: another process's
// window is raised on the screen when that process gets round to it.
constexpr UINT kSettleMs = 100;

// Puts a window first among the always-on-top windows, and so above every window on the screen.
// Under Wine the screen's order is the X server's, and Wine restacks an X window only when a
// SetWindowPos really changes Win32's order and leaves the window first; a move to the top of a
// window that Win32 has first already changes nothing (while X may show it beneath a window that
// took the focus since). So under Wine a window already first leaves the top band and comes back.
void RaiseAboveAll(HWND window) noexcept {
    constexpr UINT kOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (forms::UnderWine() && GetWindow(window, GW_HWNDFIRST) == window)
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kOrderOnly);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kOrderOnly);
}

} // namespace

ZOrderKeeper* ZOrderKeeper::watching_ = nullptr;

ZOrderKeeper::ZOrderKeeper(std::function<HWND()> below, std::function<bool()> keeps)
    : below_(std::move(below)), keeps_(std::move(keeps)) {}

ZOrderKeeper::~ZOrderKeeper() {
    Closed();
}

void ZOrderKeeper::Shown(HWND window) {
    window_ = window;
    watching_ = this;
    // Out of context: the events of every process come to this thread's queue, and nothing of this
    // module is loaded elsewhere.
    if (!foregroundHook_)
        foregroundHook_.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                              &OnForegroundEvent, 0, 0, WINEVENT_OUTOFCONTEXT));
    if (!forms::UnderWine()) return;
    // Wine's X11 driver raises a window above all others on the screen whenever a window of it takes
    // the focus, a change of the foreground or not, and shows a window coming back from its icon
    // above all others. What it reports of that: the focus event, but only for a focus that moves
    // from one window to another; for this thread's own windows, its window hook also tells of a
    // focus from none, an activation and a restore.
    if (!focusHook_)
        focusHook_.reset(SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &OnForegroundEvent, 0, 0,
                                         WINEVENT_OUTOFCONTEXT));
    if (!threadHook_)
        threadHook_.reset(SetWindowsHookExA(WH_CBT, &OnThreadWindowChange, nullptr, GetCurrentThreadId()));
}

void ZOrderKeeper::Closed() noexcept {
    settle_.reset();
    if (watching_ == this) watching_ = nullptr;
    threadHook_.reset();
    if (!foregroundHook_ && !focusHook_) return;
    foregroundHook_.reset();
    focusHook_.reset();
    // Events queued before the unhook wait among the sent messages: they are delivered now, while
    // this module is surely still loaded, and find no keeper watching.
    MSG pending;
    PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

void ZOrderKeeper::ForegroundChanged() {
    if (!window_ || !keeps_()) return;
    // Posted: a change inside this process is complete (its window raised) once the message comes.
    if (!posted_) posted_ = PostMessageA(window_, kRestoreMessage, 0, 0) != FALSE;
    // A running timer is replaced: the settle time counts from the last change.
    settle_ = forms::WindowTimer(window_, kSettleTimer, kSettleMs);
}

void ZOrderKeeper::RestorePosted() {
    posted_ = false;
    Restore();
}

void ZOrderKeeper::Settled() {
    settle_.reset();
    Restore();
}

void ZOrderKeeper::Restore() {
    if (!window_ || !keeps_()) return;
    // The window below first, then the lens above it. Only the order changes: the lens's own
    // position changes meanwhile neither draw nor place the window below, which would look for
    // its source below itself while it lies above the lens for a moment.
    restoring_ = true;
    if (const HWND below = below_()) RaiseAboveAll(below);
    RaiseAboveAll(window_);
    restoring_ = false;
}

void CALLBACK ZOrderKeeper::OnForegroundEvent(HWINEVENTHOOK hook, DWORD, HWND, LONG, LONG, DWORD, DWORD) noexcept {
    forms::Boundary([&] {
        // An event that came in before its hook went is still delivered: it finds no keeper of its own.
        ZOrderKeeper* keeper = watching_;
        if (keeper && hook && (hook == keeper->foregroundHook_.get() || hook == keeper->focusHook_.get()))
            keeper->ForegroundChanged();
    });
}

LRESULT CALLBACK ZOrderKeeper::OnThreadWindowChange(int code, WPARAM wParam, LPARAM lParam) noexcept {
    forms::Boundary([&] {
        // Told before the change: the posted restore comes once it is made.
        if (code == HCBT_ACTIVATE || code == HCBT_SETFOCUS || code == HCBT_MINMAX)
            if (ZOrderKeeper* keeper = watching_; keeper && keeper->threadHook_) keeper->ForegroundChanged();
    });
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace vz::magnifier
