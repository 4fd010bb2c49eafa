// Lens picture pixel work: nine-slice, capture blend, thumbnail lift, and their guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "core/compose.hpp"

namespace vz::core {
namespace {

// A stray write that happens to store this same value goes unnoticed, because GuardsIntact
// compares values only. Pixels also hold it until they are filled.
constexpr std::uint8_t kSentinel = 0xA5;

// Tight rows follow each other without a gap. BottomUp has the same 5 spare bytes per row as
// Padded, so it tests padding and a negative stride together.
enum class Layout { Tight, Padded, BottomUp };

// Pixel memory surrounded by sentinel bytes (before the first row, after the last, and in the
// padding at the end of every row), so that any write outside the view shows. BottomUp stores the
// rows in reverse, as a bottom-up DIB section does, and addresses them with a negative stride.
template <int Bpp>
class Surface {
public:
    // The size is in pixels. A zero width or height is allowed and gives a surface with no pixels,
    // which the random cases use for empty captures.
    Surface(int width, int height, Layout layout) : width_(width), height_(height) {
        // Padded rows get 5 spare bytes, so rows start at odd addresses relative to each other.
        pitch_ = width * Bpp + (layout == Layout::Tight ? 0 : 5);
        // At least one row is allocated even for height 0. For a padded 3 x 2 surface of 4 bytes
        // per pixel the pitch is 17, so the buffer is 2 * 64 + 2 * 17 = 162 bytes.
        memory_.assign(static_cast<std::size_t>(kGuard * 2 + pitch_ * std::max(height, 1)), kSentinel);
        std::uint8_t* first = memory_.data() + kGuard;
        if (layout == Layout::BottomUp) {
            // Row 0 of the view is the last row in memory. With height 3 and pitch 17 it starts at
            // first + 34, and the stride of -17 brings row 2 back to first.
            bits_ = first + static_cast<std::ptrdiff_t>(height - 1) * pitch_;
            stride_ = -pitch_;
        } else {
            bits_ = first;
            stride_ = pitch_;
        }
    }

    // A member-wise copy would leave bits_ pointing into the other surface's buffer. The offset of
    // bits_ within that buffer is carried over to the new one instead, which also holds for
    // BottomUp, where it is not simply kGuard.
    Surface(const Surface& other)
        : width_(other.width_), height_(other.height_), pitch_(other.pitch_), stride_(other.stride_),
          memory_(other.memory_) {
        bits_ = memory_.data() + (other.bits_ - other.memory_.data());
    }
    Surface(Surface&&) = default; // the vector's buffer moves along, so bits_ stays valid
    // Member-wise assignment would have the same trouble with bits_ as a member-wise copy, so
    // surfaces can be constructed from one another but not assigned.
    Surface& operator=(const Surface&) = delete;

    // The view borrows the surface's memory and must not outlive it. The branch has to be if
    // constexpr: with a plain if, the two return statements would deduce different types and the
    // function would not compile.
    auto view() {
        if constexpr (Bpp == 4)
            return PixelView32{bits_, width_, height_, stride_};
        else
            return PixelView24{bits_, width_, height_, stride_};
    }
    // There is no bounds check. The bytes of a row are contiguous in every layout, so at(0, y) can
    // serve as the start of a whole row for memcpy, memset or memcmp; going on to the next row
    // needs another call.
    std::uint8_t* at(int x, int y) { return bits_ + static_cast<std::ptrdiff_t>(y) * stride_ + x * Bpp; }

    // True when no byte outside the pixels has changed.
    bool GuardsIntact() const {
        // First every byte that belongs to a pixel is marked, then all the unmarked ones must
        // still hold the sentinel. Row starts are computed from bits_ and the signed stride, so
        // the same loop serves all three layouts.
        std::vector<bool> inside(memory_.size(), false);
        for (int y = 0; y < height_; ++y) {
            const std::ptrdiff_t start = (bits_ - memory_.data()) + static_cast<std::ptrdiff_t>(y) * stride_;
            for (int i = 0; i < width_ * Bpp; ++i)
                inside[static_cast<std::size_t>(start + i)] = true;
        }
        for (std::size_t i = 0; i < memory_.size(); ++i)
            if (!inside[i] && memory_[i] != kSentinel)
                return false;
        return true;
    }

    // Copies the guards and the padding as well as the pixels, so comparing two snapshots shows a
    // change anywhere in the buffer.
    std::vector<std::uint8_t> snapshot() const { return memory_; }

