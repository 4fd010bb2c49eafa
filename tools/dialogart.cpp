// dialogart: writes the artwork of the authoring dialogs and the about box.
//
//   dialogart resources/
//
// writes select_object.bmp (the object picker's glyph, 16 x 16, 16 colours), note.ico (the icon
// beside the property dialogs' note, 32 x 32, 16 colours with a transparency mask) and banner.jpg
// (the about box banner, 298 x 75, JPEG quality 90). The output is committed; run this again only
// to change the artwork. Everything is fixed below: the small pictures are drawn as character art,
// the banner from shapes and a 5 x 7 letter grid with fixed 4 x 4 supersampling, so every run
// writes the same bytes (the JPEG through the same libjpeg).
//
// The glyph's transparent colour is that of its bottom-left pixel, as speed buttons take it: the
// whole background is fuchsia, a colour the drawing never uses.
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// The 16 colours of a 4-bit Windows bitmap, in palette order.
constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// Character art: each letter stands for a palette index.
int PaletteIndex(char c) {
    switch (c) {
    case 'k': return 0;  // black
    case 'n': return 4;  // navy
    case 's': return 7;  // silver
    case 'g': return 8;  // grey
    case 'y': return 11; // yellow
    case 'b': return 12; // blue
    case '.': return 13; // fuchsia: the glyph's transparent colour
    case 'w': return 15; // white
    default: throw std::runtime_error(std::string("no palette colour for '") + c + "'");
    }
}

// The object picker: an arrow on the dotted outline of an object with its corner handles.
constexpr std::array<const char*, 16> kGlyph = {
    "kk.n.n.n.n.n.kk.",
    "kk...........kk.",
    "................",
    "n.............n.",
    "......k.........",
    "n.....kk......n.",
    "......kwk.......",
    "kk....kwwk...kk.",
    "kk.n.nkwwwk.nkk.",
    "......kwwwwk....",
    "......kwwwwwk...",
    "......kwwkkkk...",
    "......kwkwwk....",
    "......kk.kwwk...",
    "......k...kwwk..",
    "...........kk...",
};

void Put16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// BITMAPINFOHEADER, 4 bits per pixel, 16 palette entries; `height` as stored (an icon's counts
// its mask too).
void PutInfoHeader(Bytes& out, int width, int height, std::uint32_t imageBytes) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 0);
    for (const Rgb& c : kPalette) out.insert(out.end(), {c.b, c.g, c.r, 0});
}

