#include "host/page.hpp"

#include "core/error.hpp"
#include "forms/handles.hpp"
#include "forms/window.hpp"
#include "host/text.hpp"

namespace vz::host {

namespace {

// nbhost's own classes, not the plug-in's: a plug-in under test registers its "Vizorno" classes
// beside them.
const forms::WindowClass kPageClass{"NbHostPage", CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
                                    reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)};
const forms::WindowClass kRectangleClass{"NbHostRectangle", CS_HREDRAW | CS_VREDRAW, IDC_ARROW, nullptr};

} // namespace

class Page::PageWindow : public forms::Window {
public:
    explicit PageWindow(Page& page) : page_(page) {
        constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        RECT rc = {0, 0, kWidth, kHeight};
        AdjustWindowRect(&rc, style, FALSE);
        forms::WindowParams params;
        params.style = style;
        params.text = "nbhost";
        params.x = 20;
        params.y = 20;
        params.width = rc.right - rc.left;
        params.height = rc.bottom - rc.top;
        CreateHandle(kPageClass, params);
    }

protected:
    void HandleDestroyed() noexcept override { page_.closed_ = true; }

private:
    Page& page_;
};

class Page::RectangleWindow : public forms::Window {
public:
    RectangleWindow(HWND page, const std::string& name, int left, int top, int width, int height) {
        forms::WindowParams params;
        params.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        params.text = name;
        params.x = left;
        params.y = top;
        params.width = width;
        params.height = height;
        params.parent = page;
        CreateHandle(kRectangleClass, params);
    }

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_PAINT) {
            Paint();
            return 0;
        }
        return Window::WndProc(msg, wParam, lParam);
    }

private:
    void Paint() {
        forms::PaintDC dc(hwnd());
        RECT rc;
        GetClientRect(hwnd(), &rc);
        forms::Brush fill(CreateSolidBrush(RGB(220, 228, 240)));
        FillRect(dc.get(), &rc, fill.get());
        FrameRect(dc.get(), &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        char name[256];
        int n = GetWindowTextA(hwnd(), name, sizeof name);
        SetBkMode(dc.get(), TRANSPARENT);
        RECT text = {rc.left + 4, rc.top + 2, rc.right - 4, rc.bottom - 2};
        DrawTextA(dc.get(), name, n, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
};

Page::Page() : window_(std::make_unique<PageWindow>(*this)) {
    ShowWindow(window_->hwnd(), SW_SHOWNORMAL);
    UpdateWindow(window_->hwnd());
}

Page::~Page() = default;

HWND Page::window() const noexcept { return window_->hwnd(); }

void Page::SetTitle(const std::string& title) {
    if (window()) SetWindowTextA(window(), title.c_str());
}

HWND Page::AddRectangle(const std::string& name, int left, int top, int width, int height) {
    if (name.empty()) throw core::Error("an object needs a name");
    if (Find(name)) throw core::Error("an object named " + Quoted(name) + " already exists");
    if (width <= 0 || height <= 0) throw core::Error("width and height must be positive");
    if (!window()) throw core::Error("the page window is closed");
    try {
        auto object = std::make_unique<RectangleWindow>(window(), name, left, top, width, height);
        objects_.push_back({name, std::move(object)});
    } catch (const core::Error& e) {
        throw core::Error("cannot create the window of " + Quoted(name) + ": " + e.what());
    }
    return objects_.back().window->hwnd();
}

HWND Page::Find(std::string_view name) const noexcept {
    for (const Object& o : objects_)
        if (SameText(o.name, name)) return o.window->hwnd();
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
    for (const Object& o : objects_)
        if (HWND hwnd = o.window->hwnd()) windows.push_back(hwnd);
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