    // Fills pixels only and leaves the sentinels alone. Rows are visited in view order, so the
    // same generator state gives the same picture whatever the layout.
    template <class Gen>
    void FillRandom(Gen& gen) {
        // The distribution draws int because the standard does not allow it to be instantiated
        // with a character type such as std::uint8_t.
        std::uniform_int_distribution<int> byte(0, 255);
        for (int y = 0; y < height_; ++y)
            for (int i = 0; i < width_ * Bpp; ++i)
                at(0, y)[i] = static_cast<std::uint8_t>(byte(gen));
    }

private:
    // An overrun of up to 64 bytes at either end stays inside the vector, where it can be found by
    // comparing bytes.
    static constexpr int kGuard = 64;
    int width_;
    int height_;
    // The distance between neighbouring rows in memory, never negative; stride_ is the signed step
    // from row y to row y + 1 of the view.
    std::ptrdiff_t pitch_ = 0;
    std::ptrdiff_t stride_ = 0;
    std::vector<std::uint8_t> memory_;
    // Points at pixel (0, 0) of the view, inside memory_. Any constructor must set it again for
    // its own buffer.
    std::uint8_t* bits_ = nullptr;
};

using Surface32 = Surface<4>;
using Surface24 = Surface<3>;

// The blend as defined: frame sample over captured sample with the frame's alpha, shift by 8.
std::uint8_t Blend(unsigned fc, unsigned fa, unsigned cc) {
    // The weights add up to 256 and the sum is at most 255 * 256, so the result fits a byte. Alpha
    // 0 returns cc exactly, but alpha 255 still leaves the capture a weight of 1: white over black
    // gives 65025 >> 8 = 254. The shift truncates: 0 over 200 with alpha 108 is 200 * 148 >> 8 =
    // 115, not 116.
    return static_cast<std::uint8_t>((fc * fa + cc * (256 - fa)) >> 8);
}

void SetPixel(std::uint8_t* p, std::array<std::uint8_t, 4> v) { std::memcpy(p, v.data(), 4); }
// Returns the four bytes by value, so that the expectations compare, and on failure print, the
// pixel as a whole.
std::array<std::uint8_t, 4> Pixel(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// --- blend ------------------------------------------------------------------------------------

struct BlendCase {
    std::array<std::uint8_t, 4> frame; // B G R A
    std::array<std::uint8_t, 3> capture;
    // Has no alpha because the composed pixel must be opaque in every case; the test appends the
    // 255 itself.
    std::array<std::uint8_t, 3> expected;
};

TEST(ComposeBlend, WorkedExamplesAtEveryLanePosition) {
    // The fifth case, for instance, is 30 * 108 + 200 * 148 = 32840, and shifted right by 8 that
    // is 128. The fourth and sixth differ only in the capture: at frame alpha 255 it still decides
    // between 254 and 255.
    const BlendCase cases[] = {
        {{0, 0, 0, 108}, {200, 100, 50}, {115, 57, 28}},
        {{0, 0, 0, 0}, {200, 100, 50}, {200, 100, 50}},
        {{255, 255, 255, 0}, {1, 128, 254}, {1, 128, 254}}, // alpha 0 ignores even a non-zero colour
        {{255, 255, 255, 255}, {0, 0, 0}, {254, 254, 254}},
        {{30, 30, 30, 108}, {200, 200, 200}, {128, 128, 128}},
        {{255, 255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
    };
    // A content row of 11 pixels runs through the vector body and the scalar tail; the example
    // pixel visits every position while its neighbours carry other values.
    constexpr int kWidth = 11;
    for (const BlendCase& c : cases) {
        for (int pos = 0; pos < kWidth; ++pos) {
            // Lens and frame are one pixel larger than the content on each side, while the capture
            // has the size of the content alone. Capture column pos therefore belongs to lens
            // column pos + 1, and an implementation that forgets the content offset fails.
            Surface32 lens(kWidth + 2, 3, Layout::Padded);
            Surface32 frame(kWidth + 2, 3, Layout::Tight);
            Surface24 capture(kWidth, 1, Layout::Padded);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < kWidth + 2; ++x)
                    SetPixel(frame.at(x, y), {9, 99, 199, 77});
            for (int x = 0; x < kWidth; ++x)
                std::memcpy(capture.at(x, 0), "\x10\x20\x30", 3);
            // Only this one pixel differs from the uniform background, in the frame and in the
            // capture, so a result that lands in the wrong lane or column cannot go unseen.
            SetPixel(frame.at(pos + 1, 1), c.frame);
            std::memcpy(capture.at(pos, 0), c.capture.data(), 3);

            ComposeCapture(lens.view(), frame.view(), capture.view(), Rect{1, 1, kWidth + 1, 2});

            SCOPED_TRACE(testing::Message() << "position " << pos << " frame alpha " << int(c.frame[3]));
            EXPECT_EQ(Pixel(lens.at(pos + 1, 1)),
                      (std::array<std::uint8_t, 4>{c.expected[0], c.expected[1], c.expected[2], 255}));
            // One neighbour is checked as well, the first content pixel unless that is the example
            // itself. Its blue is 9 * 77 + 16 * 179 = 3557, shifted right by 8: 13.
            const int other = pos == 0 ? 1 : 0;
            EXPECT_EQ(Pixel(lens.at(other + 1, 1)),
                      (std::array<std::uint8_t, 4>{Blend(9, 77, 0x10), Blend(99, 77, 0x20), Blend(199, 77, 0x30), 255}));
            EXPECT_TRUE(lens.GuardsIntact());
        }
    }
}

// Every frame sample, frame alpha and captured sample, on all three colour lanes.
TEST(ComposeBlend, ExhaustiveAgainstTheFormula) {
    // The frame's column is its alpha and its row selects the sample. Each colour lane is a
    // different permutation of 0 to 255 over the rows, so one 256 x 256 picture holds every sample
    // with every alpha on all lanes.
    Surface32 frame(256, 256, Layout::Tight);
    Surface32 lens(256, 256, Layout::Tight);
    Surface24 capture(256, 256, Layout::Tight);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            SetPixel(frame.at(x, y), {std::uint8_t(y), std::uint8_t(255 - y), std::uint8_t(y ^ 0x5A), std::uint8_t(x)});
    // Mismatches are counted and judged once at the end, so a broken blend gives one failure
    // instead of millions.
    long mismatches = 0;
    for (int cc = 0; cc < 256; ++cc) {
        // Each of the three expressions runs through all 256 values as cc does; cc * 7 does so
        // modulo 256 because 7 is odd. Together with the frame this covers all 256 * 256 * 256
        // combinations on each lane.
        const std::uint8_t c[3] = {std::uint8_t(cc), std::uint8_t(cc * 7), std::uint8_t(255 - cc)};
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                std::memcpy(capture.at(x, y), c, 3);
        ComposeCapture(lens.view(), frame.view(), capture.view(), Rect{0, 0, 256, 256});
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t* f = frame.at(x, y);
                const std::uint8_t* o = lens.at(x, y);
                for (int k = 0; k < 3; ++k)
                    mismatches += o[k] != Blend(f[k], f[3], c[k]);
                mismatches += o[3] != 255;
            }
    }
    EXPECT_EQ(mismatches, 0);
}

// --- capture path and thumbnail path on random data -------------------------------------------

struct RandomCase {
    int width, height;
    // Lies within the picture, with right and bottom exclusive. It may be empty or cover the whole
    // picture.
    Rect content;
    Layout lensLayout, frameLayout, captureLayout;
};

std::vector<RandomCase> RandomCases() {
    // The seed is fixed, so every call returns the same list and both path tests run on the same
    // geometry.
    std::mt19937 gen(20240611);
    std::vector<RandomCase> cases;
    const Layout layouts[] = {Layout::Tight, Layout::Padded, Layout::BottomUp};
    for (int i = 0; i < 300; ++i) {
        RandomCase c;
        c.width = std::uniform_int_distribution<int>(1, 41)(gen);
        c.height = std::uniform_int_distribution<int>(1, 7)(gen);
        const int l = std::uniform_int_distribution<int>(0, c.width)(gen);
        // The right edge is drawn from l upwards, and the bottom edge from t upwards, so the
        // rectangle is never inverted and never leaves the picture. l == r or t == b gives an
        // empty one.
        const int r = std::uniform_int_distribution<int>(l, c.width)(gen);
        const int t = std::uniform_int_distribution<int>(0, c.height)(gen);
        const int b = std::uniform_int_distribution<int>(t, c.height)(gen);
        c.content = Rect{l, t, r, b};
        // The three choices are the base-3 digits of i, so any 27 consecutive cases hold every
        // combination of layouts. For i = 14 the digits are 2, 1, 1: a BottomUp lens with a Padded
        // frame and a Padded capture.
        c.lensLayout = layouts[i % 3];
        c.frameLayout = layouts[(i / 3) % 3];
        c.captureLayout = layouts[(i / 9) % 3];
        cases.push_back(c);
    }
    return cases;
}

TEST(ComposeCapturePath, MatchesPerPixelDefinitionAndTouchesNothingElse) {
    std::mt19937 gen(7);
    for (const RandomCase& c : RandomCases()) {
        const int cw = c.content.right - c.content.left, ch = c.content.bottom - c.content.top;
        Surface32 lens(c.width, c.height, c.lensLayout);
        Surface32 frame(c.width, c.height, c.frameLayout);
        Surface24 capture(cw, ch, c.captureLayout);
        // The lens starts as noise, so a pixel that ComposeCapture fails to write keeps a random
        // value and is counted as wrong.
        lens.FillRandom(gen);
        frame.FillRandom(gen);
        capture.FillRandom(gen);
        // The inputs are compared as whole buffers afterwards: composing must change neither their
        // pixels nor their surroundings.
        const auto frameBefore = frame.snapshot();
        const auto captureBefore = capture.snapshot();

        ComposeCapture(lens.view(), frame.view(), capture.view(), c.content);

        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " content " << c.content.left << ","
                                        << c.content.top << "-" << c.content.right << "," << c.content.bottom);
        long wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* f = frame.at(x, y);
                const std::uint8_t* o = lens.at(x, y);
                // Outside the content the lens must be a plain copy of the frame, alpha included.
                // Only inside is the pixel blended and made opaque.
                if (!c.content.contains(x, y)) {
                    wrong += std::memcmp(o, f, 4) != 0;
                    continue;
                }
                // The capture's origin is the corner of the content: with content.left = 5, lens
                // column 7 shows capture column 2.
                const std::uint8_t* p = capture.at(x - c.content.left, y - c.content.top);
                for (int k = 0; k < 3; ++k)
                    wrong += o[k] != Blend(f[k], f[3], p[k]);
                wrong += o[3] != 255;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(lens.GuardsIntact());
        EXPECT_EQ(frame.snapshot(), frameBefore);
        EXPECT_EQ(capture.snapshot(), captureBefore);
    }
}

TEST(ComposeThumbnailPath, LiftsOnlyTransparentContentPixels) {
    std::mt19937 gen(8);
    std::uniform_int_distribution<int> alpha(0, 3); // plenty of alpha 0 and 1
    for (const RandomCase& c : RandomCases()) {
        Surface32 lens(c.width, c.height, c.lensLayout);
        lens.FillRandom(gen);
        // About a quarter of the pixels get alpha 0 and a quarter alpha 1; the rest keep their
        // random byte. Purely random alphas would be 0 only once in 256 pixels, too seldom to test
        // the lift on small pictures.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (int a = alpha(gen); a < 2)
                    lens.at(x, y)[3] = std::uint8_t(a);
        // The copy has its own buffer, so it keeps the pixels as they were while the lens is
        // changed in place.
        Surface32 before = lens;

        LiftTransparentContent(lens.view(), c.content);

        long wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Only the alpha byte may change, only from 0 to 1 and only inside the content.
                // The colour stays even where it was random under alpha 0, and a pixel that
                // already has alpha 1 must not become 2.
                auto expected = Pixel(before.at(x, y));
                if (c.content.contains(x, y) && expected[3] == 0)
                    expected[3] = 1;
                wrong += Pixel(lens.at(x, y)) != expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(lens.GuardsIntact());
    }
}

TEST(ComposeThumbnailPath, Examples) {
    Surface32 lens(6, 3, Layout::Padded);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(lens.at(x, y), {0, 0, 0, 0});
    SetPixel(lens.at(2, 1), {3, 3, 3, 5});
    SetPixel(lens.at(3, 1), {200, 10, 10, 255});
    // The right and bottom edges are exclusive: this covers columns 1 to 4 of row 1. The pixels at
    // (0, 1) and (5, 1) and the rows above and below are transparent too and must stay so.
    LiftTransparentContent(lens.view(), Rect{1, 1, 5, 2});
    using P = std::array<std::uint8_t, 4>;
    EXPECT_EQ(Pixel(lens.at(1, 1)), (P{0, 0, 0, 1}));
    EXPECT_EQ(Pixel(lens.at(2, 1)), (P{3, 3, 3, 5}));
    EXPECT_EQ(Pixel(lens.at(3, 1)), (P{200, 10, 10, 255}));
    EXPECT_EQ(Pixel(lens.at(4, 1)), (P{0, 0, 0, 1}));
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(Pixel(lens.at(x, 0)), (P{0, 0, 0, 0}));
        EXPECT_EQ(Pixel(lens.at(x, 2)), (P{0, 0, 0, 0}));
    }
    EXPECT_EQ(Pixel(lens.at(0, 1)), (P{0, 0, 0, 0}));
    EXPECT_EQ(Pixel(lens.at(5, 1)), (P{0, 0, 0, 0}));
}

// --- nine-slice ---------------------------------------------------------------------------------

// Source pixels that name their own coordinates: blue = x, green = y.
Surface32 CoordinateSource(int width, int height, Layout layout = Layout::Tight) {
    // The coordinates are readable from blue and green as long as both sizes stay at or below 256.
    // Red and alpha wrap around modulo 256; they are there so that all four bytes of a copied
    // pixel have something to prove.
    Surface32 s(width, height, layout);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(s.at(x, y), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x * 3 + y), std::uint8_t(x * 7 + y * 13)});
    return s;
}

