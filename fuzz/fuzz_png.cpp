// Any byte string goes into the PNG decoder: it must either decode or throw PngError, never
// touch memory it does not own. Small limits keep each run fast and its memory low.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/png.hpp"

namespace {

void Decode(std::span<const std::uint8_t> data, bool gamma) {
    const vz::core::PngLimits limits{1024, 1024, 256 * 1024};
    try {
        const vz::core::Image img = vz::core::DecodePng(data, limits, {.applyGamma = gamma});
        // A decoded image is always whole.
        if (img.pixels.size() != static_cast<std::size_t>(img.width) * img.height * 4) __builtin_trap();
    } catch (const vz::core::PngError&) {
    }
}

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Mutations almost never keep a CRC right; with the CRCs repaired the decoder gets past the
// chunk checks into the image data.
std::vector<std::uint8_t> WithCrcsRepaired(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(data, data + size);
    std::size_t pos = 8;
    while (size >= pos && size - pos >= 12) {
        const std::uint32_t length = Be32(&out[pos]);
        if (length > size - pos - 12) break;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, &out[pos + 4], length + 4));
        for (int i = 0; i < 4; ++i) out[pos + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        pos += 12 + std::size_t{length};
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Decode(std::span(data, size), true);
    const auto repaired = WithCrcsRepaired(data, size);
    Decode(repaired, true);
    Decode(repaired, false);
    return 0;
}
