// The lens's capture two ways: StretchBlt of the source area into a content-sized 24-bit bitmap, and
// BitBlt of only the source area into a small 32-bit bitmap that the core enlarges. Both must give
// the same pixels, from memory and from the real screen, for every zoom and the lens sizes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/compose.hpp"
#include "core/geometry.hpp"
#include "core/png.hpp"
#include "desktop/screen.hpp"
#include "desktop/wait.hpp"
#include "tests/wine/support/plugin.hpp"

namespace {

using vz::core::PixelView24;
using vz::core::PixelView32;
using vz::core::Rect;
using vz::core::Size;

// A DIB section selected into its own memory DC; the DC, the bitmap and the selection are undone
// in reverse order. A bitmap lives in one DC at a time, so one that a window is to show is left
// unselected (inDc false).
class Dib {
public:
    Dib(int width, int height, int bitsPerPixel, bool bottomUp, bool inDc = true)
        : width_(width), height_(height), pitch_((width * bitsPerPixel / 8 + 3) / 4 * 4) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = bottomUp ? height : -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        if (bitmap_ == nullptr || dc_ == nullptr)
            throw std::runtime_error("no DIB section of " + std::to_string(width) + "x" + std::to_string(height));
        if (inDc)
            previous_ = SelectObject(dc_, bitmap_);
        // Row 0 is the top row: in a bottom-up DIB it is stored last.
        top_ = static_cast<std::uint8_t*>(bits) + (bottomUp ? static_cast<std::ptrdiff_t>(height - 1) * pitch_ : 0);
        stride_ = bottomUp ? -pitch_ : pitch_;
    }
    ~Dib() {
        if (previous_ != nullptr)
            SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    PixelView32 view32() const { return {top_, width_, height_, stride_}; }
    PixelView24 view24() const { return {top_, width_, height_, stride_}; }
    std::uint8_t* row(int y) const { return top_ + static_cast<std::ptrdiff_t>(y) * stride_; }

private:
    int width_, height_;
    std::ptrdiff_t pitch_;
    std::ptrdiff_t stride_ = 0;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint8_t* top_ = nullptr;
};

class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() { ReleaseDC(nullptr, dc_); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class Window {
public:
    explicit Window(HWND hwnd) : hwnd_(hwnd) {}
    ~Window() {
        if (hwnd_ != nullptr)
            DestroyWindow(hwnd_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

// Blue and green name the pixel's column and row, red is noise: a picture a person can read, in
// which any shift by a pixel shows.
void FillPattern(const Dib& dib, int width, int height, int bytesPerPixel, unsigned seed) {
    std::mt19937 gen(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = dib.row(y) + x * bytesPerPixel;
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 3);
            p[2] = static_cast<std::uint8_t>(gen());
            if (bytesPerPixel == 4)
                p[3] = static_cast<std::uint8_t>(gen());
        }
}

// The colour bytes of two views that should be equal: the count of pixels that differ.
long Differences(const PixelView24& a, const PixelView24& b) {
    long wrong = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            wrong += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
    return wrong;
}

long Differences(const PixelView32& a, const PixelView32& b) {
    long wrong = 0;
    for (int y = 0; y < a.height; ++y)
        wrong += std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width) * 4) != 0;
    return wrong;
}

struct LensCase {
    int width, height;
};
// The smallest, the default and the largest lens, and two that are not square.
constexpr LensCase kLenses[] = {{150, 150}, {250, 250}, {800, 800}, {800, 150}, {311, 777}};

// The lens frame artwork as the lens holds it: decoded, transparent pixels cleared.
const vz::core::Image& FrameImage() {
    static const vz::core::Image image = [] {
        const std::string path = std::string(VZ_RESOURCES_DIR) + "/magn.png";
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + path);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        vz::core::Image decoded = vz::core::DecodePng(file);
        vz::core::ZeroTransparentPixels(decoded.view());
        return decoded;
    }();
    return image;
}

// What one source area gave: the two lens pictures, and a description of every difference
// (empty when there is none).
struct Captured {
    std::string failure;
    std::unique_ptr<Dib> lensFromStretch, lensFromSmall;
};

// Both captures of one source area from one DC, and the lens composed from each. With a pattern,
// the small source must also show the pattern's pixels at `source` (pattern coordinates start at
// patternOrigin), so two black captures never pass for two equal ones.
Captured CompareCaptures(HDC from, Rect source, const LensCase& lens, const Dib* pattern = nullptr,
                         POINT patternOrigin = {0, 0}) {
    const Rect content = vz::core::GetContentRect(Size{lens.width, lens.height});
    const int w = content.width(), h = content.height();
    const int sw = source.width(), sh = source.height();

    // The capture as the lens window makes it: a bottom-up 24-bit DIB, default stretch mode.
    Dib stretched(w, h, 24, true);
    if (GetStretchBltMode(stretched.dc()) != BLACKONWHITE)
        return {"the capture's stretch mode is not the default", nullptr, nullptr};
    StretchBlt(stretched.dc(), 0, 0, w, h, from, source.left, source.top, sw, sh, SRCCOPY);

    Dib small(sw, sh, 32, false);
    BitBlt(small.dc(), 0, 0, sw, sh, from, source.left, source.top, SRCCOPY);
    Dib enlarged(w, h, 24, true);
    vz::core::EnlargeCapture(enlarged.view24(), small.view32());
    GdiFlush();

    Captured out;
    if (const long wrong = Differences(stretched.view24(), enlarged.view24()); wrong != 0)
        out.failure += std::to_string(wrong) + " capture pixels differ; ";
    if (pattern != nullptr) {
        const PixelView32 got = small.view32();
        const PixelView24 want = pattern->view24();
        long wrong = 0;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                wrong += std::memcmp(got.at(x, y),
                                     want.at(source.left - patternOrigin.x + x, source.top - patternOrigin.y + y), 3) != 0;
        if (wrong != 0)
            out.failure += std::to_string(wrong) + " source pixels are not the pattern's; ";
    }

    out.lensFromStretch = std::make_unique<Dib>(lens.width, lens.height, 32, true);
    out.lensFromSmall = std::make_unique<Dib>(lens.width, lens.height, 32, true);
    Dib layer(lens.width, lens.height, 32, true);
    vz::core::Image frame = FrameImage();
    const PixelView24 capture = stretched.view24();
    vz::core::ComposeLens(frame.view(), out.lensFromStretch->view32(), layer.view32(), &capture, content);
    vz::core::ComposeLensEnlarged(frame.view(), out.lensFromSmall->view32(), layer.view32(), small.view32(), content);
    if (const long wrong = Differences(out.lensFromStretch->view32(), out.lensFromSmall->view32()); wrong != 0)
        out.failure += std::to_string(wrong) + " lens rows differ";
    return out;
}

std::string Describe(const LensCase& lens, int zoom, Rect source) {
    return "lens " + std::to_string(lens.width) + "x" + std::to_string(lens.height) + " zoom " + std::to_string(zoom) +
           " source (" + std::to_string(source.left) + ", " + std::to_string(source.top) + ") " +
           std::to_string(source.width()) + "x" + std::to_string(source.height());
}

// Premultiplied lens pixels over a grey page, as the window manager shows them.
void PaintOverGrey(std::vector<std::uint8_t>& bgr, int pageWidth, int atX, int atY, const PixelView32& lens) {
    for (int y = 0; y < lens.height; ++y)
        for (int x = 0; x < lens.width; ++x) {
            const std::uint8_t* p = lens.at(x, y);
            std::uint8_t* o = &bgr[(static_cast<std::size_t>(atY + y) * pageWidth + atX + x) * 3];
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(p[k] + (o[k] * (255 - p[3]) + 127) / 255);
        }
}

// --- the enlargement mapping --------------------------------------------------------------------

// StretchBlt at the default stretch mode, enlarging srcLen = dstLen div S to dstLen, takes the
// source pixel that StretchSourceIndex names: every destination length the lens has, every zoom,
// along each axis.
TEST(CaptureScaling, StretchBltTakesTheSourcePixelTheCoreNames) {
    // Pixel (x, y) names itself: blue and green the low bytes, red the high bits.
    Dib source(400, 400, 32, false);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = source.row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 4));
            p[3] = 0;
        }
    constexpr int kFrom = 7; // a source origin away from the bitmap's edge
    long checked = 0, wrong = 0;
    std::string first;
    for (int dstLen = 100; dstLen <= 750; ++dstLen) {
        Dib row(dstLen, 1, 24, true), column(1, dstLen, 24, true);
        for (int zoom = 2; zoom <= 16; ++zoom) {
            const int srcLen = dstLen / zoom;
            StretchBlt(row.dc(), 0, 0, dstLen, 1, source.dc(), kFrom, 3, srcLen, 1, SRCCOPY);
            StretchBlt(column.dc(), 0, 0, 1, dstLen, source.dc(), 3, kFrom, 1, srcLen, SRCCOPY);
            GdiFlush();
            for (int d = 0; d < dstLen; ++d) {
                const std::uint8_t* h = row.row(0) + 3 * d;
                const std::uint8_t* v = column.row(d);
                const int gotX = (h[0] | ((h[2] & 15) << 8)) - kFrom;
                const int gotY = (v[1] | ((v[2] >> 4) << 8)) - kFrom;
                const int want = vz::core::StretchSourceIndex(d, srcLen, dstLen);
                checked += 2;
                for (int got : {gotX, gotY})
                    if (got != want && wrong++ < 5)
                        first += " [" + std::to_string(d) + " of " + std::to_string(dstLen) + " zoom " +
                                 std::to_string(zoom) + ": " + std::to_string(got) + " not " + std::to_string(want) + "]";
            }
        }
    }
    EXPECT_EQ(checked, 2L * 15 * (750 + 100) * 651 / 2);
    EXPECT_EQ(wrong, 0) << first;
}