// The documented nearest-neighbour mapping along one axis.
int SourceIndex(int d, int dstLen, int srcLen, int lead, int trail) {
    // The leading margin is copied one to one from the start of the source.
    if (d < lead)
        return d;
    // The trailing margin is aligned with the end: for 150 pixels from 120 with margins of 50, d =
    // 100 gives 120 - 50 = 70 and d = 149 gives 119.
    if (d >= dstLen - trail)
        return srcLen - (dstLen - d);
    // With the same lengths, 20 source pixels spread over 50: d = 52 gives 50 + 2 * 20 / 50 = 50,
    // d = 53 gives 51 and d = 99 gives 69. When the margins fill the destination the divisor would
    // be 0, but then every d has been taken by one of the two branches above.
    return lead + (d - lead) * (srcLen - lead - trail) / (dstLen - lead - trail);
}

struct LensSize {
    int width, height;
    Layout layout;
};

TEST(ComposeNineSlice, LensFrameAtItsSizes) {
    // The centre is 50 pixels wide at 150 and 700 at 800, a whole multiple of the 20 source
    // columns only in the second case. 333 x 217 has a remainder on both axes.
    const LensSize sizes[] = {{150, 150, Layout::Tight}, {800, 800, Layout::BottomUp}, {150, 800, Layout::Padded},
                              {333, 217, Layout::BottomUp}};
    Surface32 source = CoordinateSource(120, 120, Layout::Padded);
    for (const LensSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        Surface32 dst(size.width, size.height, size.layout);
        PaintNineSlice(dst.view(), source.view(), kLensFrameMargins);
        EXPECT_TRUE(dst.GuardsIntact());

        long wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // The 50s written out here and below assume that kLensFrameMargins is 50 on each
                // side; changing that constant means changing this test.
                const int sx = SourceIndex(x, size.width, 120, 50, 50);
                const int sy = SourceIndex(y, size.height, 120, 50, 50);
                wrong += std::memcmp(dst.at(x, y), source.at(sx, sy), 4) != 0;
            }
        EXPECT_EQ(wrong, 0);

        // Corners are exact 50 x 50 copies, at the four corners of the destination.
        const int right = size.width - 50, bottom = size.height - 50;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                // The far corners start at source coordinate 70, which is 120 - 50.
                ASSERT_EQ(Pixel(dst.at(x, y)), Pixel(source.at(x, y)));
                ASSERT_EQ(Pixel(dst.at(right + x, y)), Pixel(source.at(70 + x, y)));
                ASSERT_EQ(Pixel(dst.at(x, bottom + y)), Pixel(source.at(x, 70 + y)));
                ASSERT_EQ(Pixel(dst.at(right + x, bottom + y)), Pixel(source.at(70 + x, 70 + y)));
            }

        // Along the top edge, the 20 centre columns spread over width - 100 columns in order,
        // each replicated a near-equal number of times.
        std::vector<int> runs(20, 0);
        // Starting at 50 makes the first comparison demand that the centre does not reach back
        // into the left margin.
        int previous = 50;
        for (int x = 50; x < right; ++x) {
            // Row 10 lies in the top margin, and the blue byte of a copied pixel is its source
            // column.
            const int sx = dst.at(x, 10)[0];
            ASSERT_GE(sx, previous);
            ASSERT_LT(sx, 70);
            ++runs[static_cast<std::size_t>(sx - 50)];
            previous = sx;
        }
        // For width 150 this is 50 / 20 = 2, so each column is shown 2 or 3 times; for 800 it is
        // 35. A source column that was skipped would have a run of 0 and fail the lower bound.
        const int lo = (size.width - 100) / 20;
        for (int run : runs) {
            EXPECT_GE(run, lo);
            EXPECT_LE(run, lo + 1);
        }
        // Edges stretch only along their length: the left edge keeps every source column.
        for (int y = 50; y < bottom; ++y)
            for (int x = 0; x < 50; ++x)
                ASSERT_EQ(dst.at(x, y)[0], x);
    }
}

