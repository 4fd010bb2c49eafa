#pragma once
// Device-independent bitmaps (DIB sections), 24- or 32-bit, top row first, each with its own
// memory DC that keeps the bitmap selected, so GDI (BitBlt, StretchBlt, UpdateLayeredWindow) and
// the core's pixel code work on the same memory. The bitmap and the DC are counted GDI objects.
#include <windows.h>

#include "core/pixel_view.hpp"
#include "forms/handles.hpp"

#include <cstdint>
#include <type_traits>

namespace vz::forms {

template <int Bits>
class DibSection {
    static_assert(Bits == 24 || Bits == 32);

public:
    using View = std::conditional_t<Bits == 32, core::PixelView32, core::PixelView24>;
    static constexpr int kBitsPerPixel = Bits;

    DibSection() noexcept = default; // empty: no bitmap, no DC
    // Throws vz::core::Error when the size is not positive or the system refuses it.
    DibSection(int width, int height);
    DibSection(DibSection&&) noexcept;
    DibSection& operator=(DibSection&&) noexcept;
    ~DibSection();

    // Makes it width x height; keeps the bitmap (and its pixels) when the size is already that,
    // otherwise the pixels are new and zero. Throws as the constructor; on failure it is left empty.
    void Resize(int width, int height);
    void Clear() noexcept; // back to empty

    bool empty() const noexcept { return bits_ == nullptr; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // Bytes from one row to the next: width * Bits / 8 rounded up to a multiple of 4.
    std::ptrdiff_t stride() const noexcept { return stride_; }
    View view() const noexcept;
    HBITMAP bitmap() const noexcept { return bitmap_.get(); }
    // The memory DC with the bitmap selected; null while empty.
    HDC dc() const noexcept { return dc_.get(); }

    // The bytes a row of that width takes.
    static std::ptrdiff_t StrideFor(int width) noexcept;

private:
    void Release() noexcept;

    MemoryDC dc_;
    Bitmap bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
    std::uint8_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::ptrdiff_t stride_ = 0;
};

using Dib24 = DibSection<24>;
using Dib32 = DibSection<32>;

extern template class DibSection<24>;
extern template class DibSection<32>;

} // namespace vz::forms
