#include "core/wheel.hpp"

#include <algorithm>

#include "core/geometry.hpp"

namespace vz::core {

std::int32_t WheelNotches::Add(std::int16_t delta) noexcept {
    if ((delta < 0 && remainder_ > 0) || (delta > 0 && remainder_ < 0)) remainder_ = 0;
    // |remainder_| < one notch and |delta| <= 32768: the sum stays far inside 32 bits.
    const std::int32_t sum = remainder_ + delta;
    remainder_ = sum % kWheelNotch; // keeps the sign of the sum: the direction of the turn
    return sum / kWheelNotch;
}

std::int32_t ZoomAfterNotches(std::int32_t scale, std::int32_t notches) noexcept {
    const std::int64_t zoom = static_cast<std::int64_t>(scale) + notches;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(zoom, kMinScale, kMaxScale));
}

} // namespace vz::core
