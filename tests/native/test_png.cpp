// The PNG decoder against libpng (the reference), the gamma rule, and every malformed input.
#include "core/png.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vz::core::DecodePng;
using vz::core::Image;
using vz::core::PngError;
using vz::core::PngLimits;
using vz::core::PngOptions;

const fs::path kSuite = VZ_PNGSUITE_DIR;
const fs::path kFixtures = fs::path(VZ_FIXTURES_DIR) / "png";
// The reference decoder applies no gamma, so the core's samples can be compared with it only when
// correction is switched off.
constexpr PngOptions kNoGamma{.applyGamma = false};

// The function returns a value, so it cannot use an `ASSERT_` macro. A file that does not open
// records a failure and then yields an empty vector.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing directory gives an empty list instead of an exception. A test that loops over the
// result should check its size first, or it would pass without testing a file.
std::vector<fs::path> PngFiles(const fs::path& dir, bool recursive) {
    std::vector<fs::path> out;
    if (!fs::is_directory(dir)) return out;
    auto add = [&](const fs::directory_entry& e) {
        if (e.is_regular_file() && e.path().extension() == ".png") out.push_back(e.path());
    };
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
            // The files below `crashers` are meant to be rejected, so they must not enter the list
            // of valid ones. Cancelling the pending recursion skips the folder's contents, and the
            // walk goes on with its next sibling.
            if (it->is_directory() && it->path().filename() == "crashers") {
                it.disable_recursion_pending();
                continue;
            }
            add(*it);
        }
    } else {
        for (const auto& e : fs::directory_iterator(dir)) add(e);
    }
    // Directory iteration has no specified order. Sorting keeps the order of the failures the same
    // from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// ---- libpng as the reference: 8-bit BGRA, 16-bit samples scaled with rounding, no gamma ----

struct Reference {
    // State shared between `RefDecode` and the libpng callbacks, which receive its address as
    // their user pointer. `data` is borrowed and must outlive the decode. `rows` points into
    // `pixels`, so `pixels` must not be resized once the rows are set.
    const std::vector<std::uint8_t>* data = nullptr;
    std::size_t pos = 0;
    png_uint_32 width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    char error[256] = {};
};

void RefRead(png_structp png, png_bytep out, png_size_t n) {
    auto* ref = static_cast<Reference*>(png_get_io_ptr(png));
    // libpng has no notion of a short read: the callback delivers all `n` bytes or raises an
    // error. `pos` never exceeds the size, so the subtraction cannot wrap, whereas `pos + n` could
    // for a huge `n`.
    if (ref->data->size() - ref->pos < n) png_error(png, "read past the end");
    std::copy_n(ref->data->data() + ref->pos, n, out);
    ref->pos += n;
}

