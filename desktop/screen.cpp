#include "desktop/screen.hpp"

#include <cstring>
#include <fstream>

#include "core/error.hpp"
#include "core/png_write.hpp"
#include "forms/handles.hpp"

namespace vz::desktop {

ScreenPixels ReadScreen(int left, int top, int width, int height) {
    if (width <= 0 || height <= 0) throw core::Error("an empty screen area");
    ScreenPixels out{width, height, {}};
    const forms::ClientDC screen;
    const forms::MemoryDC memory(screen.get());
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height; // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const forms::Bitmap dib(CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    bool read = false;
    if (memory && dib) {
        const forms::SelectScope select(memory.get(), dib.get());
        read = BitBlt(memory.get(), 0, 0, width, height, screen.get(), left, top, SRCCOPY) != 0;
        GdiFlush();
    }
    if (read) {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        out.bgr.resize(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&out.bgr[row * static_cast<std::size_t>(y)], static_cast<const std::uint8_t*>(bits) + stride * y, row);
    }
    if (!read) throw core::Error("cannot read the screen (error " + std::to_string(GetLastError()) + ")");
    return out;
}

ScreenPixels ReadScreen() { return ReadScreen(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)); }

std::vector<std::uint8_t> EncodePng(const ScreenPixels& pixels) {
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 3;
    // The encoder gets a bare pointer and dimensions, so a short buffer must be refused here.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.bgr.size() != row * static_cast<std::size_t>(pixels.height))
        throw core::Error("the picture's size does not match its pixels");
    // The view only reads through its pointer.
    const core::PixelView24 view{const_cast<std::uint8_t*>(pixels.bgr.data()), pixels.width, pixels.height,
                                 static_cast<std::ptrdiff_t>(row)};
    return core::EncodePng(view);
}

void WritePng(const std::string& path, const ScreenPixels& pixels) {
    const std::vector<std::uint8_t> bytes = EncodePng(pixels);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the last bytes, so one check covers a failed open, write or
    // flush.
    out.close();
    if (!out) throw core::Error("cannot write " + path);
}

} // namespace vz::desktop