TEST(ComposeNineSlice, GeneralMarginsEnlargingAndShrinking) {
    Surface32 source = CoordinateSource(9, 7, Layout::BottomUp);
    // The order is left, top, right, bottom. Against the 9 x 7 source, the zero margins make a
    // plain stretch of the whole picture, and the last entry leaves a centre of a single pixel.
    const NineSliceMargins margins[] = {{2, 1, 3, 2}, {0, 0, 0, 0}, {1, 2, 0, 1}, {4, 3, 4, 3}};
    // The first size equals the source, so with any margins the result must be a plain copy. The
    // others enlarge one axis or both, mostly by factors that are not whole.
    const std::pair<int, int> sizes[] = {{9, 7}, {10, 8}, {11, 9}, {13, 11}, {17, 23}, {41, 7}, {67, 9}};
    for (const NineSliceMargins& m : margins) {
        for (auto [w, h] : sizes) {
            Surface32 dst(w, h, Layout::Padded);
            PaintNineSlice(dst.view(), source.view(), m);
            EXPECT_TRUE(dst.GuardsIntact());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = SourceIndex(x, w, 9, m.left, m.right);
                    const int sy = SourceIndex(y, h, 7, m.top, m.bottom);
                    ASSERT_EQ(Pixel(dst.at(x, y)), Pixel(source.at(sx, sy)))
                        << w << "x" << h << " margins " << m.left << "," << m.top << "," << m.right << ","
                        << m.bottom << " at " << x << "," << y;
                }
        }
    }
    // Shrinking: margins that fill the destination leave no centre; a smaller centre drops pixels.
    const NineSliceMargins m{2, 1, 3, 2};
    // With margins of 2 and 3, width 5 has no centre at all. Width 6 shows only the first of the 4
    // centre columns, and width 7 shows source columns 2 and 4, since 2 + 1 * 4 / 2 = 4.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{6, 4}, std::pair{7, 5}}) {
        Surface32 dst(w, h, Layout::Tight);
        PaintNineSlice(dst.view(), source.view(), m);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Pixel(dst.at(x, y)), Pixel(source.at(SourceIndex(x, w, 9, 2, 3), SourceIndex(y, h, 7, 1, 2))));
    }
}

struct NineSliceError {
    int dstW, dstH, srcW, srcH;
    NineSliceMargins margins;
};

TEST(ComposeNineSlice, RejectsWhatDoesNotFitAndWritesNothing) {
    // Each case breaks one rule. The first two are one pixel short: a destination exactly as large
    // as its margins is accepted, as the shrinking sizes above show. In the last two the source is
    // all margin on one axis while the destination has 50 pixels of centre to fill.
    const NineSliceError cases[] = {
        {99, 150, 120, 120, {50, 50, 50, 50}},  // destination narrower than its margins
        {150, 99, 120, 120, {50, 50, 50, 50}},  // destination lower than its margins
        {150, 150, 100, 120, {50, 50, 51, 50}}, // margins wider than the source
        {150, 150, 120, 120, {-1, 50, 50, 50}}, // negative margin
        {150, 150, 100, 100, {50, 0, 50, 0}},   // no source centre columns to stretch
        {150, 150, 120, 100, {0, 50, 0, 50}},   // no source centre rows to stretch
    };
    for (const NineSliceError& c : cases) {
        Surface32 source = CoordinateSource(c.srcW, c.srcH);
        Surface32 dst(c.dstW, c.dstH, Layout::Padded);
        const auto before = dst.snapshot();
        EXPECT_THROW(PaintNineSlice(dst.view(), source.view(), c.margins), Error)
            << c.dstW << "x" << c.dstH << " from " << c.srcW << "x" << c.srcH;
        // Unchanged memory shows that the sizes are checked before the first pixel is written, so
        // a caller who catches the error still has the old picture.
        EXPECT_EQ(dst.snapshot(), before);
    }
}

