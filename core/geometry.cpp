#include "core/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vz::core {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t Saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

std::int32_t ClampSide(std::int32_t v) { return std::min(kMaxLensSize, std::max(kMinLensSize, v)); }

// The limit test of a sizing step, on the computed extent.
bool BelowMin(std::int64_t extent) { return extent < kMinLensSize; }
bool AboveMax(std::int64_t extent) { return extent > kMaxLensSize; }

constexpr std::int32_t kMinContent = kMinLensSize - kFrameLeft - kFrameRight; // 100
constexpr std::int32_t kMaxContent = kMaxLensSize - kFrameLeft - kFrameRight; // 750
constexpr std::int32_t kHitGrow = 4;
constexpr std::int32_t kBand = 8;

} // namespace

std::int32_t RoundTiesToEven(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(kInt32Min)) {
        return static_cast<std::int32_t>(kInt32Min);
    }
    if (value >= static_cast<double>(kInt32Max)) {
        return static_cast<std::int32_t>(kInt32Max);
    }
    // floor and the fraction are exact, so this does not depend on the current rounding mode.
    double whole = std::floor(value);
    const double fraction = value - whole;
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
    return {ClampSide(window->width), ClampSide(window->height)};
}

Rect GetContentRect(std::optional<Size> window) {
    if (!window) {
        return {0, 0, 0, 0};
    }
    const Size s = GetLensSize(window);
    return {kFrameLeft, kFrameTop, s.width - kFrameRight, s.height - kFrameBottom};
}

Rect ContentRectOnScreen(std::optional<Size> window, Point position) {
    const Rect c = GetContentRect(window);
    const std::int64_t left = std::int64_t{position.x} + kFrameLeft;
    const std::int64_t top = std::int64_t{position.y} + kFrameTop;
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
    const std::int32_t left = RoundTiesToEven((wc - static_cast<double>(wc) / s) / 2 + x);
    const std::int32_t top = RoundTiesToEven((hc - static_cast<double>(hc) / s) / 2 + y);
    return {left, top, Saturate(std::int64_t{left} + wc / s), Saturate(std::int64_t{top} + hc / s)};
}

std::int32_t LeftmostMonitorEdge(const Rect& nearest, std::span<const Rect> monitors) {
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

void ConstrainSizing(std::int32_t edge, Rect& rect, Size current) {
    // Content height over content width of the size before this step.
    const double e = static_cast<double>(std::max<std::int64_t>(std::int64_t{current.height} - 50, 1)) /
                     static_cast<double>(std::max<std::int64_t>(std::int64_t{current.width} - 50, 1));

    // The limits move the bottom and the right edge, whichever edge is dragged.
    std::int64_t c = std::int64_t{rect.bottom} - rect.top;
    if (c < kMinLensSize) {
        rect.bottom = Saturate(std::int64_t{rect.top} + kMinLensSize);
    } else if (c > kMaxLensSize) {
        rect.bottom = Saturate(std::int64_t{rect.top} + kMaxLensSize);
    }
    c = std::int64_t{rect.bottom} - rect.top;

    std::int64_t d = std::int64_t{rect.right} - rect.left;
    if (d < kMinLensSize) {
        rect.right = Saturate(std::int64_t{rect.left} + kMinLensSize);
    } else if (d > kMaxLensSize) {
        rect.right = Saturate(std::int64_t{rect.left} + kMaxLensSize);
    }
    d = std::int64_t{rect.right} - rect.left;

    const double cd = static_cast<double>(c);
    const double dd = static_cast<double>(d);
    const double left = rect.left;
    const double top = rect.top;
    const double right = rect.right;
    const double bottom = rect.bottom;

    switch (edge) {
    case kSizeLeft:
    case kSizeTopRight:
        // The width drives; the bottom stays and the top follows.
        rect.top = RoundTiesToEven(bottom - e * (dd - 50) - kFrameTop - kFrameBottom);
        if (BelowMin(std::int64_t{rect.bottom} - rect.top)) {
            rect.top = Saturate(std::int64_t{rect.bottom} - kMinLensSize);
            rect.left = RoundTiesToEven(right - kMinContent / e - kFrameLeft - kFrameRight);
        } else if (AboveMax(std::int64_t{rect.bottom} - rect.top)) {
            rect.top = Saturate(std::int64_t{rect.bottom} - kMaxLensSize);
            rect.left = RoundTiesToEven(right - kMaxContent / e - kFrameLeft - kFrameRight);
        }
        break;
    case kSizeRight:
    case kSizeBottomLeft:
        // The width drives; the top stays and the bottom follows.
        rect.bottom = RoundTiesToEven(e * (dd - 50) + top + kFrameTop + kFrameBottom);
        if (BelowMin(std::int64_t{rect.bottom} - rect.top)) {
            rect.bottom = Saturate(std::int64_t{rect.top} + kMinLensSize);
            rect.right = RoundTiesToEven(kMinContent / e + left + kFrameLeft + kFrameRight);
        } else if (AboveMax(std::int64_t{rect.bottom} - rect.top)) {
            rect.bottom = Saturate(std::int64_t{rect.top} + kMaxLensSize);
            rect.right = RoundTiesToEven(kMaxContent / e + left + kFrameLeft + kFrameRight);
        }
        break;
    case kSizeTop:
    case kSizeTopLeft:
        // The height drives; the right stays and the left follows.
        rect.left = RoundTiesToEven(right - (cd - 50) / e - kFrameLeft - kFrameRight);
        if (BelowMin(std::int64_t{rect.right} - rect.left)) {
            rect.left = Saturate(std::int64_t{rect.right} - kMinLensSize);
            rect.top = RoundTiesToEven(bottom - kMinContent * e - kFrameTop - kFrameBottom);
        } else if (AboveMax(std::int64_t{rect.right} - rect.left)) {
            rect.left = Saturate(std::int64_t{rect.right} - kMaxLensSize);
            rect.top = RoundTiesToEven(bottom - kMaxContent * e - kFrameTop - kFrameBottom);
        }
        break;
    case kSizeBottom:
    case kSizeBottomRight:
        // The height drives; the left stays and the right follows.
        rect.right = RoundTiesToEven((cd - 50) / e + left + kFrameLeft + kFrameRight);
        if (BelowMin(std::int64_t{rect.right} - rect.left)) {
            rect.right = Saturate(std::int64_t{rect.left} + kMinLensSize);
            rect.bottom = RoundTiesToEven(kMinContent * e + top + kFrameTop + kFrameBottom);
        } else if (AboveMax(std::int64_t{rect.right} - rect.left)) {
            rect.right = Saturate(std::int64_t{rect.left} + kMaxLensSize);
            rect.bottom = RoundTiesToEven(kMaxContent * e + top + kFrameTop + kFrameBottom);
        }
        break;
    default:
        break;
    }
}

Point PointFromLParam(std::uint32_t lParam) {
    return {static_cast<std::int16_t>(lParam & 0xFFFFu), static_cast<std::int16_t>(lParam >> 16)};
}

std::int32_t HitTest(Point screen, Point windowPos, std::optional<Size> window, TacSizingMode mode) {
    // The lens has no border, so client coordinates are the screen point less the window's corner.
    const std::int64_t x = std::int64_t{screen.x} - windowPos.x;
    const std::int64_t y = std::int64_t{screen.y} - windowPos.y;

    const Rect c = GetContentRect(window);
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
