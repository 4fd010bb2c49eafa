#pragma once
// Arithmetic of the thumbnail window on the desktop-composition path: the point it looks for a
// source window under, the part of that window it asks the window manager to show, and its
// background colour from the colorization colour. Plain numbers only, like the lens geometry.
#include <cstdint>

#include "core/geometry.hpp"

namespace vz::core {

// (Width div 2 + Left, Height div 2 + Top) of a window's screen bounds.
Point GetCentre(const Rect& bounds);

// The Width div Scale by Height div Scale area under the middle of `bounds` (the thumbnail
// window's screen bounds), in the coordinates of the source window's outer rectangle, whose
// top-left corner on the screen is `sourceOrigin`. Divisions truncate. Throws Error for a scale
// below 1: the window does no thumbnail work before the lens gives it its zoom.
Rect GetSourceRect(const Rect& bounds, std::int32_t scale, Point sourceOrigin);

// A colorization colour 0xAARRGGBB as a colour value 0x00BBGGRR: red and blue exchanged, alpha
// dropped.
std::uint32_t ColorizationToColor(std::uint32_t argb);

} // namespace vz::core