TEST(ComposeViews, RejectsMalformedViews) {
    std::vector<std::uint8_t> memory(64, kSentinel);
    std::uint8_t source[4] = {1, 2, 3, 4};
    // A well-formed source, so that the error from PaintNineSlice can only come from the
    // destination.
    const PixelView32 one{source, 1, 1, 4};
    // The null view is refused because it claims to have pixels; a null view of size 0 is accepted
    // by other tests below. The last entry shows that the row length is checked against the size
    // of the stride, not its sign.
    const PixelView32 bad[] = {
        {nullptr, 3, 3, 12},       // no memory
        {memory.data(), -1, 2, 4}, // negative size
        {memory.data(), 3, 2, 8},  // rows of 12 bytes, 8 apart
        {memory.data() + 40, 3, 2, -8},
    };
    for (const PixelView32& v : bad) {
        EXPECT_THROW(PaintNineSlice(v, one, {}), Error) << v.width << "x" << v.height << " stride " << v.stride;
        EXPECT_THROW(ZeroTransparentPixels(v), Error);
        EXPECT_THROW(LiftTransparentContent(v, Rect{}), Error);
    }
    // None of the three functions may have touched the memory behind the bad views before
    // throwing.
    EXPECT_EQ(memory, std::vector<std::uint8_t>(64, kSentinel));
}

// The vector loads stop at the last captured byte: with the capture at the very end of its
// allocation, the address sanitizer sees any read past it.
TEST(ComposeViews, CaptureReadsStayInsideTheRows) {
    for (int width = 1; width <= 13; ++width) {
        // A plain vector instead of a Surface: guard bytes after the pixels would be legal memory
        // and would hide an overlong read.
        std::vector<std::uint8_t> capture(static_cast<std::size_t>(width) * 3 * 2, 77);
        Surface32 lens(width, 2, Layout::Tight);
        Surface32 frame(width, 2, Layout::Tight);
        // With frame alpha 0 the blend returns the captured sample unchanged, so the expected
        // pixel is simply 77 on each lane, made opaque.
        for (int y = 0; y < 2; ++y)
            std::memset(frame.at(0, y), 0, static_cast<std::size_t>(width) * 4); // clear glass
        const PixelView24 tight{capture.data(), width, 2, width * 3};
        // Here the first row read is the one that ends at the end of the allocation; in the tight
        // view it is the last. A shortcut that treats only the final row with care would fail on
        // this one.
        const PixelView24 bottomUp{capture.data() + width * 3, width, 2, -width * 3};
        ComposeCapture(lens.view(), frame.view(), tight, Rect{0, 0, width, 2});
        ComposeCapture(lens.view(), frame.view(), bottomUp, Rect{0, 0, width, 2});
        EXPECT_EQ(Pixel(lens.at(width - 1, 1)), (std::array<std::uint8_t, 4>{77, 77, 77, 255}));
    }
}

// --- image preparation --------------------------------------------------------------------------

TEST(ComposeZeroTransparent, ClearsColourOfTransparentPixelsOnly) {
    Surface32 image(5, 2, Layout::BottomUp);
    using P = std::array<std::uint8_t, 4>;
    // The test for transparency is alpha exactly 0: the third pixel keeps its colour of 255
    // although its alpha is only 1. The last has a single non-zero colour byte, which must be
    // cleared too.
    const P in[5] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 1}, {12, 34, 56, 78}, {1, 0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            SetPixel(image.at(x, y), in[x]);
    ZeroTransparentPixels(image.view());
    const P out[5] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 1}, {12, 34, 56, 78}, {0, 0, 0, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Pixel(image.at(x, y)), out[x]);
    EXPECT_TRUE(image.GuardsIntact());
}

// --- one whole composition ----------------------------------------------------------------------

// A frame image of the artwork's kind: varied alpha, colour at or below alpha, a transparent patch.
Surface32 SyntheticFrame() {
    Surface32 f(120, 120, Layout::Tight);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            // The distance to the nearest border, from 0 to 59, so the alpha forms concentric
            // rings.
            const int edge = std::min(std::min(x, y), std::min(119 - x, 119 - y));
            // Alpha is 0 in the outer 5 rings, climbs from 35 to 133, jumps to 240 to 243 for four
            // rings and then falls from 96 at ring 24 to 61 in the middle.
            const int a = edge < 5 ? 0 : edge < 20 ? edge * 7 : edge < 24 ? 240 + edge - 20 : 120 - edge;
            // Capping the grey at the alpha keeps the pixels valid as premultiplied colour.
            const int grey = std::min(a, (x * 5 + y * 3) % 256);
            SetPixel(f.at(x, y), {std::uint8_t(grey), std::uint8_t(grey / 2), std::uint8_t(grey), std::uint8_t(a)});
        }
    // The patch lies inside the centre, columns and rows 50 to 69, so it is stretched along with
    // it. It ends up in the content of every lens size used, where the thumbnail path has to lift
    // it.
    for (int y = 50; y < 62; ++y)
        for (int x = 53; x < 65; ++x)
            SetPixel(f.at(x, y), {0, 0, 0, 0});
    return f;
}