// 4-bit rows, bottom row first, each padded to 4 bytes.
Bytes PackNibbles(const std::vector<int>& indices, int width, int height) {
    const int rowBytes = ((width + 1) / 2 + 3) / 4 * 4;
    Bytes out(static_cast<std::size_t>(rowBytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &out[static_cast<std::size_t>(height - 1 - y) * rowBytes];
        for (int x = 0; x < width; ++x) {
            const int v = indices[static_cast<std::size_t>(y) * width + x];
            row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
    }
    return out;
}

Bytes GlyphBmp() {
    std::vector<int> indices;
    for (const char* row : kGlyph) {
        if (std::strlen(row) != 16) throw std::runtime_error("a glyph row is not 16 wide");
        for (const char* c = row; *c; ++c) indices.push_back(PaletteIndex(*c));
    }
    const Bytes pixels = PackNibbles(indices, 16, 16);
    Bytes out = {'B', 'M'};
    const std::uint32_t offset = 14 + 40 + 16 * 4;
    Put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, offset);
    PutInfoHeader(out, 16, 16, static_cast<std::uint32_t>(pixels.size()));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// The note's icon: a blue disc with a navy rim, a white "i" and a grey shadow to the lower right,
// transparent around it.
Bytes NoteIco() {
    constexpr int kSize = 32;
    std::vector<int> indices(kSize * kSize, 0);
    std::vector<bool> opaque(kSize * kSize, false);
    auto inDisc = [](double x, double y, double cx, double cy, double r) {
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            int v = -1;
            if (inDisc(px, py, 17.0, 17.0, 14.0)) v = 8; // shadow, one pixel down and right
            if (inDisc(px, py, 16.0, 16.0, 14.0)) v = 4; // rim
            if (inDisc(px, py, 16.0, 16.0, 12.6)) v = 12;
            // The letter: a dot and a stem with a foot.
            const bool dot = inDisc(px, py, 16.0, 9.5, 2.3);
            const bool stem = x >= 14 && x <= 17 && y >= 13 && y <= 23;
            const bool serif = y >= 13 && y <= 14 && x >= 12 && x <= 13;
            const bool foot = y >= 22 && y <= 23 && x >= 12 && x <= 19;
            if (dot || stem || serif || foot) v = 15;
            if (v >= 0) {
                indices[static_cast<std::size_t>(y) * kSize + x] = v;
                opaque[static_cast<std::size_t>(y) * kSize + x] = true;
            }
        }
    }
    const Bytes colour = PackNibbles(indices, kSize, kSize);
    // AND mask: one bit per pixel, 1 where the screen shows through, bottom row first.
    Bytes mask(static_cast<std::size_t>(kSize) * 4, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (!opaque[static_cast<std::size_t>(y) * kSize + x])
                mask[static_cast<std::size_t>(kSize - 1 - y) * 4 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));

    Bytes image;
    PutInfoHeader(image, kSize, kSize * 2, static_cast<std::uint32_t>(colour.size() + mask.size()));
    image.insert(image.end(), colour.begin(), colour.end());
    image.insert(image.end(), mask.begin(), mask.end());

    Bytes out;
    Put16(out, 0);
    Put16(out, 1); // an icon
    Put16(out, 1); // one image
    out.insert(out.end(), {kSize, kSize, 16, 0});
    Put16(out, 1); // planes
    Put16(out, 4); // bits per pixel
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, 6 + 16);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// ---- The banner

constexpr int kBannerWidth = 298;
constexpr int kBannerHeight = 75;
constexpr int kSamples = 4; // per axis, per pixel

// Capital letters on a 5 x 7 grid, top row first, bit 4 the leftmost column.
const std::map<char, std::array<std::uint8_t, 7>>& Letters() {
    static const std::map<char, std::array<std::uint8_t, 7>> letters = {
        {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
        {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
        {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
        {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
        {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
        {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
        {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
        {'-', {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
    };
    return letters;
}

// True when the point lies on a lit cell of the text set at (left, top) with cells `cell` wide
// and letters `advance` cells apart.
bool OnText(const std::string& text, double left, double top, double cell, double advance, double x, double y) {
    const double col = (x - left) / cell, row = (y - top) / cell;
    if (col < 0 || row < 0 || row >= 7) return false;
    const auto index = static_cast<std::size_t>(col / advance);
    if (index >= text.size()) return false;
    const double within = col - static_cast<double>(index) * advance;
    if (within >= 5) return false;
    const auto& glyph = Letters().at(text[index]);
    return (glyph[static_cast<std::size_t>(row)] >> (4 - static_cast<int>(within))) & 1;
}

struct Colour {
    double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The banner at one sample point: a deep blue field, a magnifying glass at the left whose glass
// enlarges a grid of dots, and the product's name with its subtitle to the right.
Colour BannerAt(double x, double y) {
    const Colour top{14, 34, 84}, bottom{36, 92, 160};
    Colour c = Mix(top, bottom, y / kBannerHeight);
    // A soft light from the upper left.
    const double light = std::exp(-((x - 60) * (x - 60) + (y + 10) * (y + 10)) / (2 * 70.0 * 70.0));
    c = Mix(c, Colour{90, 150, 220}, 0.45 * light);

    constexpr double kCx = 38, kCy = 33, kRing = 23, kRingWidth = 5;
    const double dx = x - kCx, dy = y - kCy;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The handle, drawn first so the ring covers its end: a thick bar towards the lower right.
    {
        const double ux = 0.7071, uy = 0.7071;
        const double along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
        if (along > kRing && along < kRing + 27 && std::abs(across) < 4.2) {
            const double shade = 0.5 + 0.5 * (-across / 4.2);
            c = Mix(Colour{30, 24, 20}, Colour{120, 96, 72}, shade);
        }
    }
    if (d < kRing - kRingWidth / 2) {
        // The glass: a lighter blue with dots that grow towards its centre.
        Colour glass = Mix(Colour{150, 200, 240}, Colour{220, 238, 252}, 1 - d / kRing);
        const double scale = 1.0 + 1.2 * (1 - d / kRing);
        const double gx = kCx + dx / scale, gy = kCy + dy / scale;
        const double fx = gx / 6 - std::floor(gx / 6) - 0.5, fy = gy / 6 - std::floor(gy / 6) - 0.5;
        if (fx * fx + fy * fy < 0.06) glass = Mix(glass, Colour{40, 90, 170}, 0.8);
        c = glass;
        // A highlight across the upper left of the glass.
        const double hx = x - (kCx - 8), hy = y - (kCy - 9);
        if (hx * hx / 90.0 + hy * hy / 30.0 < 1) c = Mix(c, Colour{255, 255, 255}, 0.55);
    } else if (d < kRing + kRingWidth / 2) {
        // The ring: bright on the upper left, darker on the lower right.
        const double t = 0.5 + 0.5 * ((dx + dy) / (d + 1e-9)) * 0.7071;
        c = Mix(Colour{240, 244, 250}, Colour{120, 130, 150}, t);
    }

    // The name with a shadow, and the subtitle.
    const std::string name = "VIZORNO", subtitle = "MAGNIFIER PLUG-IN";
    constexpr double kNameLeft = 96, kNameTop = 12, kNameCell = 4.4;
    constexpr double kSubLeft = 97, kSubTop = 52, kSubCell = 1.7;
    if (OnText(name, kNameLeft + 1.6, kNameTop + 1.6, kNameCell, 6, x, y)) c = Mix(c, Colour{5, 12, 40}, 0.7);
    if (OnText(name, kNameLeft, kNameTop, kNameCell, 6, x, y)) c = Mix(Colour{255, 255, 255}, Colour{200, 220, 245}, (y - kNameTop) / (7 * kNameCell));
    if (OnText(subtitle, kSubLeft, kSubTop, kSubCell, 6.2, x, y)) c = Colour{190, 215, 245};
    // A thin rule between them.
    if (y >= 46 && y < 47 && x >= 96 && x < 288) c = Mix(c, Colour{150, 190, 235}, 0.6);
    return c;
}

Bytes BannerRgb() {
    Bytes rgb(static_cast<std::size_t>(kBannerWidth) * kBannerHeight * 3);
    for (int y = 0; y < kBannerHeight; ++y) {
        for (int x = 0; x < kBannerWidth; ++x) {
            Colour sum{0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Colour c = BannerAt(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            constexpr double n = kSamples * kSamples;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kBannerWidth + x) * 3];
            p[0] = static_cast<std::uint8_t>(std::clamp(std::lround(sum.r / n), 0L, 255L));
            p[1] = static_cast<std::uint8_t>(std::clamp(std::lround(sum.g / n), 0L, 255L));
            p[2] = static_cast<std::uint8_t>(std::clamp(std::lround(sum.b / n), 0L, 255L));
        }
    }
    return rgb;
}

struct JpegFailure {
    jpeg_error_mgr pub;
};

[[noreturn]] void JpegExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    // The generator is C++ all the way down except libjpeg, and ends on the first error anyway.
    std::fprintf(stderr, "dialogart: libjpeg: %s\n", message);
    std::exit(1);
}

Bytes EncodeJpeg(const Bytes& rgb, int width, int height) {
    jpeg_compress_struct cinfo{};
    JpegFailure err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegExit;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialogart <resources-folder>\n");
        return 2;
    }
    try {
        std::string dir = argv[1];
        if (!dir.empty() && dir.back() != '/') dir += '/';
        Write(dir + "select_object.bmp", GlyphBmp());
        Write(dir + "note.ico", NoteIco());
        Write(dir + "banner.jpg", EncodeJpeg(BannerRgb(), kBannerWidth, kBannerHeight));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dialogart: %s\n", e.what());
        return 1;
    }
    return 0;
}
