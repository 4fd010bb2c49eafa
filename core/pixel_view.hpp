#pragma once
// Plain views of pixel memory, so the same pixel code runs on vectors and on DIB-section bits.
// Rows are addressed top row first; stride is the byte distance between rows (may exceed width*bpp).
#include <cstddef>
#include <cstdint>

namespace vz::core {

// 32-bit pixels: bytes blue, green, red, alpha.
struct PixelView32 {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    std::uint8_t* row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    std::uint8_t* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * 4; }
};

// 24-bit pixels: bytes blue, green, red.
struct PixelView24 {
    std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    std::uint8_t* row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    std::uint8_t* at(int x, int y) const { return row(y) + static_cast<std::ptrdiff_t>(x) * 3; }
};

} // namespace vz::core
