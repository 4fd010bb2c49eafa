#include "core/geometry.hpp"

#include <cfenv>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace vz::core {

// Readable failure output for the geometry types.
void PrintTo(const Rect& r, std::ostream* os) { *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")"; }
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stand
// in vz::core and not in the unnamed namespace below, where that lookup would miss them.
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }

namespace {

// Left and top belong to the rectangle, right and bottom do not. Columns 10..29 are inside, which
// makes the width 30 - 10 = 20 with no correction by one.
TEST(GeometryRect, ExclusiveRightAndBottom) {
    const Rect r{10, 20, 30, 50};
    EXPECT_EQ(r.width(), 20);
    EXPECT_EQ(r.height(), 30);
    EXPECT_TRUE(r.contains(10, 20));
    EXPECT_TRUE(r.contains(29, 49));
    EXPECT_FALSE(r.contains(30, 49));
    EXPECT_FALSE(r.contains(29, 50));
    EXPECT_FALSE(r.contains(9, 20));
}

// An exact half goes to the even neighbour, so 49.5 and 50.5 both give 50, and negative values
// mirror positive ones. Values beyond the 32-bit range stop at its ends instead of overflowing in
// the conversion.
TEST(GeometryRound, TiesGoToEven) {
    struct Case {
        double in;
        std::int32_t out;
    };
    const Case cases[] = {{0.5, 0},   {1.5, 2},     {2.5, 2},   {-0.5, 0},   {-1.5, -2}, {-2.5, -2},
                          {49.5, 50}, {50.5, 50},   {0.49, 0},  {0.51, 1},   {-0.51, -1}, {175.5, 176},
                          {176.5, 176}, {1e12, std::numeric_limits<std::int32_t>::max()},
                          {-1e12, std::numeric_limits<std::int32_t>::min()}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundTiesToEven(c.in), c.out) << c.in;
    }
}

TEST(GeometryRound, IndependentOfTheFpuRoundingMode) {
    // A host may leave the FPU rounding upwards or towards zero.
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        // Volatile makes the values be read at run time, so the calls can't be folded at compile
        // time under the default mode. Each value would go wrong in some mode if the rounding
        // followed the FPU: 49.5 downwards gives 49, 50.5 upwards 51, -2.5 downwards -3, and 0.7
        // towards zero 0.
        volatile double a = 49.5, b = 50.5, c = -2.5, d = 0.7;
        EXPECT_EQ(RoundTiesToEven(a), 50) << mode;
        EXPECT_EQ(RoundTiesToEven(b), 50) << mode;
        EXPECT_EQ(RoundTiesToEven(c), -2) << mode;
        EXPECT_EQ(RoundTiesToEven(d), 1) << mode;
    }
    // The rounding mode belongs to the thread and outlives the test, so it has to be put back or
    // later floating-point tests would run under FE_TOWARDZERO.
    std::fesetround(saved);
}

// Width and height are limited separately, with no regard to the ratio: 120 x 900 becomes 150 x
// 800. Zero and negative sides rise to 150 like other small ones.
TEST(GeometryLensSize, ClampsEachSide) {
    struct Case {
        Size window;
        Size lens;
    };
    const Case cases[] = {{{120, 900}, {150, 800}}, {{250, 250}, {250, 250}}, {{150, 800}, {150, 800}},
                          {{149, 801}, {150, 800}}, {{-5, 0}, {150, 150}},   {{1000, 100}, {800, 150}}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetLensSize(c.window), c.lens) << c.window.width << " x " << c.window.height;
    }
    // Without a window size the default square is returned, unlike GetContentRect, which answers
    // the same input with an empty rectangle.
    EXPECT_EQ(GetLensSize(std::nullopt), (Size{kDefaultLensSize, kDefaultLensSize}));
}

// The margins are 24 left, 21 top, 26 right and 29 bottom, so the content loses 50 both ways: for
// 250 x 250 it ends at 250 - 26 = 224 and 250 - 29 = 221.
TEST(GeometryContentRect, MarginsOfTheClampedSize) {
    struct Case {
        std::optional<Size> window;
        Rect content;
    };
    const Case cases[] = {{Size{250, 250}, {24, 21, 224, 221}},
                          {Size{150, 150}, {24, 21, 124, 121}},
                          {Size{100, 1000}, {24, 21, 124, 771}}, // clamped to 150 x 800 first
                          {Size{800, 800}, {24, 21, 774, 771}},
                          {std::nullopt, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetContentRect(c.window), c.content);
    }
    const Rect r = GetContentRect(Size{400, 300});
    EXPECT_EQ(r.width(), 350);
    EXPECT_EQ(r.height(), 250);
}

