// JPEG decoding through libjpeg: the pixels are exactly plain libjpeg's, in the core's order, and
// every refusal says why.
#include <csetjmp>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/jpeg.hpp"
#include "tests/native/jpeg_reference.hpp"

namespace vz::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `pub` has to stay the first member. libjpeg only knows the address of `pub`, through
// `cinfo->err`, and `EncodeFailed` casts that address back to the whole struct to reach `jump`.
struct EncodeJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// libjpeg requires that `error_exit` does not return, and its default handler ends the process.
// Jumping back with the value 1 makes the `setjmp` in `Encode` return a second time, so a failed
// encode becomes a failed test.
[[noreturn]] void EncodeFailed(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<EncodeJump*>(cinfo->err)->jump, 1); }

// `samples` holds `components` samples a pixel in the colour space `space`.
Bytes Encode(const Bytes& samples, int width, int height, int components, J_COLOR_SPACE space, bool progressive) {
    jpeg_compress_struct cinfo{};
    EncodeJump err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = EncodeFailed;
    // A null buffer of size 0 makes `jpeg_mem_dest` allocate the output itself with `malloc`, so
    // it is released with `std::free` and not by libjpeg.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The jump target is set before `jpeg_create_compress`, because that call can already raise an
    // error. `setjmp` gives 0 on the way in and 1 after a jump from `EncodeFailed`.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        ADD_FAILURE() << "libjpeg could not encode the test image";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on `in_color_space`, so the input description comes first. Quality and
    // progression come afterwards, since this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // `jpeg_write_scanlines` advances `next_scanline`, so the loop keeps no counter of its
        // own. At 33 pixels of 3 samples, row 2 starts at sample 2 * 33 * 3 = 198. The cast is
        // needed because the row type is not const, though libjpeg only reads from it.
        auto* row = const_cast<JSAMPROW>(&samples[static_cast<std::size_t>(cinfo.next_scanline) * width * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last bytes and settles `buffer` and `size`, so the copy into `out` has
    // to come after it and before the buffer is freed.
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Colour ramps crossed with blocks of saturated colour: chroma that subsampling has to smooth.
Bytes Pattern(int width, int height, int components) {
    Bytes p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // Blocks of 4 x 4 pixels alternate like a chessboard. Pixel (0, 0) lies in a
                // saturated block and gets 250 in component 0 and 20 in the others. Pixel (5, 2)
                // has 1 + 0 = 1, so it takes the ramp, and its component 1 is 35 + 26 + 50 = 111.
                const bool block = ((x / 4) + (y / 4)) % 2 == 0;
                p.push_back(static_cast<std::uint8_t>(block ? (c == (x + y) % 3 ? 250 : 20) : (x * 7 + y * 13 + c * 50) % 256));
            }
    return p;
}

// Decodes the same bytes twice and stops at the first pixel that differs. The sizes are asserted
// first because both buffers are indexed with the reference's dimensions.
void ExpectSameAsReference(const Bytes& jpeg) {
    const test::RgbImage want = test::ReferenceDecode(jpeg);
    const Image have = DecodeJpeg(jpeg);
    ASSERT_EQ(have.width, want.width);
    ASSERT_EQ(have.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const std::uint8_t* w = &want.rgb[(static_cast<std::size_t>(y) * want.width + x) * 3];
            const std::uint8_t* h = &have.pixels[(static_cast<std::size_t>(y) * have.width + x) * 4];
            // The reference has 3 bytes a pixel in RGB order and the core 4 in BGRA, so bytes 0
            // and 2 are compared crosswise. A JPEG carries no alpha, so the fourth byte must be
            // 255.
            ASSERT_TRUE(h[0] == w[2] && h[1] == w[1] && h[2] == w[0] && h[3] == 255)
                << "at (" << x << ", " << y << "): BGRA " << int(h[0]) << " " << int(h[1]) << " " << int(h[2]) << " "
                << int(h[3]) << ", libjpeg's RGB " << int(w[0]) << " " << int(w[1]) << " " << int(w[2]);
        }
}

struct Kind {
    const char* name;
    int width, height;
    bool grey;
    bool progressive;
};

// GoogleTest finds this overload through the argument's namespace. Without it, a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class DecodesAsLibjpeg : public ::testing::TestWithParam<Kind> {};

TEST_P(DecodesAsLibjpeg, PixelForPixel) {
    const Kind& k = GetParam();
    const int components = k.grey ? 1 : 3;
    const Bytes jpeg = Encode(Pattern(k.width, k.height, components), k.width, k.height, components,
                              k.grey ? JCS_GRAYSCALE : JCS_RGB, k.progressive);
    ExpectSameAsReference(jpeg);
}

// 33 x 17 is one more than a multiple of 16 in both directions, so the last column and row of
// coding blocks are only partly filled. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Jpeg, DecodesAsLibjpeg,
                         ::testing::Values(Kind{"colour_odd_size", 33, 17, false, false},
                                           Kind{"progressive", 40, 24, false, true},
                                           Kind{"grey", 19, 11, true, false}, Kind{"one_pixel", 1, 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened gives an empty vector and no error here, so the caller has to check
// for that.
Bytes ReadResource(const std::string& name) {
    std::ifstream in(std::string(VZ_RESOURCES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Jpeg, CommittedBannerIsTheAboutBoxSize) {
    const Bytes banner = ReadResource("banner.jpg");
    ASSERT_FALSE(banner.empty());
    const Image image = DecodeJpeg(banner);
    EXPECT_EQ(image.width, 298);
    EXPECT_EQ(image.height, 75);
    ExpectSameAsReference(banner);
}

// `make` is a function so that the bytes are built when the test runs, not while the cases are
// being registered. `says` need only occur somewhere in the error text.
struct Broken {
    const char* name;
    std::function<Bytes()> make;
    JpegLimits limits;
    const char* says;
};

Bytes Colour() { return Encode(Pattern(33, 17, 3), 33, 17, 3, JCS_RGB, false); }

void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class Refuses : public ::testing::TestWithParam<Broken> {};

// Only `JpegError` is caught. An exception of another type leaves the body, and GoogleTest reports
// it as a failure.
TEST_P(Refuses, WithItsReason) {
    const Broken& b = GetParam();
    const Bytes data = b.make();
    try {
        DecodeJpeg(data, b.limits);
        FAIL() << "decoded";
    } catch (const JpegError& e) {
        EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
}

// `Colour` gives 33 x 17 = 561 pixels. The width limit of 32 is one too small while the other two
// limits leave ample room, and the pixel limit of 560 is one too small while both sides fit. Each
// case can therefore trip just one limit.
INSTANTIATE_TEST_SUITE_P(
    Jpeg, Refuses,
    ::testing::Values(
        Broken{"empty", [] { return Bytes(); }, {}, "Invalid JPEG image: no data"},
        Broken{"not_a_jpeg", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}; }, {},
               "Invalid JPEG image: Not a JPEG file"},
        Broken{"cut_in_the_header", [] { Bytes d = Colour(); d.resize(40); return d; }, {},
               "Invalid JPEG image: Premature end of JPEG file"},
        Broken{"cut_in_the_image_data", [] { Bytes d = Colour(); d.resize(d.size() * 3 / 4); return d; }, {},
               "Invalid JPEG image: Premature end of JPEG file"},
        Broken{"cmyk", [] { return Encode(Pattern(8, 8, 4), 8, 8, 4, JCS_CMYK, false); }, {},
               "Unsupported JPEG image: 4 colour components"},
        Broken{"wider_than_the_limit", Colour, {32, 16384, 1u << 20}, "JPEG image too large: 33 x 17"},
        Broken{"more_pixels_than_the_limit", Colour, {16384, 16384, 33 * 17 - 1}, "JPEG image too large: 33 x 17"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vz::core
