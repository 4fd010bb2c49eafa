/*
 * Puts known pixels on the screen, from a window of this process or of a child process, and holds
 * the caller until the screen shows them. PatternWindow hands its own address to CreateWindowExA;
 * Proc stores it with the window and later paints pixels_ through it. OtherProcess starts a
 * program from this one's directory, finds its window by process id and class name, and compares
 * the screen with TestPattern, which must therefore be what that program paints. Both constructors
 * handle messages while they wait.
 */
#include "desktop/pattern_window.hpp"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "desktop/screen.hpp"
#include "desktop/wait.hpp"
#include "forms/boundary.hpp"

namespace vz::desktop {

// Pixels are blue, green, red, with the top row first. The members are filled before the window is
// created, since Proc may read them as soon as it has the pointer; the object must then stay at
// its address for as long as the window lives.
PatternWindow::PatternWindow(int left, int top, int width, int height, std::vector<std::uint8_t> pixels, Kind kind)
    : left_(left), top_(top), width_(width), height_(height), pixels_(std::move(pixels)) {
    static const ATOM kClass = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &PatternWindow::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = "VizornoTestPattern";
        return RegisterClassA(&wc);
    }();
    if (!kClass) throw std::runtime_error("cannot register the pattern window class");
    if (kind == Kind::Page) {
        constexpr DWORD style = WS_OVERLAPPEDWINDOW;
        RECT outer{left, top, left + width, top + height};
        // Grows the rectangle by the frame and caption, so that the client area, not the outer
        // window, is width by height with its corner at left, top.
        AdjustWindowRectEx(&outer, style, FALSE, 0);
        window_ = CreateWindowExA(0, "VizornoTestPattern", "page", style, outer.left, outer.top,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
    } else {
        // Without a frame the client area is the whole window. It stays above ordinary windows and
        // is shown without taking the activation from the window in use.
        window_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "VizornoTestPattern",
                                  "pattern", WS_POPUP, left, top, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
    }
    if (!window_) throw std::runtime_error("cannot create the pattern window");
    ShowWindow(window_, kind == Kind::Page ? SW_SHOW : SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    PumpFor(50);
    // On a loaded machine the compositor may show the window later still: wait (a while at most)
    // until the screen shows its centre, so nothing reads what was there before.
    const int cx = left + width / 2, cy = top + height / 2;
    // A centre outside the primary screen is not waited for. If the time runs out, the constructor
    // still returns normally.
    if (cx >= 0 && cy >= 0 && cx < GetSystemMetrics(SM_CXSCREEN) && cy < GetSystemMetrics(SM_CYSCREEN)) {
        const std::uint8_t* want = at(width / 2, height / 2);
        PumpUntil([&] {
            const std::vector<std::uint8_t> px = ReadScreen(cx, cy, 1, 1).bgr;
            return px[0] == want[0] && px[1] == want[1] && px[2] == want[2];
        }, 3000);
    }
}

// The size stays as constructed, so the new pixels must fill width_ * height_ * 3 bytes.
// UpdateWindow has WM_PAINT handled before it returns, not at some later turn of the message loop.
void PatternWindow::Repaint(std::vector<std::uint8_t> pixels) {
    pixels_ = std::move(pixels);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

PatternWindow::~PatternWindow() {
    if (window_) DestroyWindow(window_);
}

LRESULT CALLBACK PatternWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return forms::BoundaryOr<LRESULT>(0, [&]() -> LRESULT {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, hence the test
        // of self before painting.
        auto* self = reinterpret_cast<PatternWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Claims the background as erased: the pixels cover the whole client area, and erasing
        // first could flicker.
        if (msg == WM_ERASEBKGND) return 1;
        if ((msg == WM_PAINT || msg == WM_PRINTCLIENT) && self) {
            // WM_PRINTCLIENT: PrintWindow's request to paint into its DC (the composition double's
            // thumbnails are made that way).
            std::optional<forms::PaintDC> paintDC;
            // Declared outside the condition so that it lasts until the drawing is done. For
            // WM_PRINTCLIENT it stays empty, and the caller's DC comes in wParam.
            if (msg == WM_PAINT) paintDC.emplace(hwnd);
            const HDC dc = msg == WM_PAINT ? paintDC->get() : reinterpret_cast<HDC>(wp);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = self->width_;
            // A negative height marks the rows as running from the top down; a positive one would
            // show the picture upside down.
            bi.bmiHeader.biHeight = -self->height_;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            // Rows of a 24-bit DIB are padded to 4 bytes; the patterns' widths are multiples of 4.
            SetDIBitsToDevice(dc, 0, 0, self->width_, self->height_, 0, 0, 0, self->height_,
                              self->pixels_.data(), &bi, DIB_RGB_COLORS);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    });
}

OtherProcess::OtherProcess(int left, int top, int width, int height, PatternWindow::Kind kind) {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe);
    // Keeps the directory with its last separator. With no separator, npos + 1 wraps to 0 and the
    // bare file name remains.
    path = path.substr(0, path.find_last_of("\\/") + 1) + "pattern_process.exe";
    std::string line = "\"" + path + "\" " + std::to_string(left) + " " + std::to_string(top) + " " +
                       std::to_string(width) + " " + std::to_string(height) +
                       (kind == PatternWindow::Kind::Page ? " page" : "");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // A failed start throws nothing: the constructor returns before process_ and processId_ are
    // set.
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    process_.reset(pi.hProcess);
    processId_ = pi.dwProcessId;
    const forms::KernelHandle thread(pi.hThread); // not needed
    PumpUntil([&] {
        EnumWindows(&OtherProcess::Find, reinterpret_cast<LPARAM>(this));
        return window && IsWindowVisible(window);
    }, 10000);
    // Its pattern is on the screen once the screen shows its centre as painted.
    const std::vector<std::uint8_t> want = TestPattern(width, height);
    // Row height / 2, column width / 2, three bytes a pixel: for 64 by 48 that is (24 * 64 + 32) *
    // 3 = 4704.
    const std::uint8_t* centre = &want[(static_cast<std::size_t>(height / 2) * width + width / 2) * 3];
    PumpUntil([&] {
        const std::vector<std::uint8_t> px = ReadScreen(left + width / 2, top + height / 2, 1, 1).bgr;
        return std::memcmp(px.data(), centre, 3) == 0;
    }, 5000);
}

OtherProcess::~OtherProcess() {
    // Posted as a request, because DestroyWindow works only from the thread that owns the window.
    // A process still running after five seconds is terminated.
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (process_ && WaitForSingleObject(process_.get(), 5000) != WAIT_OBJECT_0) TerminateProcess(process_.get(), 1);
}

BOOL CALLBACK OtherProcess::Find(HWND w, LPARAM self) noexcept {
    auto* me = reinterpret_cast<OtherProcess*>(self);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char name[64] = {};
    // The class name alone would not do, as this process's own PatternWindow objects share it.
    GetClassNameA(w, name, sizeof name);
    // Compared in place: nothing in this callback may throw.
    if (pid == me->processId_ && std::strcmp(name, "VizornoTestPattern") == 0) me->window = w;
    return TRUE;
}

std::vector<std::uint8_t> TestPattern(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 3];
            // The casts keep the low eight bits, so the ramps wrap. At x = 40, y = 10, blue is 280
            // + 30 = 310, stored as 54; green is 50 + 5 * 40 = 250; red is 20 + 40 = 60, because 2
            // + 0 is even.
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);            // blue
            p[1] = static_cast<std::uint8_t>(y * 5 + (x / 8) * 40);     // green
            p[2] = static_cast<std::uint8_t>(((x / 16 + y / 16) & 1) ? 230 : 20 + x % 50); // red
        }
    return px;
}

std::vector<std::uint8_t> ChartPattern(int width, int height) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool line = x % 32 == 0 || y % 32 == 0 || std::abs(x - y) < 2;
            const bool cell = ((x / 32) + (y / 32)) % 5 == 0;
            // Nothing wraps here: since y < height and x < width, blue runs from 200 to at most
            // 249 and green from 220 down to at least 161.
            p[0] = line ? 40 : static_cast<std::uint8_t>(cell ? 60 : 200 + y * 50 / height);   // blue
            p[1] = line ? 40 : static_cast<std::uint8_t>(cell ? 140 : 220 - x * 60 / width);   // green
            p[2] = line ? 40 : static_cast<std::uint8_t>(cell ? 230 : 235);                    // red
        }
    return px;
}

} // namespace vz::desktop
