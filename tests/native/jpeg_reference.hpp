#pragma once
// Plain libjpeg, used the way any program would: the reference the core's JPEG decoding is
// compared with, natively here and, through a decoded file, under Wine.
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vz::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // red, green, blue, top row first
};

namespace detail {
struct JpegJump {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
[[noreturn]] inline void JumpOut(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegJump*>(cinfo->err)->jump, 1); }
} // namespace detail

// libjpeg's default decode to RGB.
inline RgbImage ReferenceDecode(const std::vector<std::uint8_t>& data) {
    jpeg_decompress_struct cinfo{};
    detail::JpegJump err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = detail::JumpOut;
    RgbImage image;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("libjpeg refused the reference image");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image.width = static_cast<int>(cinfo.output_width);
    image.height = static_cast<int>(cinfo.output_height);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image.rgb[static_cast<std::size_t>(cinfo.output_scanline) * image.width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

} // namespace vz::test