// The one-pass composition gives exactly the pixels of the separate steps: the nine-slice, then
// the blend (capture path) or the lift (thumbnail path) over it.
TEST(ComposeLens, BothPathsEqualTheStepByStepResult) {
    std::mt19937 gen(3);
    Surface32 artwork = SyntheticFrame();
    Surface32 noise(120, 120, Layout::Padded); // every alpha, colours above alpha too
    noise.FillRandom(gen);
    const std::pair<int, int> sizes[] = {{150, 150}, {251, 163}, {163, 777}, {800, 800}};
    for (Surface32* frameImage : {&artwork, &noise}) {
        for (auto [w, h] : sizes) {
            // The content is 50 pixels smaller than the lens on each axis. It begins at (24, 21),
            // inside the 50-pixel margins, so the blend also runs over corners and edges of the
            // frame and not just over its stretched centre.
            const Rect content{24, 21, w - 26, h - 29};
            Surface32 lens(w, h, Layout::BottomUp);
            Surface32 scratch(w, h, Layout::Padded);
            Surface24 capture(content.width(), content.height(), Layout::BottomUp);
            capture.FillRandom(gen);
            // Holds the nine-slice result by itself; it is the same for both paths, so it is
            // painted once per size.
            Surface32 layer(w, h, Layout::Tight);
            PaintNineSlice(layer.view(), frameImage->view(), kLensFrameMargins);

            for (bool capturePath : {true, false}) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << (capturePath ? " capture" : " thumbnail")
                                                << (frameImage == &noise ? " noise" : " artwork"));
                // The lens is filled anew for each path. Otherwise pixels left over from the
                // capture path could pass for results of the thumbnail path.
                lens.FillRandom(gen);
                // The view needs a name because ComposeLens takes its address; a null pointer
                // there selects the thumbnail path.
                const PixelView24 captureView = capture.view();
                ComposeLens(frameImage->view(), lens.view(), scratch.view(), capturePath ? &captureView : nullptr,
                            content);
                long wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        auto expected = Pixel(layer.at(x, y));
                        if (content.contains(x, y)) {
                            if (capturePath) {
                                const std::uint8_t* c = capture.at(x - content.left, y - content.top);
                                // The alpha is read for all three colours and may become 255 only
                                // after this loop; setting it earlier would blend with the wrong
                                // weight.
                                for (std::size_t k = 0; k < 3; ++k)
                                    expected[k] = Blend(expected[k], expected[3], c[k]);
                                expected[3] = 255;
                            } else if (expected[3] == 0) {
                                expected[3] = 1;
                            }
                        }
                        wrong += Pixel(lens.at(x, y)) != expected;
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_TRUE(lens.GuardsIntact());
                // The scratch view is working memory: its pixels may hold anything afterwards, but
                // nothing outside them may be written.
                EXPECT_TRUE(scratch.GuardsIntact());
            }
        }
    }
}

TEST(ComposeLens, RejectsMismatchedViewsAndLeavesTheLensAlone) {
    Surface32 frameImage = SyntheticFrame();
    Surface32 lens(150, 150, Layout::Padded);
    Surface32 scratch(150, 150, Layout::Tight);
    Surface32 smallScratch(149, 150, Layout::Tight);
    Surface24 capture(100, 100, Layout::Padded);
    Surface24 wrongCapture(100, 99, Layout::Padded);
    Surface32 tinyFrame(100, 120, Layout::Tight);
    // Exactly 100 x 100, the size of the good capture, so the first three calls below each have a
    // single fault.
    const Rect content{24, 21, 124, 121};
    const PixelView24 cap = capture.view(), badCap = wrongCapture.view();
    const auto before = lens.snapshot();
    const auto scratchBefore = scratch.snapshot();

    // In turn: a scratch one column too narrow, a capture one row too short, and a frame image
    // whose 100 columns are all margin, with none left to stretch.
    EXPECT_THROW(ComposeLens(frameImage.view(), lens.view(), smallScratch.view(), &cap, content), Error);
    EXPECT_THROW(ComposeLens(frameImage.view(), lens.view(), scratch.view(), &badCap, content), Error);
    EXPECT_THROW(ComposeLens(tinyFrame.view(), lens.view(), scratch.view(), &cap, content), Error);
    // The content ends one row below the lens. It is then 130 rows high, so the capture of 100
    // rows does not fit it either.
    EXPECT_THROW(ComposeLens(frameImage.view(), lens.view(), scratch.view(), &cap, Rect{24, 21, 124, 151}), Error);
    // Without a capture there is no size to disagree with, so this and the next call test the
    // rectangle itself: one begins left of the lens, the other has its left edge beyond its right.
    EXPECT_THROW(ComposeLens(frameImage.view(), lens.view(), scratch.view(), nullptr, Rect{-1, 0, 10, 10}), Error);
    EXPECT_THROW(ComposeLens(frameImage.view(), lens.view(), scratch.view(), nullptr, Rect{30, 0, 10, 10}), Error);
    EXPECT_THROW(ComposeCapture(lens.view(), smallScratch.view(), cap, content), Error);
    EXPECT_THROW(LiftTransparentContent(lens.view(), Rect{0, 0, 151, 1}), Error);
    // All the calls share this one comparison, so none of them may have written to the lens or the
    // scratch before throwing.
    EXPECT_EQ(lens.snapshot(), before);
    EXPECT_EQ(scratch.snapshot(), scratchBefore);
}

TEST(ComposeLens, RejectsViewsThatShareMemory) {
    Surface32 frameImage = SyntheticFrame();
    Surface32 lens(150, 150, Layout::Tight);
    Surface32 scratch(150, 150, Layout::Tight);
    Surface24 capture(100, 100, Layout::Tight);
    const Rect content{24, 21, 124, 121};
    const PixelView32 l = lens.view();
    // A capture view laid over the lens's own rows, as a mixed-up caller might pass it.
    const PixelView24 insideLens{l.bits + 4096, 100, 100, 300};
    const PixelView24 cap = capture.view();
    const PixelView24 capOverScratch{scratch.view().bits, 100, 100, 300};

    // The pairs in turn: lens and frame, lens and capture, lens and scratch, scratch and capture,
    // frame image and lens, and finally source and destination of the nine-slice.
    EXPECT_THROW(ComposeCapture(l, l, cap, content), Error);
    EXPECT_THROW(ComposeCapture(l, scratch.view(), insideLens, content), Error);
    EXPECT_THROW(ComposeLens(frameImage.view(), l, l, &cap, content), Error);
    EXPECT_THROW(ComposeLens(frameImage.view(), l, scratch.view(), &capOverScratch, content), Error);
    EXPECT_THROW(ComposeLens(l, l, scratch.view(), nullptr, content), Error);
    EXPECT_THROW(PaintNineSlice(l, PixelView32{l.bits, 120, 120, 600}, kLensFrameMargins), Error);
    EXPECT_TRUE(lens.GuardsIntact());
}

// --- capture enlarged from the small source ---------------------------------------------------

// The enlargement written out per pixel: the capture pixel (x, y) shows the source pixel whose span
// holds its centre, the left or upper one where the centre lies on a border.
int Under(int d, int srcLen, int dstLen) { return static_cast<int>(((2 * d + 1) * static_cast<long>(srcLen) - 1) / (2L * dstLen)); }

// Copies three of the four source bytes, so the alpha never reaches the capture. The 1 that Under
// subtracts settles ties: for d = 12 of 100 from 16 the centre lies at 25 * 16 / 200 = 2 exactly,
// and 399 / 200 gives 1, the left pixel.
Surface24 ReferenceEnlargement(Surface32& source, int width, int height) {
    Surface24 capture(width, height, Layout::Tight);
    const PixelView32 s = source.view();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(capture.at(x, y), source.at(Under(x, s.width, width), Under(y, s.height, height)), 3);
    return capture;
}

