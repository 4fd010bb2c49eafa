// framegen: writes the lens frame artwork, a 120 x 120 RGBA PNG with a gAMA chunk of 45000.
//
//   framegen resources/magn.png
//
// The output is committed; run this again only to change the artwork. It is fully determined by
// the code below (fixed supersampling, no randomness), so every run writes the same bytes.
//
// Layout (x right, y down; the glass box is the content rectangle of a 120 x 120 lens, whose frame
// margins are 24, 21, 26 and 29):
//   glass    columns 24..93, rows 21..90: black, a vignette from the rims (114 at the side rims,
//            108 under the top rim, 120 above the bottom rim, somewhat more in the corners)
//            falling to fully clear (alpha 0) within 21 pixels;
//            row 21 is a light highlight line; columns 53..64 of rows 50..61 are fully transparent,
//            as all the clear glass around them is: a clear floor with any tint at all would show
//            the patch, stretched by the nine-slice, as a lighter rectangle in the glass's middle.
//   rim      a bevel 4 pixels wide around the glass (outer corners rounded by the same 4 pixels),
//            lit from the top left.
//   shadow   black, 15 pixels wide, dropped 3 pixels, so it reaches 12 pixels above the rim and 18
//            below it; its corners round off, leaving the image corners and a 5-pixel outer border
//            fully transparent.
//
// How the lens stretches this (nine-slice, 50-pixel margins): the centre slice, columns and rows
// 50..69, is the only part stretched both ways, so it holds nothing but clear glass (alpha 0). The
// edge slices (columns 50..69 of rows 0..49 and 70..119, rows 50..69 of columns 0..49 and 70..119)
// are stretched along their length only; everything in them, rim,
// shadow, vignette and highlight, is uniform along that length, so a stretched edge shows no seam.
// The vignette reaches its floor within 21 pixels of every rim (21 is the bottom margin of the
// content that stays unscaled), which is what makes both hold.
//
// Colour samples outside the glass are premultiplied (colour at or below alpha), because the lens
// hands the frame's stored values to the window manager as premultiplied alpha there. Inside the
// glass the values are straight, since the lens blends them over the capture; the glass is black,
// so only the highlight line has colour above alpha. Fully transparent pixels are stored white
// outside the glass and black in the glass; the loader zeroes both.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/png_write.hpp"

namespace {

constexpr int kSize = 120;

// Glass box in continuous coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1).
constexpr double kGlassLeft = 24, kGlassTop = 21, kGlassRight = 94, kGlassBottom = 91;
constexpr double kRimWidth = 4;
constexpr double kShadowDrop = 3;
constexpr double kShadowWidth = 15; // beside the side rims

// Shadow alpha by step inwards from its outer edge: index 0 is the outermost shadow pixel, 14 the
// one next to a side rim; 15..17 lie under the rim or, as the shadow is dropped, below the bottom
// rim.
constexpr std::array<double, 18> kShadowRamp = {2,  4,  7,  11, 16,  22,  29,  36,  45,
                                                54, 64, 75, 87, 100, 114, 128, 142, 156};

// Glass vignette: alpha at the rim, per side, falling to kGlassFloor over kVignetteReach pixels.
constexpr double kGlassAtSideRim = 114, kGlassAtTopRim = 108, kGlassAtBottomRim = 120;
constexpr double kGlassFloor = 0;
constexpr double kVignetteReach = 21;

constexpr int kPatchLeft = 53, kPatchTop = 50, kPatchSize = 12;

constexpr int kSuper = 16; // rim supersampling per axis

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Distance from a point to a box (0 inside), with the offset from the nearest box point.
double BoxDistance(double px, double py, double left, double top, double right, double bottom, double* ox,
                   double* oy) {
    const double dx = px < left ? px - left : (px > right ? px - right : 0.0);
    const double dy = py < top ? py - top : (py > bottom ? py - bottom : 0.0);
    if (ox) *ox = dx;
    if (oy) *oy = dy;
    return std::hypot(dx, dy);
}

double ShadowAlpha(int x, int y) {
    // Measured from pixel centres; on the straight sides the index comes out a whole number, so the
    // ramp values appear exactly.
    const double d = BoxDistance(x + 0.5, y + 0.5, kGlassLeft, kGlassTop + kShadowDrop, kGlassRight,
                                 kGlassBottom + kShadowDrop, nullptr, nullptr);
    const double index = (kShadowWidth - 1.0 + kRimWidth + 0.5) - d;
    if (index <= -1.0) return 0;
    if (index < 0.0) return kShadowRamp[0] * (index + 1.0); // fade the rounded corners out
    if (index >= static_cast<double>(kShadowRamp.size() - 1)) return kShadowRamp.back();
    const auto i = static_cast<std::size_t>(index);
    const double f = index - static_cast<double>(i);
    return kShadowRamp[i] + (kShadowRamp[i + 1] - kShadowRamp[i]) * f;
}

// Grey of the bevel at depth s (0 at the glass, 1 at the outer edge) with outward direction (nx, ny).
double BevelGrey(double s, double nx, double ny) {
    constexpr double kPi = 3.14159265358979323846;
    // Cross-section: a narrow lip facing the glass, then a crown that rounds off outwards.
    double tilt;
    if (s < 0.2) {
        tilt = -35.0;
    } else {
        tilt = 8.0 + 67.0 * std::pow((s - 0.2) / 0.8, 1.6);
    }
    tilt *= kPi / 180.0;
    const double nz = std::cos(tilt);
    const double nxy = std::sin(tilt);
    const double n[3] = {nxy * nx, nxy * ny, nz};
    // Light from the top left and somewhat in front; viewer straight ahead.
    double l[3] = {-0.9, -1.0, 1.1};
    const double ll = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (double& c : l) c /= ll;
    double h[3] = {l[0], l[1], l[2] + 1.0};
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (double& c : h) c /= hl;
    const double diffuse = std::max(0.0, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]);
    const double specular = std::pow(std::max(0.0, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]), 24.0);
    // Floor 113: the outermost rim pixel is 0.93 opaque and must still show at least 105 after gamma.
    return std::clamp(70.0 + 150.0 * diffuse + 70.0 * specular, 113.0, 245.0);
}

