/*
 * Stateless integer arithmetic; only GetSourceRect can refuse its input.
 */
#include "core/thumb_geometry.hpp"

#include "core/error.hpp"

namespace vz::core {

Point GetCentre(const Rect& bounds) {
    return {bounds.width() / 2 + bounds.left, bounds.height() / 2 + bounds.top};
}

Rect GetSourceRect(const Rect& bounds, std::int32_t scale, Point sourceOrigin) {
    if (scale < 1) throw Error("The thumbnail has no zoom factor yet.");
    const std::int32_t w = bounds.width(), h = bounds.height();
    // A width of 101 at scale 2 shows 101 / 2 = 50 pixels from offset (101 - 50) / 2 = 25, which
    // leaves 25 on one side and 26 on the other.
    const std::int32_t left = (w - w / scale) / 2 + bounds.left;
    const std::int32_t top = (h - h / scale) / 2 + bounds.top;
    return {left - sourceOrigin.x, top - sourceOrigin.y, left + w / scale - sourceOrigin.x,
            top + h / scale - sourceOrigin.y};
}

std::uint32_t ColorizationToColor(std::uint32_t argb) {
    return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

} // namespace vz::core
