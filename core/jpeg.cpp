#include "core/jpeg.hpp"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <string>

#include <jpeglib.h>

namespace vz::core {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. It is C code built
// without unwind tables, so no C++ exception may pass through it: error_exit jumps back to the
// phase that called into libjpeg, which turns the message into a JpegError outside libjpeg.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) end the decode too: each one means lost or damaged image data.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {} // nothing goes to stderr from inside the plug-in

// Owns the decompressor for the whole decode, so it is destroyed however the decode ends.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};

    Decoder() {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
        err.pub.emit_message = EmitMessage;
        err.pub.output_message = OutputMessage;
        err.message[0] = '\0';
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// The phases that call into libjpeg. Each sets its own jump target first and creates nothing with
// a destructor afterwards, so jumping back out of libjpeg skips no C++ clean-up. They answer false
// when libjpeg gave up; its reason is then in err.message.

bool ReadHeader(Decoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool ReadPixels(Decoder& d, std::uint8_t* pixels, std::size_t stride) {
    if (setjmp(d.err.jump)) return false;
    d.cinfo.out_color_space = JCS_EXT_BGRA; // alpha comes out as 255
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(d.cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

[[noreturn]] void Fail(const Decoder& d) {
    throw JpegError(std::string("Invalid JPEG image: ") + d.err.message);
}

} // namespace

Image DecodeJpeg(std::span<const std::uint8_t> data, const JpegLimits& limits) {
    if (data.empty()) throw JpegError("Invalid JPEG image: no data");
    Decoder d;
    if (!ReadHeader(d, data.data(), data.size())) Fail(d);

    switch (d.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: break;
    default:
        throw JpegError("Unsupported JPEG image: " + std::to_string(d.cinfo.num_components) +
                        " colour components (only grey and colour images are supported)");
    }
    const std::uint32_t width = d.cinfo.image_width;
    const std::uint32_t height = d.cinfo.image_height;
    if (width > limits.maxWidth || height > limits.maxHeight ||
        std::uint64_t{width} * height > limits.maxPixels)
        throw JpegError("JPEG image too large: " + std::to_string(width) + " x " + std::to_string(height));

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(std::size_t{width} * height * 4);
    if (!ReadPixels(d, image.pixels.data(), std::size_t{width} * 4)) Fail(d);
    return image;
}

} // namespace vz::core
