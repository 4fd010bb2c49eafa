#pragma once
// What the window tests of the form layer share: a watchdog that ends a hung test, message
// pumping with deadlines, real input through SendInput, and screenshots saved as PNG.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/screen.hpp"

namespace vz::test {

// Ends the whole test program when the test has not finished in time: a modal loop (a menu, the
// system move) that never ends would otherwise hang the run until CTest's timeout.
class Watchdog {
public:
    explicit Watchdog(int seconds, std::string what = "test")
        : thread_([this, seconds, what = std::move(what)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s still running after %d s\n", what.c_str(), seconds);
                  std::fflush(nullptr);
                  ExitProcess(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

inline void PumpPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

inline void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        PumpPending();
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

// Pumps until done() or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds = 3000) {
    const DWORD start = GetTickCount();
    for (;;) {
        PumpPending();
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// --- input -----------------------------------------------------------------------------------

inline void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    return in;
}

inline INPUT KeyInput(WORD key, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, 0));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Moves the pointer to a screen point, through absolute coordinates on the primary screen.
inline void MoveMouse(int x, int y) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    // 0..65535 spans the screen; the half-pixel keeps rounding on the intended pixel.
    const LONG dx = static_cast<LONG>((x * 65536LL + 32768) / w);
    const LONG dy = static_cast<LONG>((y * 65536LL + 32768) / h);
    Send({MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, dx, dy)});
}

enum class Button { Left, Right, Middle };

inline DWORD DownFlag(Button b) {
    return b == Button::Left ? MOUSEEVENTF_LEFTDOWN : b == Button::Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_MIDDLEDOWN;
}
inline DWORD UpFlag(Button b) {
    return b == Button::Left ? MOUSEEVENTF_LEFTUP : b == Button::Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_MIDDLEUP;
}

inline void ButtonDown(Button b) { Send({MouseInput(DownFlag(b))}); }
inline void ButtonUp(Button b) { Send({MouseInput(UpFlag(b))}); }
inline void Click(Button b) { Send({MouseInput(DownFlag(b)), MouseInput(UpFlag(b))}); }

inline void KeyDown(WORD key) { Send({KeyInput(key, false)}); }
inline void KeyUp(WORD key) { Send({KeyInput(key, true)}); }
inline void PressKey(WORD key) { Send({KeyInput(key, false), KeyInput(key, true)}); }

// --- screenshots -----------------------------------------------------------------------------

#ifdef VZ_ARTEFACTS_DIR
// Where screenshots go: the run's artefacts folder.
inline std::string ShotPath(const std::string& fileName) { return std::string(VZ_ARTEFACTS_DIR) + "/" + fileName; }
#endif

// The whole screen as a person sees it, saved as a PNG file (nbhost's own screenshot code).
inline bool SaveScreenshot(const std::string& path) {
    try {
        vz::host::WritePng(path, vz::host::ReadScreen());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vz::test
