#include "core/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vz::core {

namespace {

// Held in 64 bits because std::clamp in Saturate needs the value and both bounds to be of one
// type.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t Saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

std::int32_t ClampSide(std::int32_t v) { return std::min(kMaxLensSize, std::max(kMinLensSize, v)); }

// One pair of limits serves width and height alike, because the side margins (24 + 26) and the top
// and bottom margins (21 + 29) both add up to 50. A margin change that alters either sum would
// also invalidate the literal 50 in ConstrainSizing.
constexpr std::int32_t kMinContent = kMinLensSize - kFrameLeft - kFrameRight; // 100
constexpr std::int32_t kMaxContent = kMaxLensSize - kFrameLeft - kFrameRight; // 750
constexpr std::int32_t kHitGrow = 4;
constexpr std::int32_t kBand = 8;

} // namespace

std::int32_t RoundTiesToEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The range tests must precede the cast at the end, since converting a double that does not
    // fit the 32-bit range is undefined behaviour.
    if (value <= static_cast<double>(kInt32Min)) {
        return static_cast<std::int32_t>(kInt32Min);
    }
    if (value >= static_cast<double>(kInt32Max)) {
        return static_cast<std::int32_t>(kInt32Max);
    }
    // floor and the fraction are exact, so this does not depend on the current rounding mode.
    double whole = std::floor(value);
    const double fraction = value - whole;
    // A tie moves up only from an odd whole part: 2.5 stays 2, 3.5 becomes 4, and -2.5, whose
    // floor is -3, becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    return static_cast<std::int32_t>(whole);
}

Size GetLensSize(std::optional<Size> window) {
    if (!window) {
        // No caller relies on this; a new lens's size is the least surprising answer.
        return {kDefaultLensSize, kDefaultLensSize};
    }
    // Each side is clamped alone, so 1000 x 100 becomes 800 x 150 and the proportions can change.
    return {ClampSide(window->width), ClampSide(window->height)};
}

Rect GetContentRect(std::optional<Size> window) {
    if (!window) {
        return {0, 0, 0, 0};
    }
    const Size s = GetLensSize(window);
    // A 250 x 250 lens gives (24, 21, 224, 221), which is 200 x 200 of content.
    return {kFrameLeft, kFrameTop, s.width - kFrameRight, s.height - kFrameBottom};
}

Rect ContentRectOnScreen(std::optional<Size> window, Point position) {
    const Rect c = GetContentRect(window);
    const std::int64_t left = std::int64_t{position.x} + kFrameLeft;
    const std::int64_t top = std::int64_t{position.y} + kFrameTop;
    // Right and bottom build on the unsaturated 64-bit corner, so each edge saturates on its own.
    return {Saturate(left), Saturate(top), Saturate(left + c.width()), Saturate(top + c.height())};
}

Rect CaptureSourceRect(std::optional<Size> window, std::int32_t scale, Point position) {
    const Rect c = GetContentRect(window);
    const std::int32_t wc = c.width();
    const std::int32_t hc = c.height();
    // The lens only refreshes with a zoom of 2..16; anything else must not divide by zero.
    const std::int32_t s = std::clamp(scale, kMinScale, kMaxScale);
    const double x = static_cast<double>(std::int64_t{position.x} + kFrameLeft);
    const double y = static_cast<double>(std::int64_t{position.y} + kFrameTop);
    // Half of the content that is not captured is left out on each side. For content 200 wide at
    // zoom 3 with the lens at x = 0, (200 - 66.67) / 2 + 24 = 90.67 rounds to 91.
    const std::int32_t left = RoundTiesToEven((wc - static_cast<double>(wc) / s) / 2 + x);
    const std::int32_t top = RoundTiesToEven((hc - static_cast<double>(hc) / s) / 2 + y);
    // The extent is a whole-number quotient added to the rounded corner (91 + 66 = 157 in the
    // example), so short of saturation its size depends on content and zoom alone and does not
    // change by a pixel as the lens moves.
    return {left, top, Saturate(std::int64_t{left} + wc / s), Saturate(std::int64_t{top} + hc / s)};
}

std::int32_t LeftmostMonitorEdge(const Rect& nearest, std::span<const Rect> monitors) {
    // Starting from the nearest monitor gives a usable edge even when the list is empty.
    std::int32_t edge = nearest.left;
    for (const Rect& m : monitors) {
        edge = std::min(edge, m.left);
    }
    return edge;
}

std::int32_t RightmostMonitorEdge(const Rect& nearest, std::span<const Rect> monitors) {
    std::int32_t edge = nearest.right;
    for (const Rect& m : monitors) {
        edge = std::max(edge, m.right);
    }
    return edge;
}

