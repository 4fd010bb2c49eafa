/*
 * Encodes a pixel view as a complete PNG file in memory. Both EncodePng overloads go to one
 * template, which builds the unfiltered rows, compresses them in a single zlib call and then
 * writes signature, header, optional gamma, data and end chunk in that order. The raw rows, the
 * packed data and the finished file are separate buffers, so a large picture needs memory for more
 * than one copy.
 */
#include "core/png_write.hpp"

#include <zlib.h>

#include <new>
#include <string>

#include "core/error.hpp"

namespace vz::core {

namespace {

// Most significant byte first, as PNG stores integers: 258 becomes 0, 0, 1, 2.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& body) {
    Put32(out, static_cast<std::uint32_t>(body.size()));
    // Marks the type field, so the CRC covers type and body but not the length written before it.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, static_cast<std::uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// `channels` 3 or 4: blue, green, red (and alpha) samples in, PNG's order (red first) out.
template <typename View>
std::vector<std::uint8_t> Encode(const View& view, int channels, const PngWriteOptions& options) {
    if (view.width <= 0 || view.height <= 0 || !view.bits) throw Error("PNG: nothing to encode");
    if (options.compression < 0 || options.compression > 9)
        throw Error("PNG: compression level " + std::to_string(options.compression) + " is outside 0..9");
    // Every row is one filter byte (0, none) and its samples.
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(view.width) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(view.height));
    for (int y = 0; y < view.height; ++y) {
        std::uint8_t* dst = &raw[rowBytes * static_cast<std::size_t>(y)];
        *dst++ = 0;
        // Taken afresh for each row, so padding within the stride is skipped.
        const std::uint8_t* src = view.row(y);
        for (int x = 0; x < view.width; ++x, src += channels) {
            *dst++ = src[2];
            *dst++ = src[1];
            *dst++ = src[0];
            if (channels == 4) *dst++ = src[3];
        }
    }
    // Holds the worst-case size going into compress2 and the actual size coming out, hence the
    // resize after it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    const int z = compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), options.compression);
    if (z == Z_MEM_ERROR) throw std::bad_alloc();
    if (z != Z_OK) throw Error("PNG: zlib refused the image data (" + std::to_string(z) + ")");
    packed.resize(packedSize);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(view.width));
    Put32(header, static_cast<std::uint32_t>(view.height));
    // 8 bits, RGB or RGBA, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    PutChunk(out, "IHDR", header);
    // Has to stay ahead of IDAT, since the decoder refuses a gAMA chunk after it.
    if (options.gamma) {
        std::vector<std::uint8_t> gama;
        Put32(gama, *options.gamma);
        PutChunk(out, "gAMA", gama);
    }
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const PixelView24& pixels, const PngWriteOptions& options) {
    return Encode(pixels, 3, options);
}

std::vector<std::uint8_t> EncodePng(const PixelView32& pixels, const PngWriteOptions& options) {
    return Encode(pixels, 4, options);
}

} // namespace vz::core