// The window position is added to the content rectangle, 100 + 24 = 124 and 50 + 21 = 71. Without
// a size the result is empty but still shifted by the margins: position 10, 10 gives the corner
// 34, 31.
TEST(GeometryContentRect, OnTheScreen) {
    EXPECT_EQ(ContentRectOnScreen(Size{250, 250}, {100, 50}), (Rect{124, 71, 324, 271}));
    EXPECT_EQ(ContentRectOnScreen(Size{400, 300}, {-500, -40}), (Rect{-476, -19, -126, 231}));
    EXPECT_EQ(ContentRectOnScreen(std::nullopt, {10, 10}), (Rect{34, 31, 34, 31}));
}

// The source is the content extent divided by the zoom, rounded down, and centred in the content.
// At zoom 3 a content of 200 gives 200 div 3 = 66 and an offset of (200 - 66) / 2 = 67, so left is
// 100 + 24 + 67 = 191 and right 191 + 66 = 257.
TEST(GeometryCaptureSource, CentredOneScaleth) {
    struct Case {
        Size window;
        std::int32_t scale;
        Point pos;
        Rect source;
    };
    // The two tie cases also fix where the rounding happens: on the finished coordinate, not on
    // the centring offset. With x = 1 the sum 1 + 24 + 25.5 = 50.5 goes to 50, while rounding 25.5
    // to 26 first would give 51.
    const Case cases[] = {
        {{250, 250}, 2, {100, 50}, {174, 121, 274, 221}},
        {{250, 250}, 3, {100, 50}, {191, 138, 257, 204}},
        {{250, 250}, 16, {100, 50}, {218, 165, 230, 177}}, // 200 div 16 = 12
        // Ties to even: Wc = 102, (102 - 51) / 2 = 25.5; 49.5 and 50.5 both go to 50.
        {{152, 250}, 2, {0, 0}, {50, 71, 101, 171}},
        {{152, 250}, 2, {1, 0}, {50, 71, 101, 171}},
        // Partly off the desktop: negative source coordinates pass through unchanged.
        {{250, 250}, 2, {-300, -200}, {-226, -129, -126, -29}},
        // The size is clamped before the content is taken.
        {{100, 100}, 2, {0, 0}, {49, 46, 99, 96}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureSourceRect(c.window, c.scale, c.pos), c.source)
            << c.window.width << " x " << c.window.height << " zoom " << c.scale << " at " << c.pos.x << "," << c.pos.y;
    }
}

TEST(GeometryCaptureSource, ZoomOutsideTheRangeDoesNotDivideByZero) {
    // The lens's zoom is 0 until it is first set; such a value must not fault.
    EXPECT_EQ(CaptureSourceRect(Size{250, 250}, 0, {100, 50}), CaptureSourceRect(Size{250, 250}, 2, {100, 50}));
    // Values outside 2..16 take the nearer end of the range, so a negative zoom acts as 2 and 99
    // as 16.
    EXPECT_EQ(CaptureSourceRect(Size{250, 250}, -3, {100, 50}), CaptureSourceRect(Size{250, 250}, 2, {100, 50}));
    EXPECT_EQ(CaptureSourceRect(Size{250, 250}, 99, {100, 50}), CaptureSourceRect(Size{250, 250}, 16, {100, 50}));
}

// The margins and the centring offset would carry the left edge past the 32-bit maximum. Both
// edges stop there, which leaves a rectangle of no width but never one that wraps round to
// negative coordinates.
TEST(GeometryCaptureSource, FarCoordinatesSaturate) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const Rect r = CaptureSourceRect(Size{250, 250}, 2, {max, max});
    EXPECT_EQ(r.left, max);
    EXPECT_EQ(r.right, max);
}