// Rim over shadow, premultiplied, for a pixel outside the glass box.
Rgba RimAndShadow(int x, int y) {
    double rimAlpha = 0, rimGrey = 0; // premultiplied sums over the subsamples
    for (int j = 0; j < kSuper; ++j) {
        for (int i = 0; i < kSuper; ++i) {
            const double px = x + (i + 0.5) / kSuper;
            const double py = y + (j + 0.5) / kSuper;
            double ox, oy;
            const double d = BoxDistance(px, py, kGlassLeft, kGlassTop, kGlassRight, kGlassBottom, &ox, &oy);
            if (d <= 0.0 || d > kRimWidth) continue;
            // The outermost pixel of the rim is slightly soft, over the shadow.
            const double a = d > kRimWidth - 1.0 ? 0.93 : 1.0;
            rimAlpha += a;
            rimGrey += a * BevelGrey(d / kRimWidth, ox / d, oy / d);
        }
    }
    rimAlpha /= kSuper * kSuper;
    rimGrey /= kSuper * kSuper;
    const double shadow = ShadowAlpha(x, y) / 255.0;
    const double alpha = rimAlpha + shadow * (1.0 - rimAlpha);
    Rgba p;
    p.a = ToByte(alpha * 255.0);
    if (p.a == 0) {
        p.r = p.g = p.b = 255; // transparent, stored white (the loader zeroes it)
        return p;
    }
    // The shadow is black, so the colour is the rim's alone; rounding keeps it at or below alpha.
    p.r = p.g = p.b = std::min(ToByte(rimGrey), p.a);
    return p;
}

// How far above the floor one rim's vignette lifts the glass at distance d from that rim, 0..1.
double VignetteLift(double d, double atRim) {
    if (d >= kVignetteReach) return 0.0;
    const double t = 1.0 - d / kVignetteReach;
    return (atRim - kGlassFloor) / (255.0 - kGlassFloor) * t * t;
}

Rgba Glass(int x, int y) {
    const int dl = x - static_cast<int>(kGlassLeft);
    const int dr = static_cast<int>(kGlassRight) - 1 - x;
    const int dt = y - static_cast<int>(kGlassTop);
    const int db = static_cast<int>(kGlassBottom) - 1 - y;
    Rgba p;
    if (dt == 0) {
        // Highlight line under the top rim, a little weaker towards the corners.
        const double w = std::min(1.0, std::min(dl, dr) / 20.0);
        p.r = p.g = p.b = ToByte(237.0 + 4.0 * w);
        p.a = ToByte(219.0 + 3.0 * w);
        return p;
    }
    if (x >= kPatchLeft && x < kPatchLeft + kPatchSize && y >= kPatchTop && y < kPatchTop + kPatchSize) {
        return p; // fully transparent, stored black
    }
    // The sides combine as a soft maximum (a cube norm), so the corners show no mitre line. Where
    // only one rim is within reach, the lift is that rim's alone.
    const double lifts[4] = {VignetteLift(dl, kGlassAtSideRim), VignetteLift(dr, kGlassAtSideRim),
                             VignetteLift(dt - 1, kGlassAtTopRim), VignetteLift(db, kGlassAtBottomRim)};
    double sum = 0.0;
    for (double l : lifts) sum += l * l * l;
    p.a = ToByte(kGlassFloor + (255.0 - kGlassFloor) * std::min(1.0, std::cbrt(sum)));
    return p;
}

std::vector<Rgba> Synthesize() {
    std::vector<Rgba> image(static_cast<std::size_t>(kSize) * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool inGlass = x >= kGlassLeft && x < kGlassRight && y >= kGlassTop && y < kGlassBottom;
            image[static_cast<std::size_t>(y) * kSize + x] = inGlass ? Glass(x, y) : RimAndShadow(x, y);
        }
    }
    return image;
}

// The artwork as an RGBA PNG, packed as tightly as zlib can, with the gAMA chunk the lens expects.
std::vector<std::uint8_t> EncodePng(const std::vector<Rgba>& image) {
    std::vector<std::uint8_t> bgra;
    bgra.reserve(image.size() * 4);
    for (const Rgba& p : image) bgra.insert(bgra.end(), {p.b, p.g, p.r, p.a});
    vz::core::PngWriteOptions options;
    options.compression = 9;
    options.gamma = 45000;
    return vz::core::EncodePng(vz::core::PixelView32{bgra.data(), kSize, kSize, kSize * 4}, options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: framegen OUTPUT.png\n", stderr);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> png = EncodePng(Synthesize());
        std::FILE* f = std::fopen(argv[1], "wb");
        if (!f) throw std::runtime_error(std::string("cannot open ") + argv[1]);
        const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
        const bool closed = std::fclose(f) == 0;
        if (!written || !closed) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fputs("framegen: ", stderr);
        std::fputs(e.what(), stderr);
        std::fputs("\n", stderr);
        return 1;
    }
    return 0;
}
