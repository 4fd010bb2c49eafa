/*
 * Shows a top-level window with named child windows on it and runs the message loop that keeps
 * them alive. The Add methods describe what to show as a Content and pass it to AddObject, which
 * checks the request and creates an ObjectWindow; that window then paints itself from its own
 * Content whenever Windows asks. The end of the main window and a WM_QUIT message both set the
 * shared closed_ flag, which the pump methods report to their callers. Objects can be added only
 * while the main window exists.
 */
#include "host/page.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "desktop/text.hpp"
#include "desktop/wait.hpp"
#include "forms/handles.hpp"
#include "forms/window.hpp"

namespace vz::host {

using namespace desktop;

namespace {

// nbhost's own classes, not the plug-in's: a plug-in under test registers its "Vizorno" classes
// beside them.
const forms::WindowClass kPageClass{"NbHostPage", CS_HREDRAW | CS_VREDRAW, IDC_ARROW,
                                    reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)};
// No background brush, because the objects paint their own area in WM_PAINT. The two redraw styles
// repaint the whole window when its size changes; otherwise the old frame would stay inside an
// enlarged rectangle.
const forms::WindowClass kObjectClass{"NbHostObject", CS_HREDRAW | CS_VREDRAW, IDC_ARROW, nullptr};

// Clamped before the cast, since converting a double outside the range of the byte type is
// undefined. The fraction is cut off, so 158.9 gives 158.
std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A landscape in strong colours: a sky from deep blue to orange, a sun, a rainbow and two rows of
// hills, so that any enlargement of it is easy to recognise.
std::vector<std::uint8_t> PaintLandscape(int width, int height) {
    // Rounds the row's bytes up to a multiple of 4, as a DIB requires: a width of 5 needs 15 bytes
    // and gets 16. PaintPicture relies on this layout.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> px(stride * static_cast<std::size_t>(height));
    // Positions are fractions of the size, so the scene fits any picture: at 200 by 100 the sun's
    // centre is (144, 38) and its radius 13.
    const double sunX = width * 0.72, sunY = height * 0.38, sunR = height * 0.13;
    const double bowX = width * 0.40, bowY = height * 0.95, bowR = height * 0.78, bowW = height * 0.16;
    // Seven bands from red outside to violet inside.
    static const double kBands[7][3] = {{230, 40, 40},  {245, 140, 30}, {245, 225, 40}, {60, 190, 70},
                                        {40, 150, 230}, {70, 70, 200},  {150, 70, 190}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double t = static_cast<double>(y) / height;
            // Blends from (30, 60, 170) in the top row towards (255, 170, 50) at the bottom. What
            // follows is painted over it from back to front, so the order of the steps decides
            // what hides what.
            double r = 30 + 225 * t, g = 60 + 110 * t, b = 170 - 120 * t; // sky
            const double dBow = std::hypot(x - bowX, y - bowY);
            if (dBow > bowR - bowW && dBow < bowR) {
                // Counts bands inwards from the outer edge. At height 100 the radius is 78 and the
                // width 16, so a distance of 70 gives 8 / 16 * 7 = 3.5, band 3. The min keeps a
                // result rounded up to 7 inside the table.
                const int band = std::min(6, static_cast<int>((bowR - dBow) / bowW * 7));
                // One third sky and two thirds band colour, so the sky shines through the bow.
                r = (r + 2 * kBands[band][0]) / 3;
                g = (g + 2 * kBands[band][1]) / 3;
                b = (b + 2 * kBands[band][2]) / 3;
            }
            if (std::hypot(x - sunX, y - sunY) < sunR) r = 255, g = 220, b = 60;
            // The ridges' heights scale with the picture, but their waves run over x in pixels, so
            // a wider picture shows more hills rather than wider ones.
            const double farHills = height * (0.62 + 0.06 * std::sin(x * 0.021) + 0.03 * std::sin(x * 0.067 + 1));
            const double nearHills = height * (0.78 + 0.07 * std::sin(x * 0.013 + 2) + 0.02 * std::sin(x * 0.09));
            // y grows downwards, so a larger y lies below the ridge. The near hills are tested
            // first because they stand in front of the far ones.
            if (y > nearHills) {
                r = 40, g = 140 + 18 * std::sin(x * 0.05), b = 50;
            } else if (y > farHills) {
                r = 90, g = 170, b = 90 + 30 * std::sin(y * 0.2);
            }
            std::uint8_t* p = &px[stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 3];
            // A 24-bit DIB stores each pixel as blue, green, red.
            p[0] = Channel(b), p[1] = Channel(g), p[2] = Channel(r);
        }
    }
    return px;
}

} // namespace

class Page::PageWindow : public forms::Window {
public:
    // Enlarges the wanted client area by the frame and caption, so that the page itself measures
    // kWidth by kHeight. The rectangle's left and top turn negative in this, hence the differences
    // for the size. The style must be the same in both calls, or the client area comes out wrong.
    explicit PageWindow(Page& page) : page_(page) {
        constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        RECT rc = {0, 0, kWidth, kHeight};
        AdjustWindowRect(&rc, style, FALSE);
        CreateHandle(kPageClass, {.style = style, .text = "nbhost",
                                  .x = 20, .y = 20, .width = rc.right - rc.left, .height = rc.bottom - rc.top});
    }

protected:
    void HandleDestroyed() noexcept override { page_.closed_ = true; }

private:
    Page& page_;
};

