// PNG encoding: what it writes reads back the same through the core's decoder and through libpng.
#include <png.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/png.hpp"
#include "core/png_write.hpp"

namespace vz::core {
namespace {

// Straight BGRA through libpng's simplified reader.
std::vector<std::uint8_t> LibpngDecode(const std::vector<std::uint8_t>& png, int& width, int& height) {
    // The simplified reader expects a zeroed structure with its version filled in before the first
    // call, and refuses the image otherwise.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    // The format is set after the header has been read, since that call stores the file's own
    // format here. It also has to come before `PNG_IMAGE_SIZE`, which depends on it: 7 x 5 pixels
    // in BGRA need 140 bytes.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding. No background colour is needed because the
    // format keeps alpha. On failure the sizes are left as the caller set them.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

struct Case {
    const char* what;
    int channels;
    int width, height;
    PngWriteOptions options;
};

// Rows padded beyond their pixels, as a DIB's are, with the padding set to show if it leaks.
void RoundTrip(const Case& c) {
    SCOPED_TRACE(c.what);
    // For 7 pixels of 3 channels a row takes 21 + 5 = 26 bytes. The last 5 keep the value 0xEE,
    // because the loop below fills sample bytes only. There `x` counts bytes, not pixels.
    const std::ptrdiff_t stride = c.width * c.channels + 5;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * c.height, 0xEE);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width * c.channels; ++x)
            bits[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint8_t>(x * 31 + y * 17);
    const std::vector<std::uint8_t> png =
        c.channels == 3 ? EncodePng(PixelView24{bits.data(), c.width, c.height, stride}, c.options)
                        : EncodePng(PixelView32{bits.data(), c.width, c.height, stride}, c.options);

    // Samples as stored: a gAMA chunk must not change what the file holds.
    PngOptions raw;
    raw.applyGamma = false;
    const Image ours = DecodePng(png, {}, raw);
    int w = 0, h = 0;
    // libpng's simplified reader converts to sRGB and would apply the gAMA chunk, so its samples
    // could differ from the stored ones. Cases with gamma are checked with the core's decoder
    // alone.
    const std::vector<std::uint8_t> theirs = c.options.gamma ? std::vector<std::uint8_t>() : LibpngDecode(png, w, h);
    ASSERT_EQ(ours.width, c.width);
    ASSERT_EQ(ours.height, c.height);
    // If `LibpngDecode` failed, `w` and `h` are still 0. These assertions then end the check
    // before the empty `theirs` is indexed.
    if (!c.options.gamma) {
        ASSERT_EQ(w, c.width);
        ASSERT_EQ(h, c.height);
    }
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                // Three-channel input has no alpha, so both decoders must report 255 for the
                // fourth channel.
                const std::uint8_t want =
                    ch < c.channels ? bits[static_cast<std::size_t>(y * stride + x * c.channels + ch)] : 255;
                // The decoded rows are packed while the source rows are padded, so the two indexes
                // differ. In the 7 x 5 case, pixel (2, 1) starts at 26 + 6 = 32 in `bits` and at
                // (7 + 2) * 4 = 36 in the result.
                const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4 + ch;
                ASSERT_EQ(ours.pixels[at], want) << "core decoder at (" << x << ", " << y << ") channel " << ch;
                if (!c.options.gamma) {
                    ASSERT_EQ(theirs[at], want) << "libpng at (" << x << ", " << y << ") channel " << ch;
                }
            }
}

TEST(PngWrite, ReadsBackTheSameThroughBothDecoders) {
    // The compression level is tried at both ends, 0 and 9, and at its default. Levels change only
    // the size of the file, so the samples expected are the same for all.
    const Case cases[] = {
        {"rgb", 3, 7, 5, {}},
        {"rgba", 4, 6, 3, {}},
        {"one pixel", 4, 1, 1, {}},
        {"stored, no compression", 3, 9, 4, {0, std::nullopt}},
        {"best compression", 4, 33, 17, {9, std::nullopt}},
        {"with gAMA", 4, 5, 5, {9, 45000}},
    };
    for (const Case& c : cases) RoundTrip(c);
}

// libpng checks every CRC and reads the gamma the chunk gives.
TEST(PngWrite, TheGammaChunkIsWhatLibpngReads) {
    std::vector<std::uint8_t> bits(4 * 4 * 4, 0x80);
    const std::vector<std::uint8_t> png = EncodePng(PixelView32{bits.data(), 4, 4, 16}, {9, 45000});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    // Only the header was read here. The read state is normally released by
    // `png_image_finish_read`, so without that call it has to be freed by hand.
    png_image_free(&image);
    // The chunk type followed by its value, high byte first: 0xAF * 256 + 0xC8 = 44800 + 200. The
    // length before it and the CRC after it are not part of the search.
    const std::uint8_t gama[] = {'g', 'A', 'M', 'A', 0, 0, 0xAF, 0xC8}; // 45000
    EXPECT_NE(std::search(png.begin(), png.end(), std::begin(gama), std::end(gama)), png.end());
}

TEST(PngWrite, RefusesAnEmptyPictureAndABadLevel) {
    // Three bytes are enough for one 24-bit pixel, so the last two calls pass a valid picture and
    // can fail only on the level. 10 and -1 lie just outside the range 0 to 9, and -1 is refused
    // although zlib itself takes it as its default level.
    std::uint8_t none[3] = {};
    EXPECT_THROW(EncodePng(PixelView24{none, 0, 1, 3}), Error);
    EXPECT_THROW(EncodePng(PixelView24{none, 1, 0, 3}), Error);
    EXPECT_THROW(EncodePng(PixelView24{none, 1, 1, 3}, {10, std::nullopt}), Error);
    EXPECT_THROW(EncodePng(PixelView24{none, 1, 1, 3}, {-1, std::nullopt}), Error);
}

} // namespace
} // namespace vz::core
