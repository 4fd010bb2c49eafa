#include "desktop/input.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "desktop/keys.hpp"
#include "desktop/wait.hpp"
#include "desktop/text.hpp"

namespace vz::desktop {

namespace {

void SendMouse(POINT at, DWORD flags, DWORD data = 0) {
    INPUT in = MouseInputAt(at, flags);
    in.mi.mouseData = data;
    SendInput(1, &in, sizeof in);
    Sleep(kInputSettle);
}

// ---- input through the X server, where Wine's windows are a window manager's

constexpr char kXdotool[] = "Z:\\usr\\bin\\xdotool";

bool UnderWineWithManagedWindows() noexcept {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return false;
    // Wine's default, when the setting is absent, is managed windows.
    char value[8] = {};
    DWORD size = sizeof value;
    const LSTATUS read = RegGetValueA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", "Managed", RRF_RT_REG_SZ,
                                      nullptr, value, &size);
    return read != ERROR_SUCCESS || (value[0] != 'N' && value[0] != 'n');
}

} // namespace

// Wine starts a Unix program but gives no handle to wait on: a shell writes a file at the end.
void RunXdotool(const std::string& commands) {
    static std::atomic<unsigned> serial{0};
    const std::string marker = "/tmp/vz-xinput-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(GetCurrentThreadId()) + "-" + std::to_string(++serial);
    std::string winMarker = "Z:" + marker;
    std::replace(winMarker.begin(), winMarker.end(), '/', '\\');
    std::string line = "/bin/sh -c \"/usr/bin/xdotool " + commands + "; echo $? >" + marker + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw core::Error("cannot run xdotool for the input: error " + std::to_string(GetLastError()));
    // Wine's handle of a Unix program is never signalled: only the marker tells that it ended.
    const forms::KernelHandle process(pi.hProcess), thread(pi.hThread);
    if (!PollUntil([&] { return GetFileAttributesA(winMarker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000,
                   [](DWORD) { Sleep(2); }))
        throw core::Error("xdotool did not end: " + commands);
    // The file exists once the shell opened it; its status line follows at once.
    Sleep(2);
    DeleteFileA(winMarker.c_str());
}

namespace {

} // namespace

std::string XPoint(POINT at) {
    // Wine puts the X root window's origin at the virtual screen's top-left corner (its primary
    // monitor stays at (0, 0), so a monitor left of or above it has negative coordinates).
    return std::to_string(at.x - GetSystemMetrics(SM_XVIRTUALSCREEN)) + " " +
           std::to_string(at.y - GetSystemMetrics(SM_YVIRTUALSCREEN));
}

bool InputThroughX() noexcept {
    static const bool through = UnderWineWithManagedWindows() && GetFileAttributesA(kXdotool) != INVALID_FILE_ATTRIBUTES;
    return through;
}

INPUT MouseInputAt(POINT at, DWORD flags) noexcept {
    // Across the virtual screen, so that every monitor is reached (without MOUSEEVENTF_VIRTUALDESK
    // the range spans the primary monitor alone). The system maps an absolute coordinate back to a
    // pixel as left + dx * width / 65536, truncated (on Windows rounded): rounding up here lands on
    // the intended pixel under both, where adding half a pixel would land one pixel right under
    // rounding.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN), cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((static_cast<long long>(at.x - left) * 65536 + cx - 1) / cx);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(at.y - top) * 65536 + cy - 1) / cy);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | MOUSEEVENTF_VIRTUALDESK;
    return in;
}

INPUT KeyInput(WORD virtualKey, bool up) noexcept {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void MouseMoveTo(POINT at) {
    if (!InputThroughX()) return SendMouse(at, 0);
    RunXdotool("mousemove " + XPoint(at));
    Sleep(kInputSettle);
}

void MouseDown(POINT at, bool right) {
    if (!InputThroughX()) return SendMouse(at, right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    RunXdotool("mousemove " + XPoint(at) + " mousedown " + (right ? "3" : "1"));
    Sleep(kInputSettle);
}

void MouseUp(POINT at, bool right) {
    if (!InputThroughX()) return SendMouse(at, right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
    RunXdotool("mousemove " + XPoint(at) + " mouseup " + (right ? "3" : "1"));
    Sleep(kInputSettle);
}
// The wheel's delta travels as a DWORD; a turn towards the user is its two's complement.
void MouseWheel(POINT at, int delta) { SendMouse(at, MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta)); }

void Click(POINT at) {
    MouseMoveTo(at);
    MouseDown(at);
    MouseUp(at);
}

void Tap(POINT at) {
    MouseMoveTo(at);
    if (InputThroughX()) {
        RunXdotool("mousedown 1 mouseup 1");
    } else {
        INPUT in[2] = {MouseInputAt(at, MOUSEEVENTF_LEFTDOWN), MouseInputAt(at, MOUSEEVENTF_LEFTUP)};
        SendInput(2, in, sizeof(INPUT));
    }
    Sleep(kInputSettle);
}

void MouseAlong(POINT from, POINT to, int steps, int firstStep) {
    for (int i = firstStep; i <= steps; ++i)
        MouseMoveTo({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
}

void KeyPress(WORD virtualKey) {
    INPUT in[2] = {KeyInput(virtualKey, false), KeyInput(virtualKey, true)};
    SendInput(2, in, sizeof(INPUT));
    Sleep(kInputSettle);
}

void PressKeys(std::string_view keys) {
    std::vector<WORD> modifiers;
    std::string rest = FoldCase(keys);
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const std::string mod = rest.substr(0, plus);
        if (mod == "shift")
            modifiers.push_back(VK_SHIFT);
        else if (mod == "ctrl" || mod == "control")
            modifiers.push_back(VK_CONTROL);
        else if (mod == "alt")
            modifiers.push_back(VK_MENU);
        else
            throw core::Error("unknown modifier " + Quoted(mod) + " in " + Quoted(keys));
        rest = rest.substr(plus + 1);
    }
    const std::optional<WORD> key = KeyCode(rest);
    if (!key) throw core::Error("unknown key " + Quoted(rest) + " in " + Quoted(keys));
    std::vector<INPUT> inputs;
    for (WORD m : modifiers) inputs.push_back(KeyInput(m, false));
    inputs.push_back(KeyInput(*key, false));
    inputs.push_back(KeyInput(*key, true));
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(KeyInput(*m, true));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(kInputSettle);
}

void TypeText(std::string_view text) {
    if (text.empty()) return;
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    // In small batches, so the input queue never overflows.
    constexpr std::size_t kBatch = 32;
    for (std::size_t start = 0; start < wide.size(); start += kBatch) {
        std::vector<INPUT> inputs;
        for (std::size_t i = start; i < std::min(wide.size(), start + kBatch); ++i)
            for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wScan = static_cast<WORD>(wide[i]);
                in.ki.dwFlags = KEYEVENTF_UNICODE | up;
                inputs.push_back(in);
            }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        Sleep(kInputSettle);
    }
}

void Focus(HWND window) {
    // A window manager hands the focus out itself, a little later, and on a loaded desktop may still
    // hand it to a window that asked before (one just mapped): asked again until this one keeps it.
    const auto focused = [window] { return GetFocus() == window; };
    for (int attempt = 0; attempt < 5; ++attempt) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        SetFocus(window);
        if (PumpUntil(focused, 500) && !PumpUntil([&] { return !focused(); }, 50)) return;
    }
}

// ---- input on a second thread

namespace {

constexpr char kInputClass[] = "VzInputThread";
constexpr UINT kRunStep = WM_APP + 1;

// Waits until the object is signalled while this thread handles its messages: input fed from
// the other thread may start a modal loop here, which only runs so. A WM_QUIT met on the way is
// posted again, for the loop that waits for it.
void WaitPumping(HANDLE object) {
    while (MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

forms::KernelHandle NewEvent() noexcept {
    return forms::KernelHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)); // manual reset
}

} // namespace

InputThread::InputThread(Work work, DWORD returnLimit, std::function<void()> onStuck)
    : done_(NewEvent()), back_(NewEvent()), stepDone_(NewEvent()) {
    static const ATOM kClass = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &InputThread::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kInputClass;
        return RegisterClassA(&wc);
    }();
    if (kClass)
        window_ = CreateWindowExA(0, kInputClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    if (!done_ || !back_ || !stepDone_ || !window_) {
        if (window_) DestroyWindow(window_);
        throw core::Error("cannot set up the input thread");
    }
    try {
        thread_ = std::thread([this, work = std::move(work), returnLimit, onStuck = std::move(onStuck)] {
            try {
                work(*this);
            } catch (...) {
                Keep(std::current_exception());
            }
            SetEvent(done_.get());
            if (returnLimit != INFINITE && WaitForSingleObject(back_.get(), returnLimit) != WAIT_OBJECT_0 && onStuck)
                onStuck();
        });
    } catch (...) {
        DestroyWindow(window_);
        throw;
    }
}

InputThread::~InputThread() {
    Wait();
    DestroyWindow(window_);
    if (!failure_) return;
    std::string what = "the input failed";
    try {
        std::rethrow_exception(failure_);
    } catch (const std::exception& e) {
        what += std::string(": ") + e.what();
    } catch (...) {
        what += ": it threw something that is not a std::exception";
    }
    std::fprintf(stderr, "%s, and nobody joined it\n", what.c_str());
    std::fflush(nullptr);
    if (std::uncaught_exceptions() == 0) ExitProcess(kInputFailedUnjoined);
}

void InputThread::Wait() noexcept {
    if (joined_) return;
    WaitPumping(done_.get());
    SetEvent(back_.get());
    thread_.join();
    joined_ = true;
}

void InputThread::Join() {
    Wait();
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) std::rethrow_exception(failure);
}

void InputThread::Keep(std::exception_ptr failure) noexcept {
    if (!failure_) failure_ = std::move(failure);
}

void InputThread::OnUiThread(const std::function<void()>& step, DWORD limit) {
    step_ = &step;
    ResetEvent(stepDone_.get());
    PostMessageA(window_, kRunStep, 0, reinterpret_cast<LPARAM>(this));
    if (WaitForSingleObject(stepDone_.get(), limit) != WAIT_OBJECT_0)
        throw core::Error("the UI thread did not take up the step midway");
}

LRESULT CALLBACK InputThread::Proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    if (msg != kRunStep) return DefWindowProcA(window, msg, wp, lp);
    auto* self = reinterpret_cast<InputThread*>(lp);
    try {
        (*self->step_)();
    } catch (...) {
        self->Keep(std::current_exception());
    }
    SetEvent(self->stepDone_.get());
    return 0;
}

} // namespace vz::desktop
