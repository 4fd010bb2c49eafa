// The committed lens frame artwork (resources/magn.png, written by tools/framegen): its file format
// and, decoded as the lens loads it, the layout the lens relies on.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/compose.hpp"
#include "core/png.hpp"

namespace vz::core {
namespace {

constexpr int kSize = 120;
// Glass: the content rectangle of a 120 x 120 lens, columns 24..93, rows 21..90.
constexpr int kGlassLeft = 24, kGlassTop = 21, kGlassRight = 93, kGlassBottom = 90;
constexpr int kHighlightRow = 21;

std::vector<std::uint8_t> ReadFrameFile() {
    const std::string path = std::string(VZ_RESOURCES_DIR) + "/magn.png";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decoded once, with the display gamma correction, as the lens decodes it.
const Image& Frame() {
    static const Image image = DecodePng(ReadFrameFile());
    return image;
}

struct Px {
    int r, g, b, a;
};

Px At(const Image& im, int x, int y) {
    const std::uint8_t* p = &im.pixels[(static_cast<std::size_t>(y) * im.width + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}

bool InGlass(int x, int y) { return x >= kGlassLeft && x <= kGlassRight && y >= kGlassTop && y <= kGlassBottom; }

std::string Where(int x, int y) { return "at (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           std::uint32_t{d[at + 3]};
}

TEST(FrameFile, IsRgba8NotInterlacedWithGamma045) {
    const std::vector<std::uint8_t> d = ReadFrameFile();
    ASSERT_GT(d.size(), 8u + 25u);
    // Walk the chunks; the decoder checks CRCs and order, here only what it does not report.
    std::size_t at = 8;
    std::vector<std::string> types;
    std::uint32_t gamma = 0;
    while (at + 12 <= d.size()) {
        const std::uint32_t len = Be32(d, at);
        ASSERT_LE(at + 12 + len, d.size());
        const std::string type(reinterpret_cast<const char*>(&d[at + 4]), 4);
        types.push_back(type);
        if (type == "IHDR") {
            ASSERT_EQ(len, 13u);
            EXPECT_EQ(Be32(d, at + 8), 120u);
            EXPECT_EQ(Be32(d, at + 12), 120u);
            EXPECT_EQ(d[at + 16], 8) << "bit depth";
            EXPECT_EQ(d[at + 17], 6) << "colour type";
            EXPECT_EQ(d[at + 20], 0) << "interlace";
        }
        if (type == "gAMA") {
            ASSERT_EQ(len, 4u);
            gamma = Be32(d, at + 8);
        }
        at += 12 + len;
    }
    EXPECT_EQ(at, d.size());
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    EXPECT_EQ(gamma, 45000u);

    const Image& im = Frame();
    EXPECT_EQ(im.width, kSize);
    EXPECT_EQ(im.height, kSize);
}

TEST(FrameLayout, ShadowAlongTheMiddleRow) {
    const Image& im = Frame();
    const int ramp[15] = {2, 4, 7, 11, 16, 22, 29, 36, 45, 54, 64, 75, 87, 100, 114};
    for (int i = 0; i < 15; ++i) {
        for (const int x : {5 + i, 112 - i}) {
            const Px p = At(im, x, 60);
            EXPECT_EQ(p.a, ramp[i]) << Where(x, 60);
            EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0) << "shadow not black " << Where(x, 60);
        }
    }
}

TEST(FrameLayout, TransparentBorderCornersAndPatch) {
    const Image& im = Frame();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool border = x <= 4 || x >= 113 || y <= 4 || y >= 113;
            const bool patch = x >= 53 && x <= 64 && y >= 50 && y <= 61;
            if (border || patch) {
                EXPECT_EQ(At(im, x, y).a, 0) << Where(x, y);
            }
        }
    }
    // The corners are cut off: where the straight sides of the shadow begin at alpha 2, the
    // diagonal corners are already clear.
    const std::pair<int, int> corners[] = {{5, 5}, {112, 5}, {5, 112}, {112, 112}, {7, 7}, {110, 110}};
    for (const auto& [x, y] : corners) EXPECT_EQ(At(im, x, y).a, 0) << Where(x, y);
}

TEST(FrameLayout, RimIsAnOpaqueBevelLitFromTheTopLeft) {
    const Image& im = Frame();
    // The four rim pixels at the middle of each side, listed from the outer edge inwards.
    struct Side {
        const char* name;
        int x0, y0, dx, dy;
    };
    const Side sides[] = {{"left", 20, 60, 1, 0}, {"right", 97, 60, -1, 0}, {"top", 60, 17, 0, 1}, {"bottom", 60, 94, 0, -1}};
    double mean[4] = {};
    for (int s = 0; s < 4; ++s) {
        const Side& side = sides[s];
        for (int k = 0; k < 4; ++k) {
            const int x = side.x0 + k * side.dx, y = side.y0 + k * side.dy;
            const Px p = At(im, x, y);
            EXPECT_GE(p.a, 237) << side.name << " " << Where(x, y);
            EXPECT_TRUE(p.r == p.g && p.g == p.b) << "not grey " << side.name << " " << Where(x, y);
            EXPECT_GE(p.g, 105 - 1) << side.name << " " << Where(x, y);
            EXPECT_LE(p.g, 245 + 1) << side.name << " " << Where(x, y);
            mean[s] += p.g / 4.0;
        }
        // Just outside the rim lies shadow, just inside it glass: the rim is exactly four wide.
        EXPECT_LT(At(im, side.x0 - side.dx, side.y0 - side.dy).a, 237) << side.name;
        EXPECT_LT(At(im, side.x0 + 4 * side.dx, side.y0 + 4 * side.dy).a, 237) << side.name;
    }
    EXPECT_GT(mean[0], mean[1] + 10) << "left rim should be lighter than the right";
    EXPECT_GT(mean[2], mean[3] + 10) << "top rim should be lighter than the bottom";
}

TEST(FrameLayout, GlassDarkAtTheSideRimsClearingTowardsTheMiddle) {
    const Image& im = Frame();
    for (int y = 30; y <= 80; ++y) {
        for (const int x : {kGlassLeft, kGlassRight}) {
            EXPECT_GE(At(im, x, y).a, 108) << Where(x, y);
            EXPECT_LE(At(im, x, y).a, 120) << Where(x, y);
        }
    }
    // Along the middle row the tint only falls from either rim to the clear middle.
    for (int x = kGlassLeft + 1; x <= 59; ++x)
        EXPECT_LE(At(im, x, 60).a, At(im, x - 1, 60).a) << Where(x, 60);
    for (int x = kGlassRight - 1; x >= 60; --x)
        EXPECT_LE(At(im, x, 60).a, At(im, x + 1, 60).a) << Where(x, 60);
    // The glass is black apart from its highlight line.
    for (int y = kGlassTop + 1; y <= kGlassBottom; ++y) {
        for (int x = kGlassLeft; x <= kGlassRight; ++x) {
            const Px p = At(im, x, y);
            if (p.a != 0) {
                EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0) << Where(x, y);
            }
        }
    }
}

TEST(FrameLayout, HighlightLineUnderTheTopRim) {
    const Image& im = Frame();
    for (int x = kGlassLeft; x <= kGlassRight; ++x) {
        const Px p = At(im, x, kHighlightRow);
        EXPECT_TRUE(p.r == p.g && p.g == p.b) << Where(x, kHighlightRow);
        EXPECT_GE(p.g, 237 - 1) << Where(x, kHighlightRow);
        EXPECT_LE(p.g, 241 + 1) << Where(x, kHighlightRow);
        EXPECT_GE(p.a, 219) << Where(x, kHighlightRow);
        EXPECT_LE(p.a, 222) << Where(x, kHighlightRow);
    }
}

// The lens paints the frame as a nine-slice with 50-pixel margins. The centre slice (columns and
// rows 50..69) is stretched both ways, so it may hold only near-clear glass and the transparent
// patch. The edge slices are stretched along their length only; the vignette, highlight, rim and
// shadow they carry across their width stay as drawn, but must not change along the length, or
// the stretch would smear a step into a visible band.
TEST(FrameLayout, NineSliceStretchesWithoutArtefacts) {
    const Image& im = Frame();
    for (int y = 50; y <= 69; ++y)
        for (int x = 50; x <= 69; ++x) EXPECT_LE(At(im, x, y).a, 8) << Where(x, y);

    auto same = [](const Px& p, const Px& q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; };
    for (int y = 0; y < kSize; ++y) {
        if (y >= 50 && y <= 69) continue;
        for (int x = 51; x <= 69; ++x) EXPECT_TRUE(same(At(im, x, y), At(im, 50, y))) << "top/bottom edge " << Where(x, y);
    }
    for (int x = 0; x < kSize; ++x) {
        if (x >= 50 && x <= 69) continue;
        for (int y = 51; y <= 69; ++y) EXPECT_TRUE(same(At(im, x, y), At(im, x, 50))) << "left/right edge " << Where(x, y);
    }
    // Where an edge slice meets the centre, its glass is as clear as the centre's.
    for (int i = 50; i <= 69; ++i) {
        EXPECT_LE(At(im, i, 49).a, 8) << Where(i, 49);
        EXPECT_LE(At(im, i, 70).a, 8) << Where(i, 70);
        EXPECT_LE(At(im, 49, i).a, 8) << Where(49, i);
        EXPECT_LE(At(im, 70, i).a, 8) << Where(70, i);
    }
}

// Outside the glass the lens hands the frame's values to the window manager as premultiplied
// alpha, so no colour sample may exceed its alpha there. The black glass keeps that too; only the
// highlight line, which the capture path blends as straight colour, is brighter than its alpha.
TEST(FrameLayout, ColourNeverAboveAlphaOutsideTheHighlight) {
    const Image& im = Frame();
    int checked = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Px p = At(im, x, y);
            if (p.a == 0) continue; // zeroed on loading
            if (InGlass(x, y) && y == kHighlightRow) continue;
            EXPECT_LE(p.r, p.a) << Where(x, y);
            EXPECT_LE(p.g, p.a) << Where(x, y);
            EXPECT_LE(p.b, p.a) << Where(x, y);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
}

// The lens as the plug-in composes it (the loaded artwork nine-sliced to the lens's size and
// blended over the capture) over a flat page of one colour. The glass's tint falls off from the
// rims within 21 pixels and stops there, so what lies further inside is one flat colour, and
// nearer the rims the tint only ever clears inwards: any edge inside the glass breaks one or the
// other. The highlight line under the top rim is a drawn line and is left out.
TEST(FrameOnAFlatPage, GlassShowsNoEdge) {
    Image frame = Frame();
    ZeroTransparentPixels(frame.view());
    constexpr int kReach = 21;
    struct Colour {
        std::uint8_t r, g, b;
    };
    const Colour colours[] = {{255, 255, 255}, {255, 253, 245}, {128, 128, 128}, {20, 20, 20}, {0, 0, 255}, {0, 0, 0}};
    const std::pair<int, int> sizes[] = {{150, 150}, {163, 777}, {400, 250}, {800, 800}};
    for (const auto& [w, h] : sizes) {
        const Rect content{24, 21, w - 26, h - 29};
        for (const Colour& c : colours) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " over " << int(c.r) << "," << int(c.g) << ","
                                            << int(c.b));
            std::vector<std::uint8_t> page(static_cast<std::size_t>(content.width()) * content.height() * 4);
            for (std::size_t i = 0; i < page.size(); i += 4) {
                page[i] = c.b;
                page[i + 1] = c.g;
                page[i + 2] = c.r;
            }
            std::vector<std::uint8_t> lens(static_cast<std::size_t>(w) * h * 4), scratch(lens.size());
            ComposeLensEnlarged(frame.view(), PixelView32{lens.data(), w, h, w * 4},
                                PixelView32{scratch.data(), w, h, w * 4},
                                PixelView32{page.data(), content.width(), content.height(), content.width() * 4},
                                content);
            auto at = [&](int x, int y, int channel) { return int{lens[(static_cast<std::size_t>(y) * w + x) * 4 + channel]}; };

            // Rows below the highlight line, in lens coordinates.
            const int left = content.left, right = content.right - 1, top = content.top + 1, bottom = content.bottom - 1;
            const int midX = (left + right) / 2, midY = (top + bottom) / 2;
            int edges = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int middle = at(midX, midY, ch);
                for (int y = top + kReach; y <= bottom - kReach; ++y)
                    for (int x = left + kReach; x <= right - kReach; ++x)
                        if (at(x, y, ch) != middle && ++edges <= 3)
                            ADD_FAILURE() << "middle not flat at (" << x << ", " << y << ") channel " << ch << ": "
                                          << at(x, y, ch) << " against " << middle;
                for (int y = top; y <= bottom; ++y) {
                    for (int x = left + 1; x <= midX; ++x)
                        if (at(x, y, ch) < at(x - 1, y, ch) && ++edges <= 3)
                            ADD_FAILURE() << "darker again at (" << x << ", " << y << ") channel " << ch;
                    for (int x = right - 1; x >= midX; --x)
                        if (at(x, y, ch) < at(x + 1, y, ch) && ++edges <= 3)
                            ADD_FAILURE() << "darker again at (" << x << ", " << y << ") channel " << ch;
                }
                for (int x = left; x <= right; ++x) {
                    for (int y = top + 1; y <= midY; ++y)
                        if (at(x, y, ch) < at(x, y - 1, ch) && ++edges <= 3)
                            ADD_FAILURE() << "darker again at (" << x << ", " << y << ") channel " << ch;
                    for (int y = bottom - 1; y >= midY; --y)
                        if (at(x, y, ch) < at(x, y + 1, ch) && ++edges <= 3)
                            ADD_FAILURE() << "darker again at (" << x << ", " << y << ") channel " << ch;
                }
            }
            EXPECT_EQ(edges, 0);
        }
    }
}

TEST(FrameLoad, TransparentPixelsBecomeZero) {
    Image im = Frame();
    // The artwork stores white transparent pixels, so the zeroing has something to do.
    int white = 0, black = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const Px p = At(im, x, y);
            if (p.a != 0) continue;
            if (p.r == 255 && p.g == 255 && p.b == 255) ++white;
            if (p.r == 0 && p.g == 0 && p.b == 0) ++black;
        }
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);

    const std::vector<std::uint8_t> before = im.pixels;
    ZeroTransparentPixels(im.view());
    for (std::size_t i = 0; i < im.pixels.size(); i += 4) {
        if (before[i + 3] == 0) {
            EXPECT_TRUE(im.pixels[i] == 0 && im.pixels[i + 1] == 0 && im.pixels[i + 2] == 0 && im.pixels[i + 3] == 0)
                << "pixel " << i / 4;
        } else {
            EXPECT_TRUE(std::equal(&before[i], &before[i] + 4, &im.pixels[i])) << "pixel " << i / 4;
        }
    }
}

} // namespace
} // namespace vz::core