TEST(GeometryMonitorEdges, StartFromTheNearestMonitor) {
    const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {-1280, -200, 0, 824}, {1920, 0, 3200, 1024}};
    EXPECT_EQ(LeftmostMonitorEdge(monitors[0], monitors), -1280);
    EXPECT_EQ(RightmostMonitorEdge(monitors[0], monitors), 3200);
    // With an empty list the nearest monitor's edges stand.
    EXPECT_EQ(LeftmostMonitorEdge(monitors[1], {}), -1280);
    EXPECT_EQ(RightmostMonitorEdge(monitors[1], {}), 0);
    // The nearest monitor counts even if it is missing from the list.
    const std::vector<Rect> others{{100, 0, 500, 400}};
    // The search starts from the first argument's edge and moves only outwards: -50 lies left of
    // the listed 100, and 700 lies right of the listed 500, so both stand.
    EXPECT_EQ(LeftmostMonitorEdge({-50, 0, 50, 100}, others), -50);
    EXPECT_EQ(RightmostMonitorEdge({600, 0, 700, 100}, others), 700);
}

TEST(GeometryClamp, KeepsTheContentCentreOnTheDesktop) {
    // The members run left, right, top, height. The last is a height and not a bottom edge, so the
    // spanning desktop below covers rows -200..1080.
    const DesktopExtents single{0, 1920, 0, 1080};
    const DesktopExtents spanning{-1280, 1920, -200, 1280};
    struct Case {
        DesktopExtents desktop;
        Size window;
        Point in;
        Point out;
    };
    // The limits come from margin plus half content. For 250 x 250, x runs from 0 - 24 - 100 =
    // -124 to 1920 - 100 - 24 = 1796. The lower y limit takes off the bottom margin of 29 rather
    // than 21: 1080 - 100 - 29 = 951.
    const Case cases[] = {
        // One 1920 x 1080 monitor, 250 x 250 lens: x in -124..1796, y in -121..951.
        {single, {250, 250}, {-300, 1000}, {-124, 951}},
        {single, {250, 250}, {-124, -121}, {-124, -121}},
        {single, {250, 250}, {-125, -122}, {-124, -121}},
        {single, {250, 250}, {1796, 951}, {1796, 951}},
        {single, {250, 250}, {1797, 952}, {1796, 951}},
        {single, {250, 250}, {500, 300}, {500, 300}},
        // Monitors over -1280..1920, desktop top -200, height 1280, 400 x 300 lens (hw 175, hh 125):
        // x in -1479..1721, y in -346..926.
        {spanning, {400, 300}, {5000, -500}, {1721, -346}},
        {spanning, {400, 300}, {-5000, 5000}, {-1479, 926}},
        {spanning, {400, 300}, {-1479, 926}, {-1479, 926}},
        // The current size is clamped before its content is halved.
        {single, {100, 1000}, {-1000, 2000}, {-74, 676}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClampLensPosition(c.in, c.window, c.desktop), c.out) << c.in.x << "," << c.in.y;
    }
}