// An error callback must not return to libpng. The message is kept in `ref`, cut to 255 characters
// if it is longer, and the jump then lands in the `setjmp` of `RefDecode`, which returns false.
void RefError(png_structp png, png_const_charp msg) {
    auto* ref = static_cast<Reference*>(png_get_error_ptr(png));
    std::snprintf(ref->error, sizeof ref->error, "%s", msg);
    png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing its warnings to stderr. They do not count as
// failures of the reference.
void RefWarning(png_structp, png_const_charp) {}

// Only C objects live in this frame across setjmp; everything C++ is reached through ref.
bool RefDecode(Reference* ref) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ref, RefError, RefWarning);
    png_infop info = png_create_info_struct(png);
    // This has to come before the first read call, as any of the calls below may end in
    // `RefError`. After the jump the structures are freed here, and the error text is already in
    // `ref`.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, ref, RefRead);
    png_read_info(png, info);
    // These transforms bring every colour type to four bytes a pixel. Expanding turns palettes
    // into RGB, small grey depths into 8 bits and tRNS into alpha. The filler adds 255 only where
    // there is no alpha yet, so stored transparency survives.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Lets libpng merge the Adam7 passes into whole rows. Like the transforms above, it has to be
    // requested before `png_read_update_info` fixes the row layout.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ref->width = png_get_image_width(png, info);
    ref->height = png_get_image_height(png, info);
    // After the update the row size reflects all the transforms. If it were not four bytes a
    // pixel, the rows set up below would have the wrong length for what libpng writes.
    if (png_get_rowbytes(png, info) != ref->width * 4) png_error(png, "unexpected row size");
    ref->pixels.resize(std::size_t{ref->width} * ref->height * 4);
    ref->rows.resize(ref->height);
    // The rows lie back to back in one buffer without padding, so it can be compared byte for byte
    // with `Image::pixels`.
    for (png_uint_32 y = 0; y < ref->height; ++y) ref->rows[y] = ref->pixels.data() + std::size_t{y} * ref->width * 4;
    png_read_image(png, ref->rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The gAMA value of a file, 0 when there is none (the files here are well formed).
std::uint32_t GamaOf(const std::vector<std::uint8_t>& d) {
    // PNG stores its integers with the high byte first: the bytes 00 00 AF C8 give 45000.
    auto be32 = [&](std::size_t p) {
        return (std::uint32_t{d[p]} << 24) | (std::uint32_t{d[p + 1]} << 16) | (std::uint32_t{d[p + 2]} << 8) | d[p + 3];
    };
    // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length, type
    // and CRC of 4 bytes each. From IHDR at 8, with 13 bytes of data, the next chunk is at 8 + 12
    // + 13 = 33. The type sits at `p + 4` and the data at `p + 8`.
    for (std::size_t p = 8; p + 12 <= d.size(); p += 12 + be32(p)) {
        if (std::equal(d.begin() + p + 4, d.begin() + p + 8, "gAMA")) return be32(p + 8);
    }
    return 0;
}

// The file stores gamma times 100000. For 45000, `g` is 0.45 and the exponent is 1 / 0.99, so a
// sample of 128 becomes 127.11 and rounds to 127, while 0 and 255 stay put. `gama` must not be 0,
// because the exponent divides by it.
int GammaFormula(int v, std::uint32_t gama) {
    const double g = gama / 100000.0;
    return static_cast<int>(std::lround(255.0 * std::pow(v / 255.0, 1.0 / (g * 2.2))));
}

// A rejection is recorded as a failure and gives a default `Image`, so callers assert the size or
// pixel count before they index into the pixels.
Image DecodeOrFail(const std::vector<std::uint8_t>& data, const PngOptions& options = {}) {
    try {
        return DecodePng(data, {}, options);
    } catch (const PngError& e) {
        ADD_FAILURE() << "rejected: " << e.what();
        return {};
    }
}

// Every valid file of PngSuite and libpng's test images, and our own, decodes exactly as libpng
// decodes it; with gamma on, every colour sample follows the formula and alpha stays as stored.
TEST(PngReference, DecodesEveryValidFileLikeLibpng) {
    const auto suite = PngFiles(kSuite, true);
    // Without these minimum counts, a wrong or empty folder would leave the loop with nothing to
    // check and the test would still pass.
    ASSERT_GE(suite.size(), 150u) << "PngSuite missing under " << kSuite;
    auto files = suite;
    const auto own = PngFiles(kFixtures / "valid", false);
    ASSERT_GE(own.size(), 10u);
    files.insert(files.end(), own.begin(), own.end());

    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const auto data = ReadBytes(path);
        Reference ref;
        ref.data = &data;
        ASSERT_TRUE(RefDecode(&ref)) << "libpng: " << ref.error;

        const Image raw = DecodeOrFail(data, kNoGamma);
        ASSERT_EQ(raw.width, static_cast<int>(ref.width));
        ASSERT_EQ(raw.height, static_cast<int>(ref.height));
        // The sizes must match before `std::mismatch` runs: it is given no end for the second
        // range and reads as many bytes from it as the first one has.
        ASSERT_EQ(raw.pixels.size(), ref.pixels.size());
        const auto diff = std::mismatch(raw.pixels.begin(), raw.pixels.end(), ref.pixels.begin());
        if (diff.first != raw.pixels.end()) {
            // Turns the byte index into a position. In an image 16 pixels wide, byte 150 is in
            // pixel 37, which is column 5 of row 2, and 150 % 4 = 2 makes it the red sample.
            const auto i = static_cast<std::size_t>(diff.first - raw.pixels.begin());
            ADD_FAILURE() << "pixel " << (i / 4) % ref.width << "," << (i / 4) / ref.width << " byte " << i % 4
                          << ": ours " << int(*diff.first) << ", libpng " << int(*diff.second);
            // The gamma check below takes `raw` as its starting point, so it would say nothing
            // useful once `raw` itself is wrong.
            continue;
        }

        const Image corrected = DecodeOrFail(data);
        ASSERT_EQ(corrected.pixels.size(), raw.pixels.size());
        const std::uint32_t gama = GamaOf(data);
        int wrong = 0;
        for (std::size_t i = 0; i < raw.pixels.size(); ++i) {
            // Byte 3 of each pixel is alpha and must equal the raw value, as must every byte when
            // the file has no gAMA. Testing `gama` here also keeps the division by zero out of
            // `GammaFormula`.
            const int want = (i % 4 == 3 || gama == 0) ? raw.pixels[i] : GammaFormula(raw.pixels[i], gama);
            // `wrong` is counted up only on a mismatch, because `&&` stops earlier otherwise. Only
            // the first bad byte of a file is reported, not thousands of them.
            if (corrected.pixels[i] != want && wrong++ == 0)
                ADD_FAILURE() << "gamma " << gama << ": byte " << i << " is " << int(corrected.pixels[i]) << ", want "
                              << want;
        }
    }
}

