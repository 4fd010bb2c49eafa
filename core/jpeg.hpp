#pragma once
// JPEG decoding from a memory buffer through libjpeg, into the core's 32-bit pixels (blue, green,
// red, alpha 255).
#include <cstdint>
#include <span>

#include "core/error.hpp"
#include "core/png.hpp"

namespace vz::core {

// Thrown for every input libjpeg refuses or cannot finish, with libjpeg's own reason.
class JpegError : public Error {
public:
    using Error::Error;
};

struct JpegLimits {
    std::uint32_t maxWidth = 16384;
    std::uint32_t maxHeight = 16384;
    std::uint64_t maxPixels = 64ull * 1024 * 1024;
};

// Decodes a baseline or progressive JPEG with one (grey) or three (YCbCr or RGB) components, with
// libjpeg's default decoding (accurate integer inverse DCT, smooth chroma upsampling), so the
// pixels are exactly what a plain libjpeg decode to RGB gives. Input that libjpeg would only warn
// about, such as data that ends early, is refused too: a banner with a grey lower half is broken.
// The size is checked against the limits before the pixels are allocated.
Image DecodeJpeg(std::span<const std::uint8_t> data, const JpegLimits& limits = {});

} // namespace vz::core
