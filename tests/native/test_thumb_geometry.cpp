#include "core/thumb_geometry.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "core/error.hpp"

namespace vz::core {
namespace {

TEST(ThumbGeometry, CentreOfTheBounds) {
    struct Case {
        Rect bounds;
        Point centre;
    };
    const Case cases[] = {
        {{100, 50, 800, 650}, {450, 350}}, // 700 x 600 at (100, 50)
        {{0, 0, 101, 75}, {50, 37}},       // odd sizes halve by truncation
        {{-300, -20, -199, 80}, {-250, 30}},
        {{10, 10, 10, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        const Point p = GetCentre(c.bounds);
        EXPECT_EQ(p.x, c.centre.x) << c.bounds.left << "," << c.bounds.top;
        EXPECT_EQ(p.y, c.centre.y) << c.bounds.left << "," << c.bounds.top;
    }
}

TEST(ThumbGeometry, SourceAreaUnderTheMiddleInTheSourceWindowsOuterCoordinates) {
    struct Case {
        Rect bounds;
        std::int32_t scale;
        Point sourceOrigin;
        Rect expected;
    };
    const Case cases[] = {
        // 700 x 600 at (100, 50), zoom 4: 175 x 150 from (362, 275) on the screen.
        {{100, 50, 800, 650}, 4, {0, 0}, {362, 275, 537, 425}},
        {{100, 50, 800, 650}, 4, {300, 200}, {62, 75, 237, 225}},
        {{100, 50, 800, 650}, 4, {-8, -31}, {370, 306, 545, 456}},
        // Width 101, zoom 3: 33 wide, offset (101 - 33) div 2 = 34.
        {{0, 0, 101, 100}, 3, {0, 0}, {34, 33, 67, 66}},
        // The smallest and largest content of a lens, at both ends of the zoom range.
        {{24, 21, 124, 121}, 16, {0, 0}, {71, 68, 77, 74}},
        {{24, 21, 774, 771}, 2, {0, 0}, {211, 208, 586, 583}},
        // A window left of and above the screen's origin.
        {{-500, -400, -300, -250}, 2, {-600, -450}, {150, 87, 250, 162}},
    };
    for (const Case& c : cases) {
        const Rect r = GetSourceRect(c.bounds, c.scale, c.sourceOrigin);
        EXPECT_EQ(r, c.expected) << "bounds (" << c.bounds.left << ", " << c.bounds.top << ") scale " << c.scale
                                 << ": got (" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                 << ")";
    }
    EXPECT_THROW(GetSourceRect({0, 0, 100, 100}, 0, {0, 0}), Error);
    EXPECT_THROW(GetSourceRect({0, 0, 100, 100}, -2, {0, 0}), Error);
}

TEST(ThumbGeometry, ColorizationColourBecomesAColourValue) {
    struct Case {
        std::uint32_t argb, color;
    };
    const Case cases[] = {
        {0xC0112233u, 0x00332211u}, // alpha C0 dropped, red 11, green 22, blue 33
        {0xFF0000FFu, 0x00FF0000u}, // pure blue lands in the high byte of a colour value
        {0x00FF0000u, 0x000000FFu},
        {0x0000FF00u, 0x0000FF00u},
        {0xFFFFFFFFu, 0x00FFFFFFu},
        {0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorizationToColor(c.argb), c.color) << std::hex << c.argb;
}

} // namespace
} // namespace vz::core