// The frame image's own case: 8-bit RGBA with gAMA 45000, every value in every colour channel.
// Also pins the byte order (blue, green, red, alpha; top row first) against the generated pattern.
TEST(PngGamma, Gama45000FollowsFormulaAndMovesAtMostOneStep) {
    const auto data = ReadBytes(kFixtures / "valid" / "gamma45000_rgba8.png");
    const Image raw = DecodeOrFail(data, kNoGamma);
    const Image cor = DecodeOrFail(data);
    ASSERT_EQ(raw.width, 16);
    ASSERT_EQ(raw.height, 16);
    ASSERT_EQ(cor.pixels.size(), raw.pixels.size());
    int moved = 0;
    // The image has 16 x 16 = 256 pixels, one for each `i`. Red and green run through all byte
    // values directly. Blue does too, since 37 is odd and multiplying by it modulo 256 repeats no
    // value. Pixel 10 has blue 370 & 255 = 114, green 245, red 10 and alpha 110.
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* r = &raw.pixels[std::size_t(i) * 4];
        const std::uint8_t* c = &cor.pixels[std::size_t(i) * 4];
        ASSERT_EQ(r[0], (i * 37) & 255) << i;
        ASSERT_EQ(r[1], 255 - i) << i;
        ASSERT_EQ(r[2], i) << i;
        ASSERT_EQ(r[3], (i * 11) & 255) << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c[k], GammaFormula(r[k], 45000)) << "pixel " << i << " channel " << k;
            EXPECT_LE(std::abs(c[k] - r[k]), 1);
            moved += c[k] != r[k];
        }
        EXPECT_EQ(c[3], r[3]) << "alpha is never corrected";
    }
    // Guards against an empty proof: if no sample moved at all, a decoder that ignored gAMA would
    // pass the comparisons above.
    EXPECT_GT(moved, 0);
}

// 16-bit samples: reduced with rounding first, then the 8-bit gamma table.
TEST(PngGamma, SixteenBitReducedWithRoundingThenCorrected) {
    const auto data = ReadBytes(kFixtures / "valid" / "gamma45000_rgb16.png");
    const Image raw = DecodeOrFail(data, kNoGamma);
    const Image cor = DecodeOrFail(data);
    ASSERT_EQ(raw.pixels.size(), 256u * 4);
    ASSERT_EQ(cor.pixels.size(), raw.pixels.size());
    // Adding half the divisor rounds to the nearest value instead of cutting off. For 128 the sum
    // is 65407, which gives 0, and for 129 it is 65662, which gives 1. The largest sample, 65535,
    // gives 255, and the product still fits in 32 bits.
    auto reduce = [](unsigned v) { return static_cast<int>((v * 255 + 32767) / 65535); };
    for (unsigned i = 0; i < 256; ++i) {
        // The same arithmetic that describes the fixture's stored samples. Green shows why the
        // rounding matters: for `i` = 200 the sample is 51528, or 0xC948, which rounds to 200,
        // while its high byte alone would be 201.
        const int red = reduce((i * 4099) & 0xffff), green = reduce((i * 257 + 128) & 0xffff),
                  blue = reduce((65535 - i * 131) & 0xffff);
        const std::uint8_t* r = &raw.pixels[i * 4];
        const std::uint8_t* c = &cor.pixels[i * 4];
        EXPECT_EQ(r[0], blue) << i;
        EXPECT_EQ(r[1], green) << i;
        EXPECT_EQ(r[2], red) << i;
        EXPECT_EQ(r[3], 255);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c[k], GammaFormula(r[k], 45000)) << i;
    }
}

