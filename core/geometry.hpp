#pragma once
// Arithmetic of the lens's shape and position, on plain numbers only, so the lens window just
// supplies its size, position and zoom and applies the results.
//
// Coordinates are 32-bit signed pixels; a rectangle's right and bottom are exclusive. Sums that
// could leave the 32-bit range (a window rectangle proposed at the far end of the coordinate
// space) are worked out in 64 bits and saturated, never wrapped.
#include <cstdint>
#include <optional>
#include <span>

namespace vz::core {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // Differences wrap like the window manager's own rectangle arithmetic instead of overflowing.
    std::int32_t width() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(right) - static_cast<std::uint32_t>(left));
    }
    std::int32_t height() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bottom) - static_cast<std::uint32_t>(top));
    }
    bool contains(std::int32_t x, std::int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Frame margins between the lens window's outer edge and its content rectangle.
inline constexpr std::int32_t kFrameLeft = 24;
inline constexpr std::int32_t kFrameTop = 21;
inline constexpr std::int32_t kFrameRight = 26;
inline constexpr std::int32_t kFrameBottom = 29;

// Lens size limits, for the width and the height each on its own, and the size of a new lens.
inline constexpr std::int32_t kMinLensSize = 150;
inline constexpr std::int32_t kMaxLensSize = 800;
inline constexpr std::int32_t kDefaultLensSize = 250;

// Zoom factors the lens shows.
inline constexpr std::int32_t kMinScale = 2;
inline constexpr std::int32_t kMaxScale = 16;

// Sizing-edge codes as WM_SIZING gives them in its wParam (WMSZ_LEFT .. WMSZ_BOTTOMRIGHT).
inline constexpr std::int32_t kSizeLeft = 1;
inline constexpr std::int32_t kSizeRight = 2;
inline constexpr std::int32_t kSizeTop = 3;
inline constexpr std::int32_t kSizeTopLeft = 4;
inline constexpr std::int32_t kSizeTopRight = 5;
inline constexpr std::int32_t kSizeBottom = 6;
inline constexpr std::int32_t kSizeBottomLeft = 7;
inline constexpr std::int32_t kSizeBottomRight = 8;

// Hit-test codes the lens answers WM_NCHITTEST with (HTTRANSPARENT, HTCLIENT, HTLEFT .. HTBOTTOMRIGHT).
inline constexpr std::int32_t kHitTransparent = -1;
inline constexpr std::int32_t kHitClient = 1;
inline constexpr std::int32_t kHitLeft = 10;
inline constexpr std::int32_t kHitRight = 11;
inline constexpr std::int32_t kHitTop = 12;
inline constexpr std::int32_t kHitTopLeft = 13;
inline constexpr std::int32_t kHitTopRight = 14;
inline constexpr std::int32_t kHitBottom = 15;
inline constexpr std::int32_t kHitBottomLeft = 16;
inline constexpr std::int32_t kHitBottomRight = 17;

// How the user may resize the lens.
enum class TacSizingMode : std::uint8_t {
    asmNone = 0,
    asmFreeAspectRatio = 1,
    asmFixedAspectRatio = 2,
};

// Nearest integer with ties to even, whatever rounding mode the host left the FPU in;
// saturated to the 32-bit range.
std::int32_t RoundTiesToEven(double value);

// `window` is always the size of the registered lens window, or std::nullopt when none is registered.

// The lens size, each side clamped to 150..800. With no lens window: the size a new lens gets.
Size GetLensSize(std::optional<Size> window);

// The content rectangle in the lens window's own coordinates: (24, 21, W - 26, H - 29) of the
// clamped size, or (0, 0, 0, 0) with no lens window.
Rect GetContentRect(std::optional<Size> window);

// The content rectangle on the screen for a lens whose top-left corner is at `position`;
// the thumbnail window is placed exactly there.
Rect ContentRectOnScreen(std::optional<Size> window, Point position);

// The screen area that the capture enlarges for a lens at `position` with zoom `scale`: one
// scale-th of the content, around its centre. Scales outside 2..16 are taken as the nearest limit.
Rect CaptureSourceRect(std::optional<Size> window, std::int32_t scale, Point position);

// The smallest left edge and the greatest right edge among the monitors, starting from the
// monitor nearest to the lens.
std::int32_t LeftmostMonitorEdge(const Rect& nearest, std::span<const Rect> monitors);
std::int32_t RightmostMonitorEdge(const Rect& nearest, std::span<const Rect> monitors);

// The desktop extents the clamp keeps the lens's content centre within.
struct DesktopExtents {
    std::int32_t leftmost = 0;   // LeftmostMonitorEdge
    std::int32_t rightmost = 0;  // RightmostMonitorEdge
    std::int32_t top = 0;        // SM_YVIRTUALSCREEN
    std::int32_t height = 0;     // SM_CYVIRTUALSCREEN
};

// Keeps a proposed top-left corner of the lens on the desktop. `window` is the current size,
// not a size proposed with the move.
Point ClampLensPosition(Point proposed, std::optional<Size> window, const DesktopExtents& desktop);

// Adjusts, in place, the window rectangle proposed by WM_SIZING so the content keeps the ratio
// of the current (unclamped) size `current` within the size limits. `edge` is the WMSZ_ code.
void ConstrainSizing(std::int32_t edge, Rect& rect, Size current);

// The point of a WM_NCHITTEST lParam: x in the low 16 bits, y in the high 16, each signed.
Point PointFromLParam(std::uint32_t lParam);

// The hit-test code for a screen point over a borderless lens at `windowPos`.
std::int32_t HitTest(Point screen, Point windowPos, std::optional<Size> window, TacSizingMode mode);
std::int32_t HitTest(std::uint32_t lParam, Point windowPos, std::optional<Size> window, TacSizingMode mode);

// Whether a screen point lies on the lens window of size `window` at `windowPos` where the hit test
// lets the mouse through (the frame's shadow), as opposed to its rim and glass or off the window.
bool OverShadow(Point screen, Point windowPos, Size window, TacSizingMode mode);

} // namespace vz::core
