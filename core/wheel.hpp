#pragma once
// The mouse wheel's zoom on plain numbers: wheel turns added up into whole notches, and the zoom
// a number of notches gives, so the lens window only hands over each turn and applies the zoom.
#include <cstdint>

namespace vz::core {

// One notch of the wheel in the units a wheel message carries its turn in (WHEEL_DELTA).
inline constexpr std::int32_t kWheelNotch = 120;

// Adds up the turns of a wheel into whole notches. High-resolution wheels send parts of a notch;
// what is left over after the whole notches waits for the next turn in the same direction and is
// dropped when the direction changes, so a turn back never first has to undo the rest of a turn
// forth.
class WheelNotches {
public:
    // The whole notches that `delta` completes together with what was left over: positive away
    // from the user, negative towards them.
    std::int32_t Add(std::int16_t delta) noexcept;
    // What is left over: less than a notch, in the direction of the last turn.
    std::int32_t Remainder() const noexcept { return remainder_; }

private:
    std::int32_t remainder_ = 0;
};

// The zoom `notches` steps from `scale`, one zoom factor per step, within kMinScale..kMaxScale.
std::int32_t ZoomAfterNotches(std::int32_t scale, std::int32_t notches) noexcept;

} // namespace vz::core
