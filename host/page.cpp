#include "host/page.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "host/text.hpp"

namespace vz::host {

namespace {

constexpr char kPageClass[] = "NbHostPage";
constexpr char kRectangleClass[] = "NbHostRectangle";
constexpr char kTextClass[] = "NbHostText";
constexpr char kPictureClass[] = "NbHostPicture";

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

std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A landscape in strong colours: a sky from deep blue to orange, a sun, a rainbow and two rows of
// hills, so that any enlargement of it is easy to recognise.
std::vector<std::uint8_t> PaintLandscape(int width, int height) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> px(stride * static_cast<std::size_t>(height));
    const double sunX = width * 0.72, sunY = height * 0.38, sunR = height * 0.13;
    const double bowX = width * 0.40, bowY = height * 0.95, bowR = height * 0.78, bowW = height * 0.16;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double t = static_cast<double>(y) / height;
            double r = 30 + 225 * t, g = 60 + 110 * t, b = 170 - 120 * t; // sky
            const double dBow = std::hypot(x - bowX, y - bowY);
            if (dBow > bowR - bowW && dBow < bowR) {
                // Seven bands from red outside to violet inside.
                static const double bands[7][3] = {{230, 40, 40},  {245, 140, 30}, {245, 225, 40}, {60, 190, 70},
                                                   {40, 150, 230}, {70, 70, 200},  {150, 70, 190}};
                const int band = std::min(6, static_cast<int>((bowR - dBow) / bowW * 7));
                r = (r + 2 * bands[band][0]) / 3;
                g = (g + 2 * bands[band][1]) / 3;
                b = (b + 2 * bands[band][2]) / 3;
            }
            if (std::hypot(x - sunX, y - sunY) < sunR) r = 255, g = 220, b = 60;
            const double farHills = height * (0.62 + 0.06 * std::sin(x * 0.021) + 0.03 * std::sin(x * 0.067 + 1));
            const double nearHills = height * (0.78 + 0.07 * std::sin(x * 0.013 + 2) + 0.02 * std::sin(x * 0.09));
            if (y > nearHills) r = 40, g = 140 + 60 * std::sin(x * 0.05) * 0.3, b = 50;
            else if (y > farHills) r = 90, g = 170, b = 90 + 30 * std::sin(y * 0.2);
            std::uint8_t* p = &px[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3];
            p[0] = Channel(b), p[1] = Channel(g), p[2] = Channel(r);
        }
    }
    return px;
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

LRESULT CALLBACK Page::TextProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        const auto* content = reinterpret_cast<const Content*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == WM_PAINT && content) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rc;
            GetClientRect(hwnd, &rc);
            HBRUSH paper = CreateSolidBrush(RGB(255, 253, 245));
            FillRect(dc, &rc, paper);
            DeleteObject(paper);
            HFONT font = CreateFontA(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
            HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(25, 35, 60));
            RECT text = {rc.left + 10, rc.top + 8, rc.right - 10, rc.bottom - 8};
            DrawTextA(dc, content->text.c_str(), static_cast<int>(content->text.size()), &text,
                      DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            if (font) DeleteObject(font);
            EndPaint(hwnd, &ps);
            return 0;
        }
    } catch (...) {
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK Page::PictureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    try {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        const auto* content = reinterpret_cast<const Content*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (msg == WM_ERASEBKGND) return 1;
        if (msg == WM_PAINT && content) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = content->width;
            bi.bmiHeader.biHeight = -content->height; // top row first
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(content->width), static_cast<DWORD>(content->height), 0, 0, 0,
                              static_cast<UINT>(content->height), content->bgr.data(), &bi, DIB_RGB_COLORS);
            EndPaint(hwnd, &ps);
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
        wc.lpfnWndProc = &Page::TextProc;
        wc.lpszClassName = kTextClass;
        if (!RegisterClassA(&wc)) throw core::Error("cannot register the Text window class");
        wc.lpfnWndProc = &Page::PictureProc;
        wc.lpszClassName = kPictureClass;
        if (!RegisterClassA(&wc)) throw core::Error("cannot register the Picture window class");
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
    return AddObject(kRectangleClass, name, left, top, width, height, nullptr);
}

HWND Page::AddText(const std::string& name, int left, int top, int width, int height, const std::string& text) {
    auto content = std::make_unique<Content>();
    content->text = text;
    return AddObject(kTextClass, name, left, top, width, height, std::move(content));
}

HWND Page::AddPicture(const std::string& name, int left, int top, int width, int height) {
    auto content = std::make_unique<Content>();
    if (width > 0 && height > 0 && width <= 4096 && height <= 4096) {
        content->width = width;
        content->height = height;
        content->bgr = PaintLandscape(width, height);
    }
    return AddObject(kPictureClass, name, left, top, width, height, std::move(content));
}

HWND Page::AddObject(const char* windowClass, const std::string& name, int left, int top, int width, int height,
                     std::unique_ptr<Content> content) {
    if (name.empty()) throw core::Error("an object needs a name");
    if (Find(name)) throw core::Error("an object named " + Quoted(name) + " already exists");
    if (width <= 0 || height <= 0) throw core::Error("width and height must be positive");
    if (content && windowClass == kPictureClass && content->bgr.empty())
        throw core::Error("a picture is at most 4096 pixels on each side");
    if (!window_) throw core::Error("the page window is closed");
    objects_.reserve(objects_.size() + 1);
    HWND hwnd = CreateWindowExA(0, windowClass, name.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                left, top, width, height, window_, nullptr, Instance(), content.get());
    if (!hwnd) throw core::Error("cannot create the window of " + Quoted(name));
    objects_.push_back({name, hwnd, std::move(content)});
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