TEST(PngGamma, NoGamaMeansNoCorrection) {
    const auto data = ReadBytes(kFixtures / "valid" / "filters_rgba16.png");
    // Without a gAMA chunk there is no exponent to apply, so the default options and `kNoGamma`
    // have to give identical buffers, colour and alpha alike.
    EXPECT_EQ(DecodeOrFail(data).pixels, DecodeOrFail(data, kNoGamma).pixels);
}

// A 16-bit key is compared with the stored samples: 0x1235 reduces to the same 8-bit value as
// the key 0x1234 but stays opaque.
TEST(PngTransparency, SixteenBitKeyMatchesStoredSamplesOnly) {
    const Image grey = DecodeOrFail(ReadBytes(kFixtures / "valid" / "grey16_key_exact.png"));
    ASSERT_EQ(grey.pixels.size(), 8u * 2 * 4);
    for (std::size_t p = 0; p < 16; ++p) {
        // Pixels alternate between the key itself, at even positions, and a neighbouring value at
        // odd ones. A decoder that compared after the reduction to 8 bits would make them all
        // transparent.
        EXPECT_EQ(grey.pixels[p * 4 + 3], p % 2 ? 255 : 0) << p;
        // Index 4 is the first byte of pixel 1, an opaque one. Equal bytes show that the two
        // stored values do meet after reduction, so the alpha check above tests what it claims to.
        EXPECT_EQ(grey.pixels[p * 4], grey.pixels[4]) << "same colour either way";
    }
    const Image rgb = DecodeOrFail(ReadBytes(kFixtures / "valid" / "rgb16_key_exact.png"));
    ASSERT_EQ(rgb.pixels.size(), 6u * 4);
    // Here the key matches at pixels 0 and 3, and the four others must stay opaque.
    for (std::size_t p = 0; p < 6; ++p) EXPECT_EQ(rgb.pixels[p * 4 + 3], p % 3 ? 255 : 0) << p;
}

