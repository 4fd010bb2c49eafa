/*
 * Checks how wheel turns become zoom steps. One test feeds runs of turns to a new WheelNotches and
 * compares what each Add returns and what Remainder holds at the end; the other hands notch counts
 * straight to ZoomAfterNotches and checks the limits of the zoom.
 */
#include "core/wheel.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace vz::core {
namespace {

// A notch is 120. In the row {200, -10}, 200 gives one notch and leaves 80; the turn back drops
// the 80, so the rest is -10, not 70. In {32767, 32767} each turn holds 273 notches (32760) and 7
// over; the second sum, 32774, no longer fits in 16 bits.
TEST(Wheel, TurnsAddUpToWholeNotchesAndTheRestWaitsInItsDirection) {
    struct Case {
        const char* what;
        std::vector<std::int16_t> turns;
        std::vector<std::int32_t> notches; // after each turn
        std::int32_t remainder;            // after the last
    };
    const Case cases[] = {
        {"one notch away", {120}, {1}, 0},
        {"one notch towards", {-120}, {-1}, 0},
        {"three notches in one turn", {360}, {3}, 0},
        {"three turns of 40", {40, 40, 40}, {0, 0, 1}, 0},
        {"three turns of -40", {-40, -40, -40}, {0, 0, -1}, 0},
        {"a part notch, then a notch back: the part is dropped", {60, -120}, {0, -1}, 0},
        {"a part notch, then parts back", {60, -60, -60}, {0, 0, -1}, 0},
        {"the rest after a whole notch is kept", {100, 100, 40}, {0, 1, 1}, 0},
        {"the rest after a whole notch towards", {-100, -100}, {0, -1}, -80},
        {"a turn back drops the rest and keeps its own", {200, -10}, {1, 0}, -10},
        {"a zero turn changes nothing", {50, 0, 70}, {0, 0, 1}, 0},
        {"fine steps", {30, 30, 30, 30, 30}, {0, 0, 0, 1, 0}, 30},
        {"the largest turns", {32767, 32767}, {273, 273}, 14},
        {"the largest turns towards", {-32768, -32768}, {-273, -273}, -16},
    };
    for (const Case& c : cases) {
        // A new object for each case, because the rest carries over between calls.
        WheelNotches wheel;
        std::vector<std::int32_t> got;
        for (std::int16_t turn : c.turns) got.push_back(wheel.Add(turn));
        EXPECT_EQ(got, c.notches) << c.what;
        EXPECT_EQ(wheel.Remainder(), c.remainder) << c.what;
    }
}

// The sum is limited, not the starting zoom: 0 and one notch make 1, which is raised to 2. The
// rows with kMax and kMin would overflow a plain 32-bit addition.
TEST(Wheel, EachNotchIsOneZoomStepWithinTwoToSixteen) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t scale, notches, zoom;
    } cases[] = {
        {4, 1, 5},   {4, -1, 3}, {4, 3, 7},  {4, 4, 8},    {8, -3, 5},   {7, 0, 7},
        {2, -1, 2},  {3, -5, 2}, {16, 1, 16}, {15, 3, 16}, {2, 14, 16},  {16, -14, 2},
        {8, kMax, 16}, {8, kMin, 2}, {kMax, 1, 16}, {0, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomAfterNotches(c.scale, c.notches), c.zoom) << c.scale << " + " << c.notches;
}

} // namespace
} // namespace vz::core
