/*
 * Builds the waits on one loop, PollUntil, which alternates a look at the condition with a short
 * wait chosen by the caller. The pumping variants pass PumpWhile as that wait. Watchdog instead
 * waits on an event in its own thread.
 */
#include "desktop/wait.hpp"

#include <algorithm>
#include <cstdio>

namespace vz::desktop {

void SleepFor(DWORD milliseconds) { Sleep(milliseconds); }

void PumpWhile(DWORD milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    PumpPending();
}

bool PollUntil(const std::function<bool()>& done, DWORD limit, const PollWait& wait) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is still
        // 32 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limit) return false;
        wait(std::min(limit - elapsed, kPollStep));
    }
}

void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    // Drained first, because MsgWaitForMultipleObjects does not wake for messages the queue has
    // already reported as seen.
    PumpPending();
    return PollUntil(done, milliseconds, PumpWhile) || done();
}

Watchdog::Watchdog(DWORD milliseconds, std::string what) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, milliseconds, what = std::move(what)] {
        if (WaitForSingleObject(done_.get(), milliseconds) == WAIT_OBJECT_0) return;
        std::fprintf(stderr, "watchdog: %s did not finish within %lu ms\n", what.c_str(),
                     static_cast<unsigned long>(milliseconds));
        std::fflush(nullptr);
        ExitProcess(3);
    });
}

Watchdog::~Watchdog() {
    // Signalled before the join, which would otherwise block until the limit and the exit.
    SetEvent(done_.get());
    thread_.join();
}

} // namespace vz::desktop
