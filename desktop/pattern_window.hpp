#pragma once
// Windows of known pixels, for whatever reads the screen back: a window that paints a fixed 24-bit
// picture (in this process or in another), and two pictures for it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/pixel_view.hpp"
#include "forms/handles.hpp"

namespace vz::desktop {

// By default a plain top-most window that never takes the focus; as a page, an ordinary window
// with a caption, as a host's page is, shown active, whose client area shows the picture.
class PatternWindow {
public:
    enum class Kind { OnTop, Page };
    // pixels: width * height * 3 bytes, blue, green, red, top row first; left, top, width and
    // height are those of the picture on the screen (of a page's client area). Shown at once; the
    // constructor waits (a while at most) until the screen shows its centre.
    PatternWindow(int left, int top, int width, int height, std::vector<std::uint8_t> pixels,
                  Kind kind = Kind::OnTop);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    HWND window() const { return window_; }
    int left() const { return left_; }
    int top() const { return top_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The pixel painted at pattern coordinates (x, y): blue, green, red.
    const std::uint8_t* at(int x, int y) const { return &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3]; }
    core::PixelView24 view() {
        return {pixels_.data(), width_, height_, static_cast<std::ptrdiff_t>(width_) * 3};
    }
    // Paints other pixels (of the same size) from now on, at once.
    void Repaint(std::vector<std::uint8_t> pixels);

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    int left_, top_, width_, height_;
    std::vector<std::uint8_t> pixels_;
    HWND window_ = nullptr;
};

// A pattern window of another process: pattern_process (beside the running program) with the test
// pattern at the given place, as a page when asked; closed at the end.
class OtherProcess {
public:
    OtherProcess(int left, int top, int width, int height, PatternWindow::Kind kind = PatternWindow::Kind::OnTop);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    HWND window = nullptr; // none when it did not show

private:
    static BOOL CALLBACK Find(HWND w, LPARAM self) noexcept;
    forms::KernelHandle process_;
    DWORD processId_ = 0;
};

// A pattern of distinct colours that shows any shift, flip or wrong scale of a capture.
std::vector<std::uint8_t> TestPattern(int width, int height);

// A calm chart for people to look at: a soft gradient, a grid every 32 pixels, a diagonal.
std::vector<std::uint8_t> ChartPattern(int width, int height);

} // namespace vz::desktop
