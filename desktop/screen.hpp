#pragma once
// The screen as a person sees it: its pixels, read back from the window system, and PNG files of
// them.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vz::desktop {

// 24-bit pixels, blue, green, red, top row first, no row padding.
struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;
};

// The screen's pixels in a rectangle (screen coordinates). Throws vz::core::Error when the
// system refuses.
ScreenPixels ReadScreen(int left, int top, int width, int height);
// The whole primary screen.
ScreenPixels ReadScreen();

// The pixels as a PNG file's bytes (RGB, 8 bits, no interlace), through the core's encoder.
std::vector<std::uint8_t> EncodePng(const ScreenPixels& pixels);
// Writes them to a file; throws vz::core::Error when it cannot.
void WritePng(const std::string& path, const ScreenPixels& pixels);

} // namespace vz::desktop
