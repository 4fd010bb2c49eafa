// PNG encoding: what it writes reads back the same through the core's decoder and through libpng.
#include <png.h>

#include <vector>

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/png.hpp"
#include "core/png_write.hpp"

namespace vz::core {
namespace {

// Straight BGRA through libpng's simplified reader.
std::vector<std::uint8_t> LibpngDecode(const std::vector<std::uint8_t>& png, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

template <int Channels>
void RoundTrip(int width, int height) {
    // Rows padded beyond their pixels, as a DIB's are, with the padding set to show if it leaks.
    const std::ptrdiff_t stride = width * Channels + 5;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * Channels; ++x)
            bits[static_cast<std::size_t>(y * stride + x)] = static_cast<std::uint8_t>(x * 31 + y * 17);
    std::vector<std::uint8_t> png;
    if constexpr (Channels == 3)
        png = EncodePng(PixelView24{bits.data(), width, height, stride});
    else
        png = EncodePng(PixelView32{bits.data(), width, height, stride});

    const Image ours = DecodePng(png);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> theirs = LibpngDecode(png, w, h);
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t want = c < Channels ? bits[static_cast<std::size_t>(y * stride + x * Channels + c)] : 255;
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4 + c;
                ASSERT_EQ(ours.pixels[at], want) << "core decoder at (" << x << ", " << y << ") channel " << c;
                ASSERT_EQ(theirs[at], want) << "libpng at (" << x << ", " << y << ") channel " << c;
            }
}

TEST(PngWrite, RgbReadsBackTheSame) { RoundTrip<3>(7, 5); }
TEST(PngWrite, RgbaReadsBackTheSame) { RoundTrip<4>(6, 3); }

TEST(PngWrite, RefusesAnEmptyPicture) {
    std::uint8_t none = 0;
    EXPECT_THROW(EncodePng(PixelView24{&none, 0, 1, 3}), Error);
}

} // namespace
} // namespace vz::core
