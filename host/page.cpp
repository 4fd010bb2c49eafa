#include "host/page.hpp"

#include "core/error.hpp"
#include "host/text.hpp"

namespace vz::host {

namespace {

constexpr char kPageClass[] = "NbHostPage";
constexpr char kRectangleClass[] = "NbHostRectangle";

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

void PaintRectangle(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH fill = CreateSolidBrush(RGB(220, 228, 240));
    FillRect(dc, &rc, fill);
    DeleteObject(fill);
    FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    char name[256];
    int n = GetWindowTextA(hwnd, name, sizeof name);
    SetBkMode(dc, TRANSPARENT);
    RECT text = {rc.left + 4, rc.top + 2, rc.right - 4, rc.bottom - 2};
    DrawTextA(dc, name, n, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT CALLBACK Page::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* page = reinterpret_cast<Page*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == WM_DESTROY && page) {
            page->closed_ = true;
            page->window_ = nullptr;
        }
    } catch (...) {
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Page::RectangleProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        if (msg == WM_PAINT) {
            PaintRectangle(hwnd);
            return 0;
        }
    } catch (...) {
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

Page::Page() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.hInstance = Instance();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &Page::PageProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kPageClass;
        if (!RegisterClassA(&wc)) throw core::Error("cannot register the page window class");
        wc.lpfnWndProc = &Page::RectangleProc;
        wc.hbrBackground = nullptr;
        wc.lpszClassName = kRectangleClass;
        if (!RegisterClassA(&wc)) throw core::Error("cannot register the Rectangle window class");
        registered = true;
    }
    constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT rc = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&rc, style, FALSE);
    window_ = CreateWindowExA(0, kPageClass, "nbhost", style, 20, 20, rc.right - rc.left, rc.bottom - rc.top,
                              nullptr, nullptr, Instance(), this);
    if (!window_) throw core::Error("cannot create the page window");
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

Page::~Page() {
    if (window_) DestroyWindow(window_);
}

void Page::SetTitle(const std::string& title) {
    if (window_) SetWindowTextA(window_, title.c_str());
}

HWND Page::AddRectangle(const std::string& name, int left, int top, int width, int height) {
    if (name.empty()) throw core::Error("an object needs a name");
    if (Find(name)) throw core::Error("an object named " + Quoted(name) + " already exists");
    if (width <= 0 || height <= 0) throw core::Error("width and height must be positive");
    if (!window_) throw core::Error("the page window is closed");
    HWND hwnd = CreateWindowExA(0, kRectangleClass, name.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, left, top, width,
                                height, window_, nullptr, Instance(), nullptr);
    if (!hwnd) throw core::Error("cannot create the window of " + Quoted(name));
    objects_.push_back({name, hwnd});
    return hwnd;
}

HWND Page::Find(std::string_view name) const noexcept {
    for (const Object& o : objects_)
        if (SameText(o.name, name)) return o.window;
    return nullptr;
}

HWND Page::MoveRectangle(std::string_view name, int left, int top, int width, int height) {
    HWND hwnd = Find(name);
    if (!hwnd) throw core::Error("there is no object named " + Quoted(name));
    MoveWindow(hwnd, left, top, width, height, TRUE);
    return hwnd;
}

std::vector<HWND> Page::ObjectWindows() const {
    std::vector<HWND> windows;
    for (const Object& o : objects_) windows.push_back(o.window);
    return windows;
}

bool Page::Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            closed_ = true; // someone asked the program to end: the page ends with it
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return !closed_;
}

bool Page::PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (!Pump()) return false;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

void Page::PumpUntilClosed() {
    while (Pump()) MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
}

} // namespace vz::host
