// Any byte string goes into the JPEG decoder: it must either decode a whole image or throw
// JpegError, never touch memory it does not own nor leave libjpeg's state behind. Small limits
// keep each run fast and its memory low.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vz::core::JpegLimits limits{2048, 2048, 1u << 20};
    try {
        const vz::core::Image image = vz::core::DecodeJpeg(std::span<const std::uint8_t>(data, size), limits);
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) __builtin_trap();
        for (std::size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] != 255) __builtin_trap();
    } catch (const vz::core::JpegError&) {
    }
    return 0;
}
