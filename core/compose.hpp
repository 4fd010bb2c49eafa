#pragma once
// Pixel work of the lens picture: the frame nine-slice, the blend of the frame's glass over the
// enlarged capture, and the alpha lift that keeps the thumbnail path's content area clickable.
//
// All functions work on plain views, so they run on vectors in tests and on DIB-section bits in the
// plug-in. Rows are addressed through the view's stride, which may be negative (bottom-up DIBs).
// A view that is written must not share memory with another view of the same call (the bytes from
// its first to its last row count as its memory). Sizes and memory are checked before a byte is
// written: a view or rectangle that does not fit raises vz::core::Error and leaves every view as it
// was.
#include <cstdint>

#include "core/error.hpp"
#include "core/geometry.hpp"
#include "core/pixel_view.hpp"

namespace vz::core {

struct NineSliceMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The lens frame is painted with 50 pixels of unscaled artwork on every side.
inline constexpr NineSliceMargins kLensFrameMargins{50, 50, 50, 50};

// Paints the whole source onto the whole destination as a nine-slice: the corners are copied
// unchanged, the edges are stretched along their length only, the centre both ways. All four bytes
// of a pixel are copied; nothing is blended or filtered.
//
// Stretching is nearest-neighbour: destination offset d (0 <= d < dstLen) of a stretched strip
// takes source offset srcStart + (d * srcLen) / dstLen (integer division), which works for
// enlarging and shrinking alike.
//
// Throws Error when a view is malformed (negative size, no memory, overlapping rows), the views
// share memory, a margin is negative, the margins do not fit in the source or the destination, or
// the destination has a centre strip to fill but the source has none to take it from. A
// destination whose centre strips are zero wide just gets its corners and edges.
void PaintNineSlice(const PixelView32& destination, const PixelView32& source,
                    const NineSliceMargins& margins);

// Whether two views hold the same pixels, all four bytes of each: false when their sizes differ.
// Only the pixels count, not the padding after a row. A still lens compares every capture with
// the last one it pushed, so this reads 16 bytes a step where it can (the C library's memcmp
// under Wine goes byte by byte).
bool SamePixels(const PixelView32& a, const PixelView32& b) noexcept;

// Every pixel of alpha 0 becomes 0, 0, 0, 0 (decoded artwork may store white or black there).
void ZeroTransparentPixels(const PixelView32& view);

// Capture path: the lens becomes the frame layer, and inside the content rectangle each colour
// sample becomes (Fc * Fa + Cc * (256 - Fa)) >> 8, with F the frame-layer pixel, Fa its alpha and C
// the captured pixel; alpha becomes 255 there. frameLayer has the lens's size; capture has the
// content rectangle's size and is addressed from the rectangle's top-left corner.
void ComposeCapture(const PixelView32& lens, const PixelView32& frameLayer,
                    const PixelView24& capture, const Rect& content);

// Thumbnail path, on a lens already holding the frame: inside the content rectangle alpha 0 becomes
// alpha 1 (colours stay). A layered window lets mouse input through pixels of alpha 0; at alpha 1
// the content area over the thumbnail still belongs to the lens.
void LiftTransparentContent(const PixelView32& lens, const Rect& content);

// One whole composition, the same pixels as PaintNineSlice(frameLayer, frameImage,
// kLensFrameMargins) followed by ComposeCapture (with a capture) or by a copy of the frame layer
// and LiftTransparentContent (capture == nullptr, the thumbnail path). frameLayer is scratch memory
// of the lens's size, and what it holds afterwards is unspecified: nine-slice, copy and blend or
// lift run as one pass that builds each distinct frame row once and makes the lens rows from it
// while it is in cache, instead of painting and re-reading the whole frame layer.
void ComposeLens(const PixelView32& frameImage, const PixelView32& lens,
                 const PixelView32& frameLayer, const PixelView24* capture, const Rect& content);

// --- capture enlarged from the small screen area ---------------------------------------------------
//
// The lens captures W div S by H div S screen pixels and shows them W by H. StretchBlt does that
// enlargement at the default stretch mode (BLACKONWHITE, which replicates pixels when enlarging).
// Measured under Wine 8 (Windows itself not measured) for every destination length 100..750 and
// every zoom 2..16, on both axes, with the source length srcLen = dstLen div S: destination offset
// d takes source offset
//
//     ((2 * d + 1) * srcLen - 1) div (2 * dstLen)
//
// the source pixel under the destination pixel's centre, where a centre that falls exactly on the
// border of two source pixels takes the left (upper) one. The factor is dstLen / srcLen, which is
// S only where S divides dstLen: 101 div 2 = 50 pixels spread over 101, so one of them is shown
// three times. Copying only the small area and enlarging it here gives the pixels StretchBlt gives.
constexpr int StretchSourceIndex(int d, int srcLen, int dstLen) {
    return static_cast<int>(((2 * static_cast<std::int64_t>(d) + 1) * srcLen - 1) / (2 * static_cast<std::int64_t>(dstLen)));
}

// Enlarges the whole source onto the whole capture with StretchSourceIndex on each axis; the
// source's alpha bytes are dropped. The source must not be larger than the capture on either axis,
// and must have pixels when the capture has.
void EnlargeCapture(const PixelView24& capture, const PixelView32& source);

// The capture path of ComposeLens from the small source: the same pixels as
// PaintNineSlice(frameLayer, frameImage, kLensFrameMargins), EnlargeCapture onto a capture of the
// content rectangle's size and ComposeCapture, but with the enlargement folded into the blend, so
// there is no content-sized capture to write and read back. source is the screen area as a 32-bit
// copy (BitBlt from the screen into a 32-bit DIB measured a little faster under Wine than into a
// 24-bit one, and its rows need no repacking here); its alpha bytes are ignored. It obeys
// EnlargeCapture's size rules against the content rectangle. frameLayer is scratch of the lens's
// size, as for ComposeLens.
void ComposeLensEnlarged(const PixelView32& frameImage, const PixelView32& lens,
                         const PixelView32& frameLayer, const PixelView32& source, const Rect& content);

} // namespace vz::core
