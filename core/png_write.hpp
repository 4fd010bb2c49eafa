#pragma once
// PNG encoding of the core's pixels, for screenshots and generated artwork: 8 bits per sample, no
// interlace, every row unfiltered, one zlib stream. The decoder (core/png.hpp) reads it back.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/pixel_view.hpp"

namespace vz::core {

struct PngWriteOptions {
    int compression = 6;                 // zlib's level, 0 to 9
    std::optional<std::uint32_t> gamma;  // a gAMA chunk with this value (gamma x 100000), when given
};

// 24-bit blue, green, red pixels as an RGB PNG. Throws vz::core::Error for an empty picture or a
// compression level out of range, std::bad_alloc when zlib runs out of memory.
std::vector<std::uint8_t> EncodePng(const PixelView24& pixels, const PngWriteOptions& options = {});
// 32-bit blue, green, red, alpha pixels (straight alpha) as an RGBA PNG.
std::vector<std::uint8_t> EncodePng(const PixelView32& pixels, const PngWriteOptions& options = {});

} // namespace vz::core