TEST(ComposeEnlargement, SourceIndexExamples) {
    struct Case {
        int d, srcLen, dstLen, expected;
    };
    // The expected values are written out rather than taken from Under, so the two formulas are
    // not merely compared with each other. For d = 50 of 101 from 50, the result is (101 * 50 - 1)
    // / 202 = 24.
    const Case cases[] = {
        {0, 50, 100, 0},   {1, 50, 100, 0},   {2, 50, 100, 1},  {99, 50, 100, 49},
        {12, 16, 100, 1},  {13, 16, 100, 2},  // 100 div 6 = 16: the centre of 12 lies on a border, taking the left
        {47, 50, 101, 23}, {48, 50, 101, 24}, {50, 50, 101, 24}, {51, 50, 101, 25}, // 101 div 2: 24 three times
        {0, 6, 100, 0},    {8, 6, 100, 0},    {9, 6, 100, 0},   {10, 6, 100, 0},  {99, 6, 100, 5},
        {374, 375, 750, 187}, {749, 46, 750, 45},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StretchSourceIndex(c.d, c.srcLen, c.dstLen), c.expected)
            << c.d << " of " << c.dstLen << " from " << c.srcLen;
}

// Every source pixel is shown, in order, for every length the lens can enlarge, and at factor 1
// the enlargement is a copy.
TEST(ComposeEnlargement, SourceIndexCoversTheSourceInOrder) {
    long wrong = 0;
    // Source lengths go up by 1 as far as 60 and by 7 after that, which keeps the triple loop
    // short. Factor 1 is therefore reached for each length up to 60 and then for 67, 74 and so on.
    for (int dstLen = 1; dstLen <= 750; ++dstLen)
        for (int srcLen = 1; srcLen <= dstLen; srcLen += srcLen < 60 ? 1 : 7) {
            int previous = 0;
            for (int d = 0; d < dstLen; ++d) {
                const int s = StretchSourceIndex(d, srcLen, dstLen);
                // The index may stay or go up by one. Together with the check that the last one is
                // srcLen - 1, this rules out skipped pixels and steps backwards.
                wrong += s != previous && s != previous + 1;
                if (srcLen == dstLen)
                    wrong += s != d;
                previous = s;
            }
            wrong += previous != srcLen - 1;
        }
    EXPECT_EQ(wrong, 0);
}

struct EnlargeCase {
    // The zoom asked for; the source size is the quotient rounded down. The real factor can be
    // larger: 100 at zoom 16 has a source of 6 pixels, each shown 16 or 17 times.
    int width, height, scale;
};

TEST(ComposeEnlargement, CaptureFromSourceAtLensSizesAndZooms) {
    std::mt19937 gen(11);
    // Width and height are those of the capture itself here. Zoom 1 must give a plain copy, and 13
    // x 3 at zoom 3 has a source of 4 x 1, a single row.
    const EnlargeCase cases[] = {{100, 100, 2}, {100, 100, 16}, {200, 200, 3}, {750, 750, 2}, {750, 750, 16},
                                 {101, 749, 5}, {555, 123, 7},  {7, 5, 1},     {13, 3, 3}};
    const Layout layouts[] = {Layout::Tight, Layout::Padded, Layout::BottomUp};
    int n = 0;
    for (const EnlargeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " zoom " << c.scale);
        Surface32 source(c.width / c.scale, c.height / c.scale, layouts[n % 3]);
        // n goes up between the two uses, so source and capture never have the same layout: first
        // Tight into Padded, then Padded into BottomUp, then BottomUp into Tight.
        Surface24 capture(c.width, c.height, layouts[++n % 3]);
        source.FillRandom(gen);
        const auto sourceBefore = source.snapshot();
        EnlargeCapture(capture.view(), source.view());
        Surface24 expected = ReferenceEnlargement(source, c.width, c.height);
        long wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += std::memcmp(capture.at(x, y), expected.at(x, y), 3) != 0;
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(capture.GuardsIntact());
        // The source may be read but not changed, its padding and guards included.
        EXPECT_EQ(source.snapshot(), sourceBefore);
    }
}

// The fused capture path gives exactly the pixels of the separate steps: nine-slice, enlargement,
// blend. Sizes whose content widths leave every remainder of the four-pixel groups, zooms whose
// factors are not whole, and sources whose alpha bytes are noise (they must not show).
TEST(ComposeLensEnlarged, EqualsNineSliceEnlargeAndBlend) {
    std::mt19937 gen(5);
    Surface32 artwork = SyntheticFrame();
    Surface32 noise(120, 120, Layout::Padded);
    noise.FillRandom(gen);
    // Zoom 2 of an even width doubles every pixel; short runs (below 4) and long runs are enlarged
    // in two other ways: all three are here, with tails of every length.
    const EnlargeCase cases[] = {{150, 150, 2}, {150, 150, 16}, {250, 250, 4},  {800, 800, 2},  {800, 800, 16},
                                 {251, 250, 2}, {251, 163, 3},  {163, 777, 7},  {799, 151, 5},  {153, 154, 11},
                                 {150, 152, 1}, {156, 800, 2},  {158, 301, 2}};
    const Layout layouts[] = {Layout::Tight, Layout::Padded, Layout::BottomUp};
    int n = 0;
    for (const EnlargeCase& c : cases) {
        for (Surface32* frameImage : {&artwork, &noise}) {
            // Counted per frame image rather than per case, so the artwork and the noise run with
            // different layouts. Source, lens and scratch always have three different ones.
            ++n;
            const int w = c.width, h = c.height;
            const Rect content{24, 21, w - 26, h - 29};
            SCOPED_TRACE(testing::Message() << w << "x" << h << " zoom " << c.scale
                                            << (frameImage == &noise ? " noise" : " artwork"));
            Surface32 source(content.width() / c.scale, content.height() / c.scale, layouts[n % 3]);
            Surface32 lens(w, h, layouts[(n + 1) % 3]);
            Surface32 scratch(w, h, layouts[(n + 2) % 3]);
            source.FillRandom(gen);
            lens.FillRandom(gen);
            // Noise in the scratch shows up in the lens if the function reads a part of it that it
            // has not written first.
            scratch.FillRandom(gen);
            const auto sourceBefore = source.snapshot();

            Surface32 layer(w, h, Layout::Tight);
            Surface32 expected(w, h, Layout::Tight);
            // The expected picture comes from the simple reference and from the separate functions
            // tested above, so a failure here alone points to the fused path.
            Surface24 capture = ReferenceEnlargement(source, content.width(), content.height());
            PaintNineSlice(layer.view(), frameImage->view(), kLensFrameMargins);
            ComposeCapture(expected.view(), layer.view(), capture.view(), content);

            ComposeLensEnlarged(frameImage->view(), lens.view(), scratch.view(), source.view(), content);

            long wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += std::memcmp(lens.at(x, y), expected.at(x, y), 4) != 0;
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(lens.GuardsIntact());
            EXPECT_TRUE(scratch.GuardsIntact());
            EXPECT_EQ(source.snapshot(), sourceBefore);
        }
    }
}

