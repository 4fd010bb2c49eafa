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
    std::uint32_t maxWidth = 16384;
    std::uint32_t maxHeight = 16384;
    std::uint64_t maxPixels = 64ull * 1024 * 1024;
};

struct PngOptions {
    // Off only to compare raw samples with another decoder; the lens always wants the correction.
    bool applyGamma = true;
};

// Decodes any valid PNG (all colour types and bit depths, PLTE/tRNS, Adam7).
// 16-bit samples are reduced to 8 bits as (v * 255 + 32767) / 65535 (rounded, the same as
// libpng's png_set_scale_16); samples of 1, 2 or 4 bits are scaled up exactly (v * 255 / (2^d - 1)).
// A tRNS colour key is compared with the samples as stored, before any reduction (of the key,
// only the bits within the bit depth count).
// With a gAMA chunk, colour samples (after the reduction to 8 bits, and palette entries) pass
// through a 256-entry table: v' = nearest integer to 255 * (v / 255) ^ (1 / (g * 2.2)),
// g = gAMA / 100000. Without gAMA, or with applyGamma off, samples stay as stored.
// Alpha samples are never corrected. Samples stay straight (not premultiplied).
//
// Malformed input throws a PngError whose message names the fault: every chunk needs a valid
// type, a length up to 2^31-1, all its bytes and a matching CRC; the chunks the decoder reads
// (IHDR, PLTE, tRNS, gAMA, IDAT, IEND) must be well formed and in their places; the zlib stream
// must be intact and hold exactly the image data, then its Adler-32, then nothing; every palette
// index must lie inside the palette; the file must reach IEND (bytes after IEND are ignored).
// Other ancillary chunks are skipped unread, unknown critical chunks are refused.
// Sizes are checked against the limits before anything is allocated.
Image DecodePng(std::span<const std::uint8_t> data, const PngLimits& limits = {},
                const PngOptions& options = {});

} // namespace vz::core
