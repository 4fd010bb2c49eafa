#pragma once
// PNG decoding from a memory buffer into 32-bit straight-alpha pixels (blue, green, red, alpha).
#include <cstdint>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/pixel_view.hpp"

namespace vz::core {

// Thrown for every malformed input, with a message that names the fault.
class PngError : public Error {
public:
    using Error::Error;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, BGRA, top row first

    PixelView32 view() { return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * 4}; }
};

struct PngLimits {
    std::uint32_t max_width = 16384;
    std::uint32_t max_height = 16384;
    std::uint64_t max_pixels = 64ull * 1024 * 1024;
};

// Decodes any valid PNG (all colour types and bit depths, PLTE/tRNS, Adam7).
// Colour samples get the display gamma correction for the file's gAMA (exponent 2.2),
// alpha samples are taken as stored.
Image decode_png(std::span<const std::uint8_t> data, const PngLimits& limits = {});

} // namespace vz::core