// Every malformed input, by file: libpng's crashers and our own corrupt files (bad/). Each file in
// those folders must appear here, and each entry's file must exist, so nothing goes untested.
const std::map<std::string, std::string> kRejected = {
    // libpng's crashers. The huge_* files declare a 1 GiB chunk and end after a few bytes; the
    // empty-chunk file carries an empty gAMA (its body is fixed at 4 bytes), which we refuse
    // rather than skip because it would decide the colours.
    {"crashers/bad_iCCP.png", "CRC mismatch in IHDR chunk"},
    {"crashers/badadler.png", "zlib Adler-32 mismatch"},
    {"crashers/badcrc.png", "CRC mismatch in IDAT chunk"},
    {"crashers/empty_ancillary_chunks.png", "gAMA chunk has wrong length"},
    {"crashers/huge_IDAT.png", "truncated chunk"},
    {"crashers/huge_bKGD_chunk.png", "truncated chunk"},
    {"crashers/huge_cHRM_chunk.png", "truncated chunk"},
    {"crashers/huge_eXIf_chunk.png", "truncated chunk"},
    {"crashers/huge_gAMA_chunk.png", "truncated chunk"},
    {"crashers/huge_hIST_chunk.png", "truncated chunk"},
    {"crashers/huge_iCCP_chunk.png", "truncated chunk"},
    {"crashers/huge_iTXt_chunk.png", "truncated chunk"},
    {"crashers/huge_juNK_unsafe_to_copy.png", "truncated chunk"},
    {"crashers/huge_juNk_safe_to_copy.png", "truncated chunk"},
    {"crashers/huge_pCAL_chunk.png", "truncated chunk"},
    {"crashers/huge_pHYs_chunk.png", "truncated chunk"},
    {"crashers/huge_sCAL_chunk.png", "truncated chunk"},
    {"crashers/huge_sPLT_chunk.png", "truncated chunk"},
    {"crashers/huge_sRGB_chunk.png", "truncated chunk"},
    {"crashers/huge_sTER_chunk.png", "truncated chunk"},
    {"crashers/huge_tEXt_chunk.png", "truncated chunk"},
    {"crashers/huge_tIME_chunk.png", "truncated chunk"},
    {"crashers/huge_zTXt_chunk.png", "truncated chunk"},
    // File structure
    {"bad/bad_signature.png", "bad signature"},
    {"bad/empty.png", "bad signature"},
    {"bad/signature_only.png", "missing IHDR chunk"},
    {"bad/truncated_chunk_header.png", "truncated chunk"},
    {"bad/truncated_idat.png", "truncated chunk"},
    {"bad/missing_iend.png", "missing IEND chunk"},
    {"bad/chunk_length_2_31.png", "chunk length exceeds 2^31-1"},
    {"bad/crc_ihdr.png", "CRC mismatch in IHDR chunk"},
    {"bad/crc_ancillary.png", "CRC mismatch in tEXt chunk"},
    {"bad/bad_chunk_type.png", "bad chunk type"},
    {"bad/unknown_critical.png", "unknown critical chunk ABCD"},
    {"bad/iend_not_empty.png", "IEND chunk is not empty"},
    // IHDR
    {"bad/first_not_ihdr.png", "first chunk is not IHDR"},
    {"bad/duplicate_ihdr.png", "duplicate IHDR chunk"},
    {"bad/ihdr_length.png", "IHDR chunk has wrong length"},
    {"bad/zero_width.png", "image width is zero"},
    {"bad/zero_height.png", "image height is zero"},
    {"bad/width_2_31.png", "image width exceeds 2^31-1"},
    {"bad/height_2_31.png", "image height exceeds 2^31-1"},
    {"bad/huge_pixel_count.png", "image width exceeds the limit"},
    {"bad/rgb_depth4.png", "bit depth not allowed for the colour type"},
    {"bad/indexed_depth16.png", "bit depth not allowed for the colour type"},
    {"bad/grey_depth3.png", "bit depth not allowed for the colour type"},
    {"bad/colour_type5.png", "unknown colour type"},
    {"bad/compression_method1.png", "unknown compression method"},
    {"bad/filter_method1.png", "unknown filter method"},
    {"bad/interlace_method2.png", "unknown interlace method"},
    // PLTE, tRNS, gAMA
    {"bad/indexed_no_plte.png", "missing PLTE chunk"},
    {"bad/palette_index.png", "palette index out of range"},
    {"bad/plte_grey.png", "PLTE chunk not allowed in a greyscale image"},
    {"bad/plte_length.png", "PLTE chunk length is not a multiple of 3"},
    {"bad/plte_empty.png", "PLTE chunk has no entries or more than 256"},
    {"bad/plte_257.png", "PLTE chunk has no entries or more than 256"},
    {"bad/plte_over_depth.png", "PLTE chunk has more entries than the bit depth allows"},
    {"bad/plte_after_idat.png", "PLTE chunk after IDAT"},
    {"bad/plte_duplicate.png", "duplicate PLTE chunk"},
    {"bad/plte_after_trns.png", "PLTE chunk after tRNS"},
    {"bad/trns_alpha.png", "tRNS chunk not allowed with an alpha channel"},
    {"bad/trns_grey_length.png", "tRNS chunk has wrong length"},
    {"bad/trns_rgb_length.png", "tRNS chunk has wrong length"},
    {"bad/trns_before_plte.png", "tRNS chunk before PLTE"},
    {"bad/trns_over_palette.png", "tRNS chunk has more entries than PLTE"},
    {"bad/trns_after_idat.png", "tRNS chunk after IDAT"},
    {"bad/trns_duplicate.png", "duplicate tRNS chunk"},
    {"bad/gama_length.png", "gAMA chunk has wrong length"},
    {"bad/gama_zero.png", "gAMA value out of range"},
    {"bad/gama_after_plte.png", "misplaced gAMA chunk"},
    {"bad/gama_after_idat.png", "misplaced gAMA chunk"},
    {"bad/gama_duplicate.png", "duplicate gAMA chunk"},
    // Image data
    {"bad/no_idat.png", "missing IDAT chunk"},
    {"bad/idat_not_consecutive.png", "IDAT chunks are not consecutive"},
    {"bad/bad_filter_type.png", "unknown filter type"},
    {"bad/too_little_data.png", "too little image data"},
    {"bad/too_much_data.png", "too much image data"},
    {"bad/tiny_idat_8000x8000.png", "too little image data"},
    {"bad/zlib_header_check.png", "bad zlib header check"},
    {"bad/zlib_method7.png", "zlib compression method is not deflate"},
    {"bad/zlib_window_64k.png", "zlib window size too large"},
    {"bad/zlib_preset_dict.png", "zlib preset dictionary not allowed"},
    {"bad/zlib_bad_block_type.png", "corrupt zlib data (invalid block type)"},
    {"bad/zlib_truncated.png", "zlib stream truncated"},
    {"bad/zlib_no_adler.png", "Adler-32 missing"},
    {"bad/zlib_adler_mismatch.png", "zlib Adler-32 mismatch"},
    {"bad/zlib_trailing_bytes.png", "data after the end of the zlib stream"},
    {"bad/zlib_empty.png", "zlib stream truncated"},
};

