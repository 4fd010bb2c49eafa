/*
 * Copies a part of the screen into memory and turns it into a PNG file. ReadScreen delivers rows
 * from the top down, three bytes a pixel in blue, green, red order and without padding; EncodePng
 * depends on that layout and rejects a buffer of another size. It reorders the colours, compresses
 * the rows with zlib and wraps them in chunks, and WritePng stores the result. Failures are thrown
 * as core::Error.
 */
#include "host/screen.hpp"

#include <zlib.h>

#include <cstring>
#include <fstream>

#include "core/error.hpp"
#include "forms/handles.hpp"

namespace vz::host {

ScreenPixels ReadScreen(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) throw core::Error("an empty screen area");
    ScreenPixels out{width, height, {}};
    const forms::ScopedScreenDC screen(GetDC(nullptr));
    const forms::ScopedMemoryDC memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    // The bitmap owns the memory behind bits, so the pixels must be copied out before dib goes out
    // of scope.
    const forms::ScopedGdiObject dib(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool read = false;
    if (memory && dib) {
        // The scope ends before the bitmap and the context are released, since a bitmap still
        // selected into a context cannot be deleted.
        const forms::SelectScope select(memory.get(), dib.get());
        read = BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY) != 0;
        // GDI may hold drawing back in a batch; without the flush the memory could be read before
        // the copy has landed in it.
        GdiFlush();
    }
    if (read) {
        // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes but lie 16
        // apart. The copy below steps by 16 and keeps 15.
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        out.bgr.resize(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&out.bgr[row * static_cast<std::size_t>(y)], static_cast<const std::uint8_t*>(bits) + stride * y, row);
    }
    if (!read) throw core::Error("cannot read the screen (error " + std::to_string(GetLastError()) + ")");
    return out;
}

// These metrics describe the primary monitor, so other monitors are left out.
ScreenPixels ReadScreen() { return ReadScreen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

namespace {

// Highest byte first, as PNG wants its numbers: 258 becomes 0, 0, 1, 2.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    PutBe32(out, static_cast<std::uint32_t>(data.size()));
    // Marks the place after the length, because the checksum covers the type and the data but not
    // the length. The empty IEND chunk thus has length 0 and a checksum over its four letters.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBe32(out, static_cast<std::uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const ScreenPixels& pixels) {
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 3;
    // Guards the row pointers below: a 2 by 2 picture must bring exactly 12 bytes.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.bgr.size() != row * static_cast<std::size_t>(pixels.height))
        throw core::Error("the picture's size does not match its pixels");
    std::vector<std::uint8_t> raw;
    // One byte more per row, for the filter byte in front of it.
    raw.reserve((row + 1) * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        raw.push_back(0); // filter: none
        const std::uint8_t* p = &pixels.bgr[row * static_cast<std::size_t>(y)];
        // Swaps blue, green, red into the red, green, blue that PNG stores.
        for (int x = 0; x < pixels.width; ++x, p += 3) raw.insert(raw.end(), {p[2], p[1], p[0]});
    }
    // The worst-case size goes in; compress2 replaces it with the length really used, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw core::Error("cannot compress the picture");
    packed.resize(packedSize);

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBe32(header, static_cast<std::uint32_t>(pixels.width));
    PutBe32(header, static_cast<std::uint32_t>(pixels.height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, adaptive filtering, no interlace
    // IHDR must come first and IEND last.
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    return file;
}

void WritePng(const std::string& path, const ScreenPixels& pixels) {
    // Encoding happens before the file is opened, so pixels that are refused do not cost an
    // existing file its contents.
    const std::vector<std::uint8_t> bytes = EncodePng(pixels);
    // Without binary mode, Windows would write each newline byte as two and spoil the picture.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the test comes after it to catch a failure
    // there as well.
    out.close();
    if (!out) throw core::Error("cannot write " + path);
}

} // namespace vz::host
