// jpeg_reference: decodes a JPEG file with the machine's own libjpeg and writes it as a binary PPM.
//
//   jpeg_reference banner.jpg banner.ppm
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/native/jpeg_reference.hpp"

// Exit codes: 2 for a wrong argument count, 1 for a failed read, decode or write, 0 once the image
// is written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jpeg_reference <in.jpg> <out.ppm>\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that could not be opened has the fail bit without end-of-file, so it stops here
        // instead of reaching the decoder as empty data.
        if (!in && !in.eof()) throw std::runtime_error("cannot read the image");
        const vz::test::RgbImage image = vz::test::ReferenceDecode(data);
        std::ofstream out(argv[2], std::ios::binary);
        // 255 is the largest sample value, one byte per sample; a 2 by 1 image is followed by 6
        // bytes.
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
        // Stream errors stick, so this one test also catches a failed open or header.
        if (!out) throw std::runtime_error("cannot write the decoded image");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jpeg_reference: %s\n", e.what());
        return 1;
    }
    return 0;
}
