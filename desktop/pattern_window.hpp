#pragma once
// Windows of known pixels, for whatever reads the screen back: a plain top-most window that paints
// a fixed 24-bit picture, and two pictures for it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/pixel_view.hpp"

namespace vz::desktop {

class PatternWindow {
public:
    // pixels: width * height * 3 bytes, blue, green, red, top row first. Shown at once, without
    // the focus; the constructor waits (a while at most) until the screen shows its centre.
    PatternWindow(int left, int top, int width, int height, std::vector<std::uint8_t> pixels);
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

// A pattern of distinct colours that shows any shift, flip or wrong scale of a capture.
std::vector<std::uint8_t> TestPattern(int width, int height);

// A calm chart for people to look at: a soft gradient, a grid every 32 pixels, a diagonal.
std::vector<std::uint8_t> ChartPattern(int width, int height);

} // namespace vz::desktop
