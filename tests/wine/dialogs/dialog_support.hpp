#pragma once
// What the dialog tests add to the desktop tests' support: a hook that cancels every dialog as it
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
#include "tests/wine/support/desktop.hpp"

namespace vz::test {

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
