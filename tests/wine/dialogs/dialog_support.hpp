#pragma once
// What the dialog tests share: a watchdog, message pumps, a hook that cancels every dialog as it
// appears, counts of what is alive, and the banner as the machine's own libjpeg decodes it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "forms/handles.hpp"

namespace vz::test {

// Ends the test program with a message when a test does not finish in time: a modal loop that
// nothing closes would otherwise hang the run until CTest kills it.
class Watchdog {
public:
    explicit Watchdog(DWORD milliseconds) : done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = std::thread([this, milliseconds] {
            if (WaitForSingleObject(done_, milliseconds) == WAIT_OBJECT_0) return;
            std::fprintf(stderr, "watchdog: the test did not finish within %lu ms\n",
                         static_cast<unsigned long>(milliseconds));
            std::fflush(nullptr);
            ExitProcess(3);
        });
    }
    ~Watchdog() {
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    HANDLE done_;
    std::thread thread_;
};

// Handles this thread's messages until `done` holds or the time runs out; the last `done()`.
inline bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}
inline void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// While it lives, every form of ours that becomes active on this thread is sent WM_CLOSE, as a
// click on its close box would, once it has painted itself: modal dialogs open, show, and are
// cancelled with no one at the keyboard. (A timer's message comes only after every pending paint.)
class CancelEveryDialog {
public:
    CancelEveryDialog() : hook_(SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId())) {
        if (!hook_) throw std::runtime_error("cannot hook window activation");
        count_ = 0;
    }
    ~CancelEveryDialog() { UnhookWindowsHookEx(hook_); }
    CancelEveryDialog(const CancelEveryDialog&) = delete;
    CancelEveryDialog& operator=(const CancelEveryDialog&) = delete;
    // Dialogs cancelled so far.
    static int count() noexcept { return count_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) noexcept {
        if (code == HCBT_ACTIVATE) {
            HWND window = reinterpret_cast<HWND>(wParam);
            char name[64] = {};
            GetClassNameA(window, name, sizeof name);
            if (std::string(name) == "VizornoForm") {
                form_ = window;
                SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &Painted);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Painted(HWND, UINT, UINT_PTR id, DWORD) noexcept {
        KillTimer(nullptr, id);
        if (form_ && IsWindow(form_)) {
            PostMessageA(form_, WM_CLOSE, 0, 0);
            ++count_;
        }
        form_ = nullptr;
    }
    HHOOK hook_;
    static inline int count_ = 0;
    static inline HWND form_ = nullptr;
};

// Every window of this thread, top-level and child, visible or not.
inline int CountThreadWindows() {
    struct Counter {
        static BOOL CALLBACK Child(HWND, LPARAM n) noexcept {
            ++*reinterpret_cast<int*>(n);
            return TRUE;
        }
        static BOOL CALLBACK Top(HWND w, LPARAM n) noexcept {
            ++*reinterpret_cast<int*>(n);
            EnumChildWindows(w, &Child, n);
            return TRUE;
        }
    };
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), &Counter::Top, reinterpret_cast<LPARAM>(&n));
    return n;
}

#ifdef VZ_BANNER_REFERENCE
// The committed banner as decoded by the machine's own libjpeg (a binary PPM the native build
// writes): red, green, blue, top row first.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

inline Reference ReadBannerReference() {
    std::ifstream in(VZ_BANNER_REFERENCE, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot open ") + VZ_BANNER_REFERENCE +
                                 " (the native build writes it: build it first, as ./run test does)");
    std::string magic;
    int maxValue = 0;
    Reference r;
    in >> magic >> r.width >> r.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || r.width <= 0 || r.height <= 0)
        throw std::runtime_error("the banner reference is not a binary PPM");
    r.rgb.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
    if (!in) throw std::runtime_error("the banner reference is cut short");
    return r;
}
#endif

} // namespace vz::test
