#pragma once
// PNG encoding of the core's pixels, for screenshots and generated artwork: 8 bits per sample, no
// interlace, every row unfiltered, one zlib stream.
#include <cstdint>
#include <vector>

#include "core/pixel_view.hpp"

namespace vz::core {

// 24-bit blue, green, red pixels as an RGB PNG.
std::vector<std::uint8_t> EncodePng(const PixelView24& pixels);
// 32-bit blue, green, red, alpha pixels (straight alpha) as an RGBA PNG.
std::vector<std::uint8_t> EncodePng(const PixelView32& pixels);

} // namespace vz::core