Point ClampLensPosition(Point proposed, std::optional<Size> window, const DesktopExtents& desktop) {
    const Rect c = GetContentRect(window);
    const std::int64_t hw = c.width() / 2;
    const std::int64_t hh = c.height() / 2;

    std::int64_t x = proposed.x;
    // The limits put the content centre, x + kFrameLeft + hw, on the desktop's edges. A 250-wide
    // lens on a desktop from 0 to 1920 may have x from -124 to 1796.
    const std::int64_t xLow = std::int64_t{desktop.leftmost} - hw - kFrameLeft;
    const std::int64_t xHigh = std::int64_t{desktop.rightmost} - hw - kFrameLeft;
    if (x < xLow) {
        x = xLow;
    } else if (x > xHigh) {
        x = xHigh;
    }

    // The bottom limit uses the bottom margin, so the content centre stops 8 pixels above the
    // desktop's bottom.
    std::int64_t y = proposed.y;
    const std::int64_t yLow = std::int64_t{desktop.top} - hh - kFrameTop;
    const std::int64_t yHigh = std::int64_t{desktop.top} + desktop.height - hh - kFrameBottom;
    if (y < yLow) {
        y = yLow;
    } else if (y > yHigh) {
        y = yHigh;
    }
    return {Saturate(x), Saturate(y)};
}

namespace {

// The margins around the content on either axis, both 50: the ratio is that of the contents.
constexpr std::int32_t kSideMargins = kFrameLeft + kFrameRight;
static_assert(kFrameTop + kFrameBottom == kSideMargins);

// One axis of the window rectangle: its low and high edge and the frame margins along it.
struct Axis {
    std::int32_t Rect::*low;  // left or top
    std::int32_t Rect::*high; // right or bottom
    std::int32_t marginLow;
    std::int32_t marginHigh;
};
constexpr Axis kAcross{&Rect::left, &Rect::right, kFrameLeft, kFrameRight};
constexpr Axis kDown{&Rect::top, &Rect::bottom, kFrameTop, kFrameBottom};

std::int64_t ExtentOf(const Rect& rect, const Axis& axis) { return std::int64_t{rect.*axis.high} - rect.*axis.low; }

// Keeps the extent within the lens's limits by moving the high edge (bottom, right).
void LimitExtent(Rect& rect, const Axis& axis) {
    const std::int64_t extent = ExtentOf(rect, axis);
    if (extent < kMinLensSize) {
        rect.*axis.high = Saturate(std::int64_t{rect.*axis.low} + kMinLensSize);
    } else if (extent > kMaxLensSize) {
        rect.*axis.high = Saturate(std::int64_t{rect.*axis.low} + kMaxLensSize);
    }
}

// The four ways a sizing step keeps the ratio: the dragged edge decides which extent drives and
// on which side the other extent follows (towards the low edges, with the high ones staying, or
// the other way round).
struct SizingCase {
    std::int32_t edges[2]; // the WMSZ codes
    bool widthDrives;
    int toward; // -1: top and left are computed from bottom and right; +1: bottom and right from top and left
};
constexpr SizingCase kSizingCases[] = {
    {{kSizeLeft, kSizeTopRight}, true, -1},       // the bottom stays and the top follows
    {{kSizeRight, kSizeBottomLeft}, true, +1},    // the top stays and the bottom follows
    {{kSizeTop, kSizeTopLeft}, false, -1},        // the right stays and the left follows
    {{kSizeBottom, kSizeBottomRight}, false, +1}, // the left stays and the right follows
};

// The edge `content` and the axis's two margins away from the edge that stays, on the side
// `toward`; the terms are added in the order the rounding was specified in.
double Beyond(double stays, double content, const Axis& axis, int toward) {
    return toward < 0 ? stays - content - axis.marginLow - axis.marginHigh
                      : content + stays + axis.marginLow + axis.marginHigh;
}

} // namespace