// Gives the error text, or "(decoded)" when nothing was thrown. That string matches none of the
// expected messages, so a bad file that decodes fails the comparison. Exceptions other than
// `PngError` pass through and fail the test.
std::string Rejection(const std::vector<std::uint8_t>& data, const PngLimits& limits = {}) {
    try {
        DecodePng(data, limits);
    } catch (const PngError& e) {
        return e.what();
    }
    return "(decoded)";
}

TEST(PngRejects, EveryBadFileWithItsMessage) {
    std::map<std::string, fs::path> found;
    // The keys get the same folder prefix as those in `kRejected`, so equal file names in the two
    // folders stay apart and both maps can be searched with one key.
    for (const auto& p : PngFiles(kSuite / "testpngs" / "crashers", false)) found["crashers/" + p.filename().string()] = p;
    for (const auto& p : PngFiles(kFixtures / "bad", false)) found["bad/" + p.filename().string()] = p;
    for (const auto& [name, message] : kRejected) EXPECT_TRUE(found.count(name)) << name << " is missing";

    for (const auto& [name, path] : found) {
        const auto want = kRejected.find(name);
        if (want == kRejected.end()) {
            // A file without an entry fails the test, but its actual message is printed, which is
            // what a new entry in the table needs.
            ADD_FAILURE() << name << " has no expected message; it fails with: " << Rejection(ReadBytes(path));
            continue;
        }
        // The expected text may stand anywhere in the message, so a prefix or further detail
        // around it does not matter.
        EXPECT_NE(Rejection(ReadBytes(path)).find(want->second), std::string::npos)
            << name << ": " << Rejection(ReadBytes(path)) << "\n  expected: " << want->second;
    }
    for (const auto& [name, message] : kRejected) EXPECT_TRUE(found.count(name)) << name << " is listed but missing";
}

TEST(PngRejects, LimitsAndSizeOverflow) {
    // With 13 x 10 = 130 pixels, each of the first three cases below sets one limit just one too
    // low: width 12, height 9 or 129 pixels. The fourth sets all of them to the exact values and
    // must decode, so the limits are inclusive.
    const auto small = ReadBytes(kFixtures / "valid" / "filters_rgb8.png"); // 13 x 10
    struct Case {
        PngLimits limits;
        const char* message; // nullptr: decodes
    };
    const Case cases[] = {
        {{12, 100, 1000}, "image width exceeds the limit"},
        {{13, 9, 1000}, "image height exceeds the limit"},
        {{13, 10, 129}, "image has more pixels than the limit"},
        {{13, 10, 130}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string got = Rejection(small, c.limits);
        if (c.message) EXPECT_NE(got.find(c.message), std::string::npos) << got;
        else EXPECT_EQ(got, "(decoded)");
    }
    // (2^31-1)^2 pixels of 4 bytes overflow any address space even when the limits allow them.
    const PngLimits open{0xffffffffu, 0xffffffffu, ~0ull};
    // Under the default limits this file stops at the width check, as its entry in `kRejected`
    // shows. With the limits wide open it has to get past that check and fail on the size of the
    // image instead.
    EXPECT_NE(Rejection(ReadBytes(kFixtures / "bad" / "huge_pixel_count.png"), open).find("image too large"),
              std::string::npos);
}

// Every prefix of a valid file is rejected cleanly (the sanitizers watch the reads).
TEST(PngRejects, EveryTruncationOfValidFiles) {
    for (const char* name : {"adam7_rgba16_33x17.png", "split_idat_deflate.png", "palette8_256_trns100.png"}) {
        const auto data = ReadBytes(kFixtures / "valid" / name);
        ASSERT_FALSE(data.empty());
        // `n` stops one short of the full size. The longest cut therefore lacks just the last byte
        // of the final chunk's CRC, and even that must be an error.
        for (std::size_t n = 0; n < data.size(); ++n) {
            // Each prefix is copied into a vector of exactly `n` bytes. With a view into `data`, a
            // read past the cut would land in valid memory and the address sanitizer would not
            // notice it.
            const std::vector<std::uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_THROW(DecodePng(cut), PngError) << name << " cut at " << n;
        }
    }
}

} // namespace