TEST(GeometryClamp, ExtremeProposalsSaturate) {
    const DesktopExtents desktop{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    const Point far{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    // Top plus height is the 32-bit minimum plus the maximum, which is -1, so the y limit is -1 -
    // 100 - 29 = -130. The x limit would fall below the minimum and stops there.
    const Point out = ClampLensPosition(far, Size{250, 250}, desktop);
    EXPECT_EQ(out.x, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(out.y, -130); // top + height - 100 - 29, worked out without overflow
}

// The ratio e is content height over content width of the current size, so 450 x 250 gives 200 /
// 400 = 0.5. Width drives for left, right, top-right and bottom-left; height drives for the other
// four. The proposal is first limited to 150..800 with left and top held, and then the other
// extent is computed. For "e=0.5 bottom", height 300 has content 250, so the width is 250 / 0.5 +
// 50 = 550.
TEST(GeometrySizing, KeepsTheContentRatio) {
    struct Case {
        const char* what;
        Size current;
        std::int32_t edge;
        Rect proposed;
        Rect result;
    };
    // If the computed extent passes a limit, it is cut and the driving extent is worked out again
    // from it: in "width hits 800", 350 * 3 + 50 = 1100 becomes 800, and the height drops from 400
    // to 750 / 3 + 50 = 300. The tie cases show that the edge is rounded, not the width: from left
    // = 1, 1 + 175.5 = 176.5 gives 176, a width of 175.
    const Case cases[] = {
        {"e=1 right", {250, 250}, kSizeRight, {100, 100, 450, 350}, {100, 100, 450, 450}},
        {"e=1 right past 800", {250, 250}, kSizeRight, {0, 0, 900, 250}, {0, 0, 800, 800}},
        {"e=0.5 bottom", {450, 250}, kSizeBottom, {0, 0, 450, 300}, {0, 0, 550, 300}},
        {"e=0.5 bottom-left", {450, 250}, kSizeBottomLeft, {50, 100, 400, 350}, {50, 100, 400, 300}},
        {"e=0.5 top-right", {450, 250}, kSizeTopRight, {100, 80, 500, 400}, {100, 175, 500, 400}},
        {"e=1/3 bottom, width hits 800", {650, 250}, kSizeBottom, {0, 0, 650, 400}, {0, 0, 800, 300}},
        {"e=1 left, width below 150", {250, 250}, kSizeLeft, {150, 0, 250, 250}, {150, 100, 300, 250}},
        {"e=2 bottom, tie 175.5", {150, 250}, kSizeBottom, {0, 0, 150, 301}, {0, 0, 176, 301}},
        {"e=2 bottom, tie 176.5", {150, 250}, kSizeBottom, {1, 0, 151, 301}, {1, 0, 176, 301}},
        {"code 0: limits only", {250, 250}, 0, {0, 0, 100, 900}, {0, 0, 150, 800}},
        {"code 9: limits only", {250, 250}, 9, {0, 0, 1000, 100}, {0, 0, 800, 150}},
        // The height drives for the top edges; the left follows, the right stays.
        {"e=1 top", {250, 250}, kSizeTop, {100, 50, 350, 350}, {50, 50, 350, 350}},
        {"e=0.5 top-left", {450, 250}, kSizeTopLeft, {0, 100, 500, 300}, {150, 100, 500, 300}},
        // Limits reached by the computed extent, each of the four rows.
        {"e=0.5 left, height under 150", {450, 250}, kSizeLeft, {0, 0, 150, 400}, {-100, 250, 150, 400}},
        {"e=2 top-right, height past 800", {150, 250}, kSizeTopRight, {0, 0, 500, 400}, {75, -400, 500, 400}},
        {"e=1/3 right, height under 150", {650, 250}, kSizeRight, {0, 0, 200, 400}, {0, 0, 350, 150}},
        {"e=2 right, height past 800", {150, 250}, kSizeRight, {0, 0, 500, 300}, {0, 0, 425, 800}},
        {"e=2 top, width under 150", {150, 250}, kSizeTop, {0, 0, 300, 200}, {150, -50, 300, 200}},
        {"e=0.5 top-left, width past 800", {450, 250}, kSizeTopLeft, {0, 0, 300, 600}, {-500, 175, 300, 600}},
        {"e=2 bottom-right, width under 150", {150, 250}, kSizeBottomRight, {0, 0, 300, 200}, {0, 0, 150, 250}},
    };
    for (const Case& c : cases) {
        // ConstrainSizing changes the rectangle in place, so it works on a copy and the table
        // stays const.
        Rect r = c.proposed;
        ConstrainSizing(c.edge, r, c.current);
        EXPECT_EQ(r, c.result) << c.what;
    }
}

TEST(GeometrySizing, RatioOfDegenerateCurrentSizes) {
    // A current size at or below the frame gives a content extent of 1, not a division by zero.
    Rect r{0, 0, 200, 200};
    ConstrainSizing(kSizeRight, r, Size{0, 0}); // e = 1
    EXPECT_EQ(r, (Rect{0, 0, 200, 200}));
    r = {0, 0, 300, 200};
    // Height 200 drives and has content 150. With e = 1 the width is 150 + 50 = 200, which pulls
    // the right edge in from 300.
    ConstrainSizing(kSizeBottom, r, Size{50, 50}); // e = 1
    EXPECT_EQ(r, (Rect{0, 0, 200, 200}));
}

TEST(GeometrySizing, ExtremeRectanglesStayDefined) {
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t min = std::numeric_limits<std::int32_t>::min();
    Rect r{max - 10, max - 10, max, max};
    ConstrainSizing(kSizeBottomRight, r, Size{250, 250});
    EXPECT_EQ(r.right, max);
    EXPECT_EQ(r.bottom, max);
    // The width of this rectangle doesn't fit in 32 bits. It must still count as too large and be
    // cut to 800 from the left and top, which is why bottom ends at min + 800 although the
    // top-left corner is the one dragged.
    r = {min, min, max, max};
    ConstrainSizing(kSizeTopLeft, r, Size{250, 250});
    EXPECT_EQ(r.left, min);
    EXPECT_EQ(r.bottom, min + 800);
}

// The low 16 bits are x and the high 16 bits y, each sign-extended by itself: in 0xFF38FB00,
// 0xFB00 is 64256 - 65536 = -1280 and 0xFF38 is 65336 - 65536 = -200.
TEST(GeometryHitTest, SignedCoordinatesFromLParam) {
    EXPECT_EQ(PointFromLParam(0x00320064u), (Point{100, 50}));
    EXPECT_EQ(PointFromLParam(0xFFFFFFFFu), (Point{-1, -1}));
    EXPECT_EQ(PointFromLParam(0xFF38FB00u), (Point{-1280, -200}));
    EXPECT_EQ(PointFromLParam(0x80007FFFu), (Point{32767, -32768}));
}

// The live area is the content grown by 4 on each side: (24, 21, 224, 221) becomes (20, 17, 228,
// 225), right and bottom exclusive. Its outer 8 pixels are the sizing zones, so left is 20..27 and
// right 220..227. Where two zones meet, the corner code wins. Outside the area the mouse passes
// through in each mode.
TEST(GeometryHitTest, ZonesOfA250Lens) {
    struct Case {
        Point client;
        std::int32_t sizing;
        std::int32_t none;
    };
    const Case cases[] = {
        {{100, 100}, kHitClient, kHitClient},
        {{19, 100}, kHitTransparent, kHitTransparent},
        {{20, 100}, kHitLeft, kHitClient},
        {{27, 100}, kHitLeft, kHitClient},
        {{28, 100}, kHitClient, kHitClient},
        {{219, 100}, kHitClient, kHitClient},
        {{220, 100}, kHitRight, kHitClient},
        {{227, 100}, kHitRight, kHitClient},
        {{228, 100}, kHitTransparent, kHitTransparent},
        {{100, 16}, kHitTransparent, kHitTransparent},
        {{100, 17}, kHitTop, kHitClient},
        {{100, 24}, kHitTop, kHitClient},
        {{100, 25}, kHitClient, kHitClient},
        {{100, 217}, kHitBottom, kHitClient},
        {{100, 224}, kHitBottom, kHitClient},
        {{100, 225}, kHitTransparent, kHitTransparent},
        {{20, 17}, kHitTopLeft, kHitClient},
        {{227, 17}, kHitTopRight, kHitClient},
        {{20, 224}, kHitBottomLeft, kHitClient},
        {{227, 224}, kHitBottomRight, kHitClient},
        {{19, 17}, kHitTransparent, kHitTransparent},
    };
    // A position other than the origin makes the test fail if HitTest forgets to turn screen into
    // client coordinates.
    const Point windowPos{300, 400};
    for (const Case& c : cases) {
        const Point screen{windowPos.x + c.client.x, windowPos.y + c.client.y};
        EXPECT_EQ(HitTest(screen, windowPos, Size{250, 250}, TacSizingMode::asmFreeAspectRatio), c.sizing)
            << c.client.x << "," << c.client.y;
        // The fixed-ratio mode has the same zones as the free one; only asmNone differs, turning
        // the zones into client area.
        EXPECT_EQ(HitTest(screen, windowPos, Size{250, 250}, TacSizingMode::asmFixedAspectRatio), c.sizing)
            << c.client.x << "," << c.client.y;
        EXPECT_EQ(HitTest(screen, windowPos, Size{250, 250}, TacSizingMode::asmNone), c.none)
            << c.client.x << "," << c.client.y;
    }
}

TEST(GeometryHitTest, NegativeScreenCoordinatesFromLParam) {
    // A lens on a monitor left of and above the primary one: (-1280, -200) is client (20, 17).
    const Point windowPos{-1300, -217};
    // This overload takes the packed coordinates. Read as unsigned, x would be 64256, far right of
    // the lens, and the answer would be kHitTransparent.
    EXPECT_EQ(HitTest(0xFF38FB00u, windowPos, Size{250, 250}, TacSizingMode::asmFreeAspectRatio), kHitTopLeft);
    EXPECT_EQ(HitTest(0xFF38FB00u, windowPos, Size{250, 250}, TacSizingMode::asmNone), kHitClient);
    // One pixel further left and the frame lets the mouse through.
    EXPECT_EQ(HitTest(0xFF38FAFFu, windowPos, Size{250, 250}, TacSizingMode::asmFreeAspectRatio), kHitTransparent);
}

TEST(GeometryHitTest, UsesTheClampedSize) {
    // A 100 x 900 window is a 150 x 800 lens: G is (20, 17, 128, 775).
    const Point origin{0, 0};
    // Column 127 and row 774 are the last ones inside, since right and bottom are exclusive; one
    // step further on either axis leaves the lens.
    EXPECT_EQ(HitTest(Point{127, 774}, origin, Size{100, 900}, TacSizingMode::asmFreeAspectRatio), kHitBottomRight);
    EXPECT_EQ(HitTest(Point{128, 774}, origin, Size{100, 900}, TacSizingMode::asmFreeAspectRatio), kHitTransparent);
    EXPECT_EQ(HitTest(Point{127, 775}, origin, Size{100, 900}, TacSizingMode::asmFreeAspectRatio), kHitTransparent);
}

TEST(GeometryHitTest, WithoutARegisteredLens) {
    // A closing lens is no longer registered; only the few pixels around its corner still answer.
    const Point pos{100, 100};
    // Without a size the content is empty at the window's corner, and growing it by 4 leaves
    // client (-4, -4, 4, 4). So 96 - 100 = -4 is still inside, while 104 - 100 = 4 is already out.
    EXPECT_EQ(HitTest(Point{150, 150}, pos, std::nullopt, TacSizingMode::asmFreeAspectRatio), kHitTransparent);
    EXPECT_EQ(HitTest(Point{96, 96}, pos, std::nullopt, TacSizingMode::asmFreeAspectRatio), kHitTopLeft);
    EXPECT_EQ(HitTest(Point{96, 96}, pos, std::nullopt, TacSizingMode::asmNone), kHitClient);
    EXPECT_EQ(HitTest(Point{104, 104}, pos, std::nullopt, TacSizingMode::asmNone), kHitTransparent);
}

TEST(GeometryHitTest, OverShadowIsTheTransparentPartOfTheWindowOnly) {
    struct Case {
        Point client;
        Size window;
        TacSizingMode mode;
        bool shadow;
    };
    const Case cases[] = {
        {{0, 0}, {250, 250}, TacSizingMode::asmFreeAspectRatio, true},       // the window's first pixel
        {{19, 100}, {250, 250}, TacSizingMode::asmFreeAspectRatio, true},    // just outside the left band
        {{20, 100}, {250, 250}, TacSizingMode::asmFreeAspectRatio, false},   // the left band: sizes
        {{100, 100}, {250, 250}, TacSizingMode::asmFreeAspectRatio, false},  // the glass
        {{20, 100}, {250, 250}, TacSizingMode::asmNone, false},              // the rim without sizing: drags
        {{249, 249}, {250, 250}, TacSizingMode::asmNone, true},              // the window's last pixel
        {{250, 100}, {250, 250}, TacSizingMode::asmFreeAspectRatio, false},  // right of the window
        {{-1, 100}, {250, 250}, TacSizingMode::asmFreeAspectRatio, false},   // left of the window
        {{100, 250}, {250, 250}, TacSizingMode::asmFixedAspectRatio, false}, // below the window
        {{50, 790}, {100, 900}, TacSizingMode::asmFreeAspectRatio, true},    // below a lens that a tall window clamps
    };
    const Point windowPos{-1300, -217};
    for (const Case& c : cases)
        EXPECT_EQ(OverShadow({windowPos.x + c.client.x, windowPos.y + c.client.y}, windowPos, c.window, c.mode), c.shadow)
            << c.client.x << "," << c.client.y;
}

// The size is checked when compiling and the values when running, so a wider underlying type or
// reordered enumerators can't slip in unnoticed.
TEST(GeometrySizingMode, OneByteWithFixedValues) {
    static_assert(sizeof(TacSizingMode) == 1);
    EXPECT_EQ(static_cast<int>(TacSizingMode::asmNone), 0);
    EXPECT_EQ(static_cast<int>(TacSizingMode::asmFreeAspectRatio), 1);
    EXPECT_EQ(static_cast<int>(TacSizingMode::asmFixedAspectRatio), 2);
}

} // namespace
} // namespace vz::core