TEST(ComposeLensEnlarged, RejectsSourcesThatDoNotFitAndWritesNothing) {
    Surface32 frameImage = SyntheticFrame();
    Surface32 lens(150, 150, Layout::Padded);
    Surface32 scratch(150, 150, Layout::Tight);
    Surface32 source(50, 50, Layout::Padded);
    // One pixel more than the 100 x 100 content on one axis: a source may be enlarged or copied,
    // but not shrunk.
    Surface32 wide(101, 50, Layout::Tight), tall(50, 101, Layout::Tight);
    Surface24 capture(100, 100, Layout::Tight);
    const Rect content{24, 21, 124, 121};
    const PixelView32 l = lens.view(), s = source.view();
    const PixelView32 empty{nullptr, 0, 0, 0};
    // These views are well-formed and small enough to fit the content; they fail only because they
    // lie in memory that the call writes to. overlappingRows fails by itself, with rows of 200
    // bytes only 100 apart.
    const PixelView32 sourceInLens{l.bits + 4096, 50, 50, 200};
    const PixelView32 sourceInScratch{scratch.view().bits, 50, 50, 200};
    const PixelView32 overlappingRows{s.bits, 50, 50, 100};
    const PixelView32 sourceInCapture{capture.view().bits, 20, 20, 80};
    const auto before = lens.snapshot();
    const auto captureBefore = capture.snapshot();

    for (const PixelView32& bad : {wide.view(), tall.view(), empty, overlappingRows, sourceInLens, sourceInScratch})
        EXPECT_THROW(ComposeLensEnlarged(frameImage.view(), l, scratch.view(), bad, content), Error)
            << bad.width << "x" << bad.height << " stride " << bad.stride;
    for (const PixelView32& bad : {wide.view(), tall.view(), empty, overlappingRows, sourceInCapture})
        EXPECT_THROW(EnlargeCapture(capture.view(), bad), Error) << bad.width << "x" << bad.height;
    // What ComposeLens rejects, this does too.
    EXPECT_THROW(ComposeLensEnlarged(frameImage.view(), l, l, s, content), Error);
    // The temporary surface lives until the end of the full expression, so its view stays valid
    // during the call.
    EXPECT_THROW(ComposeLensEnlarged(frameImage.view(), l, Surface32(149, 150, Layout::Tight).view(), s, content), Error);
    EXPECT_THROW(ComposeLensEnlarged(Surface32(100, 120, Layout::Tight).view(), l, scratch.view(), s, content), Error);
    EXPECT_THROW(ComposeLensEnlarged(frameImage.view(), l, scratch.view(), s, Rect{24, 21, 124, 151}), Error);
    EXPECT_THROW(ComposeLensEnlarged(l, l, scratch.view(), s, content), Error);
    // Must come before the next call, which succeeds and overwrites the lens.
    EXPECT_EQ(lens.snapshot(), before);
    EXPECT_EQ(capture.snapshot(), captureBefore);

    // An empty content rectangle needs no source; the lens is then just the frame.
    ComposeLensEnlarged(frameImage.view(), l, scratch.view(), empty, Rect{24, 21, 24, 121});
    Surface32 layer(150, 150, Layout::Tight);
    PaintNineSlice(layer.view(), frameImage.view(), kLensFrameMargins);
    for (int y = 0; y < 150; ++y)
        ASSERT_EQ(std::memcmp(lens.at(0, y), layer.at(0, y), 150 * 4), 0) << "row " << y;
}

// ---- comparing captures

TEST(SamePixels, EveryByteOfEveryPixelCountsAndNothingElse) {
    std::mt19937 gen(7);
    for (int width : {1, 15, 16, 17, 100, 375})
        for (Layout layout : {Layout::Tight, Layout::Padded, Layout::BottomUp}) {
            SCOPED_TRACE("width " + std::to_string(width) + " layout " + std::to_string(static_cast<int>(layout)));
            Surface32 a(width, 3, Layout::Tight);
            a.FillRandom(gen);
            Surface32 b(width, 3, layout);
            // Copied row by row because the two surfaces can differ in stride and direction; a
            // single memcpy would carry the wrong bytes.
            for (int y = 0; y < 3; ++y) std::memcpy(b.at(0, y), a.at(0, y), static_cast<std::size_t>(width) * 4);
            EXPECT_TRUE(SamePixels(a.view(), b.view())) << "the same pixels, in memory laid out otherwise";
            // One byte changed anywhere (the alpha byte included) makes them differ.
            for (const auto& [x, y, byte] : {std::tuple{0, 0, 0}, std::tuple{width - 1, 2, 3},
                                            std::tuple{width / 2, 1, 2}, std::tuple{width - 1, 0, 1}}) {
                // Flipping one bit always changes the byte, and doing it again restores it, so
                // each round starts from equal pictures. The four places cover all three rows and
                // all four bytes of a pixel, even at width 1, where the columns coincide.
                b.at(x, y)[byte] ^= 0x10;
                EXPECT_FALSE(SamePixels(a.view(), b.view())) << "pixel (" << x << ", " << y << ") byte " << byte;
                b.at(x, y)[byte] ^= 0x10;
            }
        }
    // These are never filled, so every byte is the sentinel and the rows they have in common are
    // equal. Only the sizes can make the answer false.
    Surface32 small(10, 3, Layout::Tight), shorter(10, 2, Layout::Tight), narrower(9, 3, Layout::Tight);
    EXPECT_FALSE(SamePixels(small.view(), shorter.view()));
    EXPECT_FALSE(SamePixels(small.view(), narrower.view()));
    // Two views without pixels or memory count as equal, so a null pointer with size 0 is valid
    // input here.
    EXPECT_TRUE(SamePixels(PixelView32{}, PixelView32{}));
}

} // namespace
} // namespace vz::core