// --- both captures -----------------------------------------------------------------------------

TEST(CaptureScaling, FromMemoryBothWaysGiveTheSamePixels) {
    Dib pattern(800, 800, 24, true);
    FillPattern(pattern, 800, 800, 3, 800);
    for (const LensCase& lens : kLenses)
        for (int zoom = 2; zoom <= 16; ++zoom) {
            const Rect source = vz::core::CaptureSourceRect(Size{lens.width, lens.height}, zoom,
                                                            {zoom * 3, 5 + zoom});
            const Captured c = CompareCaptures(pattern.dc(), source, lens, &pattern);
            EXPECT_EQ(c.failure, "") << Describe(lens, zoom, source);
        }
}

// A window of known pixels on the real screen; every lens size and zoom captures the middle of it.
TEST(CaptureScaling, FromTheScreenBothWaysGiveTheSamePixels) {
    constexpr int kLeft = 150, kTop = 40, kSize = 900;
    Dib pattern(kSize, kSize, 24, true, false);
    FillPattern(pattern, kSize, kSize, 3, 900);
    // A static control shows the bitmap as it is: no window procedure of our own is needed.
    Window window(CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", nullptr, WS_POPUP | SS_BITMAP, kLeft, kTop,
                                  kSize, kSize, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    ASSERT_NE(window.get(), nullptr);
    SendMessageA(window.get(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pattern.bitmap()));
    SetWindowPos(window.get(), HWND_TOPMOST, kLeft, kTop, kSize, kSize, SWP_SHOWWINDOW);
    ScreenDc screen;
    const POINT origin{kLeft, kTop};

    // The other tests of the run share this display, and their windows may come over the pattern,
    // even between the two captures of one area (seen: nbhost's page, not topmost, showing over
    // this topmost window on the screen while a script ran). So a case is taken again, with the
    // pattern hidden, shown and repainted, until it passes or has failed for five seconds; a real
    // difference between the two captures fails every time.
    auto capture = [&](Rect source, const LensCase& lens, const Dib* expected) {
        Captured c;
        vz::desktop::PollUntil([&] {
            c = CompareCaptures(screen.get(), source, lens, expected, origin);
            return c.failure.empty();
        }, 5000, [&](DWORD) {
            for (UINT show : {SWP_HIDEWINDOW, SWP_SHOWWINDOW})
                SetWindowPos(window.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | show);
            vz::desktop::PumpPending();
            UpdateWindow(window.get());
            Sleep(20);
        });
        return c;
    };
    const Rect middle{kLeft + 300, kTop + 300, kLeft + 340, kTop + 340};
    ASSERT_EQ(capture(middle, {150, 150}, &pattern).failure, "") << "the pattern window does not show on the screen";

    std::unique_ptr<Captured> pictured;
    for (const LensCase& lens : kLenses)
        for (int zoom = 2; zoom <= 16; ++zoom) {
            // The lens centred on the pattern, a few pixels off so the rounding of the source
            // origin varies.
            const vz::core::Point at{kLeft + kSize / 2 - lens.width / 2 + zoom % 5, kTop + kSize / 2 - lens.height / 2 - zoom % 3};
            const Rect source = vz::core::CaptureSourceRect(Size{lens.width, lens.height}, zoom, at);
            Captured c = capture(source, lens, &pattern);
            EXPECT_EQ(c.failure, "") << Describe(lens, zoom, source);
            if (lens.width == 250 && zoom == 4)
                pictured = std::make_unique<Captured>(std::move(c));
        }

    // Partly off the screen (the source keeps its negative or far coordinates): still one picture.
    for (const vz::core::Point at : {vz::core::Point{-200, -150}, vz::core::Point{1150, 900}})
        for (int zoom : {2, 16}) {
            const Rect source = vz::core::CaptureSourceRect(Size{250, 250}, zoom, at);
            EXPECT_EQ(capture(source, {250, 250}, nullptr).failure, "") << Describe({250, 250}, zoom, source);
        }

    // For a person: the 250 lens at zoom 4 over the pattern, StretchBlt's on the left, the core's
    // enlargement on the right, over grey.
    ASSERT_NE(pictured, nullptr);
    constexpr int kPageWidth = 540, kPageHeight = 270;
    std::vector<std::uint8_t> page(static_cast<std::size_t>(kPageWidth) * kPageHeight * 3, 128);
    PaintOverGrey(page, kPageWidth, 10, 10, pictured->lensFromStretch->view32());
    PaintOverGrey(page, kPageWidth, 280, 10, pictured->lensFromSmall->view32());
    vz::desktop::WritePng(std::string(VZ_ARTEFACTS_DIR) + "/capture_scaling.png",
                       vz::desktop::ScreenPixels{kPageWidth, kPageHeight, std::move(page)});
}

} // namespace