class Page::ObjectWindow : public forms::Window {
public:
    // The content is stored before the handle is created, because a window can receive messages
    // while it is still being created.
    ObjectWindow(HWND page, const std::string& name, int left, int top, int width, int height, Content content)
        : content_(std::move(content)) {
        CreateHandle(kObjectClass, {.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                    .text = name,
                                    .x = left, .y = top, .width = width, .height = height,
                                    .parent = page});
    }

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_ERASEBKGND) return 1; // every kind paints its whole area
        if (msg == WM_PAINT) {
            forms::PaintDC dc(hwnd());
            RECT rc;
            GetClientRect(hwnd(), &rc);
            switch (content_.kind) {
            case Content::Rectangle: PaintRectangle(dc.get(), rc); break;
            case Content::Text: PaintText(dc.get(), rc); break;
            case Content::Picture: PaintPicture(dc.get()); break;
            }
            return 0;
        }
        return Window::WndProc(msg, wParam, lParam);
    }

private:
    void PaintRectangle(HDC dc, const RECT& rc) {
        forms::Brush fill(CreateSolidBrush(RGB(220, 228, 240)));
        FillRect(dc, &rc, fill.get());
        FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The name is read back from the window's text at each paint, so a changed window text
        // shows at the next one. The buffer holds 255 characters and the terminator; a longer name
        // is cut.
        char name[256];
        int n = GetWindowTextA(hwnd(), name, sizeof name);
        SetBkMode(dc, TRANSPARENT);
        RECT text = {rc.left + 4, rc.top + 2, rc.right - 4, rc.bottom - 2};
        DrawTextA(dc, name, n, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }

    void PaintText(HDC dc, const RECT& rc) {
        forms::Brush paper(CreateSolidBrush(RGB(255, 253, 245)));
        FillRect(dc, &rc, paper.get());
        // The negative height asks for characters 17 units high; a positive one would count the
        // leading in the cell as well.
        forms::Font font(CreateFontA(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma"));
        // Falls back to a stock font when CreateFontA fails. Declared after the font so that it
        // ends first: a font must not be deleted while it is selected into a DC.
        forms::SelectScope select(dc, font ? static_cast<HGDIOBJ>(font.get()) : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(25, 35, 60));
        RECT text = {rc.left + 10, rc.top + 8, rc.right - 10, rc.bottom - 8};
        DrawTextA(dc, content_.text.c_str(), static_cast<int>(content_.text.size()), &text,
                  DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    }

    void PaintPicture(HDC dc) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = content_.width;
        bi.bmiHeader.biHeight = -content_.height; // top row first
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        // Copies pixel for pixel without scaling, so the picture keeps its size when the object's
        // window is resized.
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(content_.width), static_cast<DWORD>(content_.height), 0, 0, 0,
                          static_cast<UINT>(content_.height), content_.bgr.data(), &bi, DIB_RGB_COLORS);
    }

    Content content_;
};

Page::Page() : window_(std::make_unique<PageWindow>(*this)) {
    ShowWindow(window_->hwnd(), SW_SHOWNORMAL);
    // Paints the page at once, without waiting for the first Pump.
    UpdateWindow(window_->hwnd());
}

// Defined here because unique_ptr can delete PageWindow and ObjectWindow only where both are
// complete types.
Page::~Page() = default;

HWND Page::window() const noexcept { return window_->hwnd(); }

void Page::SetTitle(const std::string& title) {
    if (window()) SetWindowTextA(window(), title.c_str());
}

HWND Page::AddRectangle(const std::string& name, int left, int top, int width, int height) {
    // A default Content is already a Rectangle, and its caption comes from the window's text.
    return AddObject(name, left, top, width, height, Content{});
}

HWND Page::AddText(const std::string& name, int left, int top, int width, int height, const std::string& text) {
    Content content;
    content.kind = Content::Text;
    content.text = text;
    return AddObject(name, left, top, width, height, std::move(content));
}

HWND Page::AddPicture(const std::string& name, int left, int top, int width, int height) {
    // Tested before any pixels are made; the largest picture takes 4096 * 4096 * 3 bytes, or 48
    // MiB.
    if (width > 4096 || height > 4096) throw core::Error("a picture is at most 4096 pixels on each side");
    Content content;
    content.kind = Content::Picture;
    // A size that is not positive skips the painting, where a negative value would turn into a
    // huge buffer size, and is left for AddObject to refuse.
    if (width > 0 && height > 0) {
        content.width = width;
        content.height = height;
        content.bgr = PaintLandscape(width, height);
    }
    return AddObject(name, left, top, width, height, std::move(content));
}

HWND Page::AddObject(const std::string& name, int left, int top, int width, int height, Content content) {
    if (name.empty()) throw core::Error("an object needs a name");
    // Find ignores the case of A-Z, so "Photo" also blocks "PHOTO".
    if (Find(name)) throw core::Error("an object named " + Quoted(name) + " already exists");
    if (width <= 0 || height <= 0) throw core::Error("width and height must be positive");
    if (!window()) throw core::Error("the page window is closed");
    try {
        auto object = std::make_unique<ObjectWindow>(window(), name, left, top, width, height, std::move(content));
        // Stored only once the window exists, so a failed creation leaves no entry behind.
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
    // The null window takes messages for every window of this thread, not just the page and its
    // objects. The loop ends when the queue is empty, without waiting.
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

// The polled condition is that the page has closed, so the negated result is true when the time
// ran out with the page still open.
bool Page::PumpFor(DWORD milliseconds) {
    // With the page's own pump, which closes the page at WM_QUIT and so ends the wait.
    return !PollUntil([this] { return !Pump(); }, milliseconds, [](DWORD ms) {
        // Sleeps for at most ms, but wakes as soon as a message arrives, so input is handled
        // without delay.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
    });
}

// Pump empties the queue before each wait. That order matters, as the wait wakes only for new
// input and not for messages that an earlier look at the queue has already seen.
void Page::PumpUntilClosed() {
    while (Pump()) MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
}

} // namespace vz::host