void ConstrainSizing(std::int32_t edge, Rect& rect, Size current) {
    // Content height over content width of the size before this step.
    const double e = static_cast<double>(std::max<std::int64_t>(std::int64_t{current.height} - kSideMargins, 1)) /
                     static_cast<double>(std::max<std::int64_t>(std::int64_t{current.width} - kSideMargins, 1));

    // The limits move the bottom and the right edge, whichever edge is dragged.
    LimitExtent(rect, kDown);
    LimitExtent(rect, kAcross);

    const auto* step = std::find_if(std::begin(kSizingCases), std::end(kSizingCases), [edge](const SizingCase& c) {
        return c.edges[0] == edge || c.edges[1] == edge;
    });
    if (step == std::end(kSizingCases)) return;
    const Axis& drives = step->widthDrives ? kAcross : kDown;
    const Axis& follows = step->widthDrives ? kDown : kAcross;
    // The following content for a driving one, and the driving content for a following one.
    const auto following = [&](double content) { return step->widthDrives ? e * content : content / e; };
    const auto driving = [&](double content) { return step->widthDrives ? content / e : content * e; };
    const auto moves = [&](const Axis& axis) { return step->toward < 0 ? axis.low : axis.high; };
    const auto stays = [&](const Axis& axis) { return step->toward < 0 ? axis.high : axis.low; };

    const double drivingExtent = static_cast<double>(ExtentOf(rect, drives));
    rect.*moves(follows) =
        RoundTiesToEven(Beyond(rect.*stays(follows), following(drivingExtent - kSideMargins), follows, step->toward));
    // At a limit the following extent stops there and the driving one follows it back.
    const std::int64_t followingExtent = ExtentOf(rect, follows);
    if (followingExtent < kMinLensSize || followingExtent > kMaxLensSize) {
        const bool below = followingExtent < kMinLensSize;
        const std::int32_t limit = below ? kMinLensSize : kMaxLensSize;
        const std::int32_t content = below ? kMinContent : kMaxContent;
        rect.*moves(follows) = Saturate(std::int64_t{rect.*stays(follows)} + std::int64_t{step->toward} * limit);
        rect.*moves(drives) = RoundTiesToEven(Beyond(rect.*stays(drives), driving(content), drives, step->toward));
    }
}

Point PointFromLParam(std::uint32_t lParam) {
    // The signed casts matter on monitors left of or above the primary one, where coordinates are
    // negative: 0x0010FFF6 gives (-10, 16).
    return {static_cast<std::int16_t>(lParam & 0xFFFFu), static_cast<std::int16_t>(lParam >> 16)};
}

std::int32_t HitTest(Point screen, Point windowPos, std::optional<Size> window, TacSizingMode mode) {
    // The lens has no border, so client coordinates are the screen point less the window's corner.
    const std::int64_t x = std::int64_t{screen.x} - windowPos.x;
    const std::int64_t y = std::int64_t{screen.y} - windowPos.y;

    const Rect c = GetContentRect(window);
    // For a 250 x 250 lens the sensitive area is x 20..227 and y 17..224.
    const std::int64_t gLeft = std::int64_t{c.left} - kHitGrow;
    const std::int64_t gTop = std::int64_t{c.top} - kHitGrow;
    const std::int64_t gRight = std::int64_t{c.right} + kHitGrow;
    const std::int64_t gBottom = std::int64_t{c.bottom} + kHitGrow;

    // The frame and its shadow pass the mouse on to what lies below.
    if (x < gLeft || x >= gRight || y < gTop || y >= gBottom) {
        return kHitTransparent;
    }
    if (mode == TacSizingMode::asmNone) {
        return kHitClient;
    }

    // The point lies within the grown rectangle, so each sizing band (kBand pixels in from its edge)
    // needs only its inner limit tested.
    const bool inTop = y < gTop + kBand;
    const bool inLeft = x < gLeft + kBand;
    const bool inBottom = y >= gBottom - kBand;
    const bool inRight = x >= gRight - kBand;

    // The top-left and bottom-right halves are judged separately, then merged. The point (226, 18)
    // in a 250 x 250 lens gives kHitTop and kHitRight, which the merge turns into kHitTopRight.
    std::int32_t first = kHitClient;
    if (inLeft && inTop) {
        first = kHitTopLeft;
    } else if (inLeft) {
        first = kHitLeft;
    } else if (inTop) {
        first = kHitTop;
    }
    std::int32_t second = kHitClient;
    if (inRight && inBottom) {
        second = kHitBottomRight;
    } else if (inRight) {
        second = kHitRight;
    } else if (inBottom) {
        second = kHitBottom;
    }

    if (first == kHitClient) {
        return second;
    }
    if (first == kHitTop && second == kHitRight) {
        return kHitTopRight;
    }
    if (first == kHitLeft && second == kHitBottom) {
        return kHitBottomLeft;
    }
    return first;
}

std::int32_t HitTest(std::uint32_t lParam, Point windowPos, std::optional<Size> window, TacSizingMode mode) {
    return HitTest(PointFromLParam(lParam), windowPos, window, mode);
}

bool OverShadow(Point screen, Point windowPos, Size window, TacSizingMode mode) {
    const std::int64_t x = std::int64_t{screen.x} - windowPos.x;
    const std::int64_t y = std::int64_t{screen.y} - windowPos.y;
    if (x < 0 || y < 0 || x >= window.width || y >= window.height) return false;
    return HitTest(screen, windowPos, window, mode) == kHitTransparent;
}

} // namespace vz::core
