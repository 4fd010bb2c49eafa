/*
 * Creates a bitmap whose pixels the program can address directly and keeps it selected in a memory
 * DC of its own, so GDI and pixel code share one block of memory. Resize does the building, in
 * local handles that pass to the members once every step has succeeded. Release takes it all down
 * again and serves the destructor, move assignment, Clear and Resize alike, so an object is either
 * complete or empty.
 */
#include "forms/dib.hpp"

#include "core/error.hpp"

#include <utility>

namespace vz::forms {

template <int Bits>
DibSection<Bits>::DibSection(int width, int height) {
    Resize(width, height);
}

// The plain members are zeroed in the source as well, so it ends up empty and its own Release
// finds nothing to deselect.
template <int Bits>
DibSection<Bits>::DibSection(DibSection&& o) noexcept
    : dc_(std::move(o.dc_)), bitmap_(std::move(o.bitmap_)), oldBitmap_(std::exchange(o.oldBitmap_, nullptr)),
      bits_(std::exchange(o.bits_, nullptr)), width_(std::exchange(o.width_, 0)),
      height_(std::exchange(o.height_, 0)), stride_(std::exchange(o.stride_, 0)) {}

template <int Bits>
DibSection<Bits>& DibSection<Bits>::operator=(DibSection&& o) noexcept {
    // Moving an object onto itself would otherwise release the very bitmap it is meant to keep.
    if (this != &o) {
        Release();
        dc_ = std::move(o.dc_);
        bitmap_ = std::move(o.bitmap_);
        oldBitmap_ = std::exchange(o.oldBitmap_, nullptr);
        bits_ = std::exchange(o.bits_, nullptr);
        width_ = std::exchange(o.width_, 0);
        height_ = std::exchange(o.height_, 0);
        stride_ = std::exchange(o.stride_, 0);
    }
    return *this;
}

template <int Bits>
DibSection<Bits>::~DibSection() {
    Release();
}

template <int Bits>
std::ptrdiff_t DibSection<Bits>::StrideFor(int width) noexcept {
    // Rounds the row's bits up to whole 32-bit units. A 24-bit row of 5 pixels has 120 bits: (120
    // + 31) / 32 = 4 units, so 16 bytes, of which 15 hold pixels.
    return ((static_cast<std::ptrdiff_t>(width) * Bits + 31) / 32) * 4;
}

template <int Bits>
void DibSection<Bits>::Resize(int width, int height) {
    if (!empty() && width == width_ && height == height_) return;
    // The old bitmap goes before the checks, so a refused size leaves the object empty, and the
    // old and new pixels are never held together.
    Release();
    if (width <= 0 || height <= 0)
        throw core::Error("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
    // Keep one bitmap well inside the 32-bit address space; a lens is at most 800 x 800.
    if (static_cast<long long>(StrideFor(width)) * height > (1LL << 28))
        throw core::Error("Bitmap too large: " + std::to_string(width) + " x " + std::to_string(height));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = Bits;
    info.bmiHeader.biCompression = BI_RGB;

    MemoryDC dc(nullptr);
    if (!dc.get()) throw core::Error("Cannot create a memory device context");
    void* bits = nullptr;
    Bitmap bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits)
        throw core::Error("Cannot create a " + std::to_string(width) + " x " + std::to_string(height) +
                          " bitmap (error " + std::to_string(GetLastError()) + ")");
    // A DC without the bitmap would draw nowhere until the next change of size: fail now, and the
    // next call makes it afresh.
    const HGDIOBJ old = SelectObject(dc.get(), bitmap.get());
    if (!old || old == HGDI_ERROR)
        throw core::Error("Cannot select a " + std::to_string(width) + " x " + std::to_string(height) + " bitmap");
    oldBitmap_ = old;
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    bits_ = static_cast<std::uint8_t*>(bits);
    width_ = width;
    height_ = height;
    stride_ = StrideFor(width);
}

template <int Bits>
void DibSection<Bits>::Clear() noexcept {
    Release();
}

template <int Bits>
typename DibSection<Bits>::View DibSection<Bits>::view() const noexcept {
    // The view borrows the pixels: it must not be used after Clear, a Resize to another size or
    // the end of the bitmap's owner.
    return View{bits_, width_, height_, stride_};
}

template <int Bits>
void DibSection<Bits>::Release() noexcept {
    // The bitmap leaves its DC before either is deleted: a selected bitmap cannot be deleted.
    if (dc_.get() && oldBitmap_) SelectObject(dc_.get(), oldBitmap_);
    oldBitmap_ = nullptr;
    bitmap_.reset();
    dc_ = MemoryDC();
    bits_ = nullptr;
    width_ = height_ = 0;
    stride_ = 0;
}

// The header declares these two extern, so the member bodies above are compiled here for both
// depths.
template class DibSection<24>;
template class DibSection<32>;

} // namespace vz::forms
