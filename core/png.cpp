// PNG decoder: chunk walk with full validation first, then one streaming pass through the zlib
// data, row by row, so memory is the output image plus two rows whatever the input claims.
#define ZLIB_CONST
#include "core/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace vz::core {
namespace {

using Bytes = std::span<const std::uint8_t>;

[[noreturn]] void Fail(const std::string& what) { throw PngError("PNG: " + what); }

// Reads four bytes, most significant first, so 00 00 01 02 gives 258; the caller must have checked
// that they exist.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t CheckedMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) Fail("image too large");
    return r;
}

std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) Fail("image too large");
    return r;
}

constexpr std::uint32_t kMaxChunkLength = 0x7fffffffu;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
// Deflate cannot expand beyond 1032:1 (two bits for a 258-byte match), so a file whose
// IDAT is far too small for its dimensions is refused before the image is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Packs four letters in the same byte order as Be32, so a type read from the file compares
// directly with ChunkId("IHDR"), which is 0x49484452. The array of five is the four letters and
// the closing zero, so a literal of another length does not compile.
constexpr std::uint32_t ChunkId(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

enum ColourType : std::uint8_t { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colour = 0;
    bool interlaced = false;
};

int ChannelsOf(std::uint8_t colour) {
    switch (colour) {
    case Grey: return 1;
    case Rgb: return 3;
    case Indexed: return 1;
    case GreyAlpha: return 2;
    default: return 4;
    }
}

// What WalkChunks gathers for the decoding pass. The entries of idat are views into the caller's
// buffer, not copies, so that buffer must stay alive and unchanged until decoding ends; the
// palette, alpha and key arrays are copies.
struct Parsed {
    Header h;
    int paletteSize = 0;
    std::array<std::uint8_t, 256 * 3> palette{}; // r, g, b
    int trnsSize = 0;                            // palette alpha entries
    std::array<std::uint8_t, 256> trns{};
    bool hasKey = false;
    std::array<std::uint16_t, 3> key{}; // grey, or red, green, blue, as stored
    std::uint32_t gama = 0;             // 0: no gAMA chunk
    std::vector<Bytes> idat;
    std::uint64_t idatTotal = 0;
};

// Checks the format rules before the caller's limits, so a malformed header is reported as such
// even when it is also too large. The exact length of 13 makes the fixed offsets up to p[12]
// valid.
void ParseIhdr(Bytes body, const PngLimits& limits, Header& h) {
    if (body.size() != 13) Fail("IHDR chunk has wrong length");
    const std::uint8_t* p = body.data();
    h.width = Be32(p);
    h.height = Be32(p + 4);
    h.depth = p[8];
    h.colour = p[9];
    if (h.width == 0) Fail("image width is zero");
    if (h.height == 0) Fail("image height is zero");
    if (h.width > kMaxChunkLength) Fail("image width exceeds 2^31-1");
    if (h.height > kMaxChunkLength) Fail("image height exceeds 2^31-1");
    bool depthOk = false;
    switch (h.colour) {
    case Grey: depthOk = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16; break;
    case Indexed: depthOk = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8; break;
    case Rgb:
    case GreyAlpha:
    case Rgba: depthOk = h.depth == 8 || h.depth == 16; break;
    default: Fail("unknown colour type");
    }
    if (!depthOk) Fail("bit depth not allowed for the colour type");
    if (p[10] != 0) Fail("unknown compression method");
    if (p[11] != 0) Fail("unknown filter method");
    if (p[12] > 1) Fail("unknown interlace method");
    h.interlaced = p[12] == 1;
    if (h.width > limits.maxWidth) Fail("image width exceeds the limit");
    if (h.height > limits.maxHeight) Fail("image height exceeds the limit");
    const std::uint64_t pixels = CheckedMul(h.width, h.height);
    if (pixels > limits.maxPixels) Fail("image has more pixels than the limit");
    // The output is addressed with ptrdiff_t strides and size_t sizes (32 bits on Win32).
    const std::uint64_t bytes = CheckedMul(pixels, 4);
    constexpr std::uint64_t kMaxBytes =
        std::min<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max(), std::numeric_limits<std::size_t>::max());
    if (bytes > kMaxBytes) Fail("image too large");
}

Parsed WalkChunks(Bytes data, const PngLimits& limits) {
    if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) Fail("bad signature (not a PNG file)");
    Parsed r;
    bool seenIhdr = false, seenPlte = false, seenTrns = false, seenGama = false;
    // Moves only forward: the first chunk of another type after an IDAT sets AfterIdat, and a
    // further IDAT then fails as not consecutive.
    enum { NoIdat, InIdat, AfterIdat } idatState = NoIdat;
    std::size_t pos = 8;
    for (;;) {
        const std::size_t left = data.size() - pos;
        if (left == 0) Fail(seenIhdr ? "missing IEND chunk" : "missing IHDR chunk");
        if (left < 8) Fail("truncated chunk");
        const std::uint8_t* c = data.data() + pos;
        const std::uint32_t length = Be32(c);
        if (length > kMaxChunkLength) Fail("chunk length exceeds 2^31-1");
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t ch = c[4 + i];
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) Fail("bad chunk type");
        }
        const std::string name(reinterpret_cast<const char*>(c + 4), 4);
        // The 4 is the CRC after the body. The sum is made in 64 bits so that a huge length cannot
        // wrap where size_t has 32; a 13-byte body with 25 bytes left just passes, as 17 is not
        // less than 17.
        if (left - 8 < std::uint64_t{length} + 4) Fail("truncated chunk");
        const Bytes body(c + 8, length);
        uLong crc = crc32(0L, c + 4, 4);
        crc = crc32(crc, body.data(), static_cast<uInt>(length));
        if (crc != Be32(c + 8 + length)) Fail("CRC mismatch in " + name + " chunk");
        pos += std::size_t{12} + length;

        const std::uint32_t type = Be32(c + 4);
        if (!seenIhdr && type != ChunkId("IHDR")) Fail("first chunk is not IHDR");
        if (idatState == InIdat && type != ChunkId("IDAT")) idatState = AfterIdat;
        Header& h = r.h;

        if (type == ChunkId("IHDR")) {
            if (seenIhdr) Fail("duplicate IHDR chunk");
            ParseIhdr(body, limits, h);
            seenIhdr = true;
        } else if (type == ChunkId("PLTE")) {
            if (h.colour == Grey || h.colour == GreyAlpha) Fail("PLTE chunk not allowed in a greyscale image");
            if (idatState != NoIdat) Fail("PLTE chunk after IDAT");
            if (seenPlte) Fail("duplicate PLTE chunk");
            if (seenTrns) Fail("PLTE chunk after tRNS");
            if (length % 3 != 0) Fail("PLTE chunk length is not a multiple of 3");
            const std::uint32_t n = length / 3;
            if (n == 0 || n > 256) Fail("PLTE chunk has no entries or more than 256");
            if (h.colour == Indexed && n > (1u << h.depth)) Fail("PLTE chunk has more entries than the bit depth allows");
            seenPlte = true;
            // A suggested palette of a truecolour image plays no part in decoding.
            if (h.colour == Indexed) {
                r.paletteSize = static_cast<int>(n);
                std::memcpy(r.palette.data(), body.data(), length);
            }
        } else if (type == ChunkId("tRNS")) {
            if (h.colour == GreyAlpha || h.colour == Rgba) Fail("tRNS chunk not allowed with an alpha channel");
            if (seenTrns) Fail("duplicate tRNS chunk");
            if (idatState != NoIdat) Fail("tRNS chunk after IDAT");
            seenTrns = true;
            if (h.colour == Indexed) {
                if (!seenPlte) Fail("tRNS chunk before PLTE");
                if (length > static_cast<std::uint32_t>(r.paletteSize)) Fail("tRNS chunk has more entries than PLTE");
                r.trnsSize = static_cast<int>(length);
                std::memcpy(r.trns.data(), body.data(), length);
            } else {
                const std::uint32_t want = h.colour == Grey ? 2 : 6;
                if (length != want) Fail("tRNS chunk has wrong length");
                for (std::uint32_t i = 0; i < want / 2; ++i)
                    r.key[i] = static_cast<std::uint16_t>((body[2 * i] << 8) | body[2 * i + 1]);
                // Below 16 bits only the low bits count (the standard has the others zero).
                const std::uint16_t mask = static_cast<std::uint16_t>(h.depth == 16 ? 0xffff : (1u << h.depth) - 1);
                // At depth 4 the mask is 15, so a stored key of 0x0123 becomes 3. Without this,
                // stray high bits would keep the key from matching a sample.
                for (auto& k : r.key) k &= mask;
                r.hasKey = true;
            }
        } else if (type == ChunkId("gAMA")) {
            // The colours depend on it, so a broken one is an error rather than skipped.
            if (seenGama) Fail("duplicate gAMA chunk");
            if (seenPlte || idatState != NoIdat) Fail("misplaced gAMA chunk");
            if (length != 4) Fail("gAMA chunk has wrong length");
            r.gama = Be32(body.data());
            // Zero must be refused: it marks an absent chunk in Parsed, and Converter divides by
            // this value.
            if (r.gama == 0 || r.gama > kMaxChunkLength) Fail("gAMA value out of range");
            seenGama = true;
        } else if (type == ChunkId("IDAT")) {
            if (idatState == AfterIdat) Fail("IDAT chunks are not consecutive");
            if (h.colour == Indexed && !seenPlte) Fail("missing PLTE chunk for an indexed-colour image");
            idatState = InIdat;
            if (length > 0) {
                r.idat.push_back(body);
                r.idatTotal += length;
            }
        } else if (type == ChunkId("IEND")) {
            if (idatState == NoIdat) Fail("missing IDAT chunk");
            if (length != 0) Fail("IEND chunk is not empty");
            return r; // anything after IEND is not part of the file
        } else if ((c[4] & 0x20) == 0) {
            // 0x20 is the bit that makes an ASCII letter lower case; an upper-case first letter
            // marks a chunk that a decoder may not ignore.
            Fail("unknown critical chunk " + name);
        }
        // Any other ancillary chunk is skipped unread.
    }
}

// The concatenated IDAT contents, read across chunk boundaries.
class IdatReader {
public:
    explicit IdatReader(const std::vector<Bytes>& parts) : parts_(parts) {}

    // Returns the unread rest of the current part, first stepping over parts that are used up. An
    // empty result therefore means the end of the data and never a mere chunk boundary.
    Bytes Peek() {
        while (index_ < parts_.size() && offset_ == parts_[index_].size()) {
            ++index_;
            offset_ = 0;
        }
        return index_ < parts_.size() ? parts_[index_].subspan(offset_) : Bytes{};
    }
    void Consume(std::size_t n) { offset_ += n; }
    bool ReadByte(std::uint8_t& b) {
        const Bytes s = Peek();
        if (s.empty()) return false;
        b = s[0];
        Consume(1);
        return true;
    }

private:
    const std::vector<Bytes>& parts_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
};

// Raw deflate: the zlib header and Adler-32 are checked here, so each fault gets its own message.
class Inflater {
public:
    // Takes the two header bytes off the reader itself, as the -15 below asks zlib for raw deflate
    // with a 32 KiB window. Read as one big-endian number they must divide by 31: 78 9c is 30876,
    // or 31 * 996, and its 8 and 7 mean deflate and the largest window allowed.
    explicit Inflater(IdatReader& in) : in_(in) {
        std::uint8_t cmf = 0, flg = 0;
        if (!in_.ReadByte(cmf) || !in_.ReadByte(flg)) Fail("zlib stream truncated");
        if (((cmf << 8) | flg) % 31 != 0) Fail("bad zlib header check");
        if ((cmf & 0x0f) != 8) Fail("zlib compression method is not deflate");
        if ((cmf >> 4) > 7) Fail("zlib window size too large");
        if (flg & 0x20) Fail("zlib preset dictionary not allowed");
        // Last, so that a throw above leaves nothing to release.
        if (inflateInit2(&zs_, -15) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&zs_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills exactly n bytes of image data.
    void Read(std::uint8_t* out, std::size_t n) {
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(n); // rows were checked to fit uInt
        while (zs_.avail_out > 0) {
            // Checked inside the loop, so a stream that ends exactly with the last byte of the row
            // is accepted; only a further need for bytes is an error.
            if (ended_) Fail("too little image data");
            Step();
        }
        // Summed here because the checksum covers the bytes as inflated, and Unfilter later
        // changes the same buffer in place.
        adler_ = adler32(adler_, out, static_cast<uInt>(n));
    }

    // After the last row: the stream must end here, followed by its Adler-32 and nothing else.
    void Finish() {
        // One byte of room is enough to detect surplus output. The loop is needed because the last
        // Read stops once its row is full, which can be before zlib has processed the end marker
        // of the stream.
        std::uint8_t extra = 0;
        while (!ended_) {
            zs_.next_out = &extra;
            zs_.avail_out = 1;
            Step();
            if (zs_.avail_out == 0) Fail("too much image data");
        }
        // Raw inflate leaves the four checksum bytes, most significant first, unread in the
        // reader, so ReadByte can collect them even across IDAT chunks.
        std::uint32_t stored = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!in_.ReadByte(b)) Fail("zlib stream truncated (Adler-32 missing)");
            stored = (stored << 8) | b;
        }
        if (stored != adler_) Fail("zlib Adler-32 mismatch");
        if (!in_.Peek().empty()) Fail("data after the end of the zlib stream");
    }

private:
    // One inflate call on the current IDAT part, shared by Read and Finish, which set the output
    // window beforehand. It may produce less than asked, or nothing, when a part runs out, so both
    // callers loop.
    void Step() {
        // Called with no input left too: zlib may still hold output (the rest of a long match).
        const Bytes s = in_.Peek();
        zs_.next_in = s.data();
        // IDAT chunks are at most 2^31-1 bytes, so one always fits in uInt.
        zs_.avail_in = static_cast<uInt>(s.size());
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        // avail_in is now what zlib left over, so the difference is what it used. Doing this
        // before the switch leaves the reader exactly behind the deflate data when the stream
        // ends.
        in_.Consume(s.size() - zs_.avail_in);
        switch (rc) {
        case Z_OK: return;
        case Z_STREAM_END: ended_ = true; return;
        // zlib reports this when it could make no progress. Both callers offer output room, so
        // with no input left it means the data stops early.
        case Z_BUF_ERROR: Fail(s.empty() ? "zlib stream truncated" : "zlib error");
        case Z_MEM_ERROR: throw std::bad_alloc();
        case Z_DATA_ERROR: Fail(std::string("corrupt zlib data (") + (zs_.msg ? zs_.msg : "unknown fault") + ")");
        default: Fail("zlib error");
        }
    }

    IdatReader& in_;
    z_stream zs_{};
    bool ended_ = false;
    uLong adler_ = adler32(0L, nullptr, 0);
};

// Undoes the row's filter in place. Both rows start with their filter byte, which n does not
// count, and prev must already be unfiltered. Additions wrap modulo 256, so 200 + 100 gives 44.
// Going left to right matters, because x[i - bpp] has to be the restored byte of the pixel to the
// left.
void Unfilter(std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
    const std::uint8_t type = row[0];
    std::uint8_t* x = row + 1;
    const std::uint8_t* b = prev + 1;
    switch (type) {
    case 0: return;
    case 1:
        for (std::size_t i = bpp; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + x[i - bpp]);
        return;
    case 2:
        for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + b[i]);
        return;
    case 3:
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned a = i >= bpp ? x[i - bpp] : 0;
            x[i] = static_cast<std::uint8_t>(x[i] + ((a + b[i]) >> 1));
        }
        return;
    case 4:
        for (std::size_t i = 0; i < n; ++i) {
            const int a = i >= bpp ? x[i - bpp] : 0;
            const int c = i >= bpp ? b[i - bpp] : 0;
            // Predicts from left (a), above (b) and above left (c), taking whichever is nearest to
            // a + b - c. With a = 10, b = 20 and c = 12, p is 18, the distances are 8, 2 and 6,
            // and b is chosen. Ties go to a, then b; another order would decode to different
            // pixels.
            const int p = a + b[i] - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b[i]), pc = std::abs(p - c);
            const int pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b[i] : c);
            x[i] = static_cast<std::uint8_t>(x[i] + pred);
        }
        return;
    default: Fail("unknown filter type");
    }
}

// Adding half the divisor rounds to nearest: 0x8080 is 32896 and gives 128. The largest sum,
// 16744192, fits 32 bits.
std::uint8_t Reduce16(unsigned v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

// Turns unfiltered samples into BGRA. The lookup tables are built once per image, so the row loops
// do no floating-point work. It refers to the Parsed it was built from, which must outlive it.
struct Converter {
    const Parsed& p;
    std::array<std::uint8_t, 256> gamma{};
    std::array<std::uint8_t, 256 * 4> paletteBgra{};

    Converter(const Parsed& parsed, bool applyGamma) : p(parsed) {
        for (int v = 0; v < 256; ++v) gamma[v] = static_cast<std::uint8_t>(v);
        if (applyGamma && p.gama != 0) {
            // A gAMA of 45455 gives an exponent close to 1 and leaves samples unchanged; 100000
            // gives about 0.4545, which lifts a sample of 64 to 136.
            const double exponent = 1.0 / (p.gama / 100000.0 * 2.2);
            for (int v = 0; v < 256; ++v) {
                const double out = std::floor(255.0 * std::pow(v / 255.0, exponent) + 0.5);
                gamma[v] = static_cast<std::uint8_t>(out < 0 ? 0 : out > 255 ? 255 : out);
            }
        }
        for (int i = 0; i < p.paletteSize; ++i) {
            paletteBgra[4 * i + 0] = gamma[p.palette[3 * i + 2]];
            paletteBgra[4 * i + 1] = gamma[p.palette[3 * i + 1]];
            paletteBgra[4 * i + 2] = gamma[p.palette[3 * i + 0]];
            paletteBgra[4 * i + 3] = i < p.trnsSize ? p.trns[i] : 255;
        }
    }

    // Converts n pixels of one unfiltered row; out advances by step bytes per pixel.
    void ConvertRow(const std::uint8_t* s, std::uint32_t n, std::uint8_t* out, std::size_t step) const {
        const int depth = p.h.depth;
        auto put = [&](std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
            out += step;
        };
        switch (p.h.colour) {
        case Grey:
            if (depth == 16) {
                for (std::uint32_t i = 0; i < n; ++i, s += 2) {
                    // The key is compared with the full value because different samples can reduce
                    // to one byte: 0 and 1 both become 0, yet only one of them may be the
                    // transparent colour.
                    const unsigned v = (s[0] << 8) | s[1];
                    const std::uint8_t g = gamma[Reduce16(v)];
                    put(g, g, g, p.hasKey && v == p.key[0] ? 0 : 255);
                }
            } else if (depth == 8) {
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::uint8_t g = gamma[s[i]];
                    put(g, g, g, p.hasKey && s[i] == p.key[0] ? 0 : 255);
                }
            } else {
                // The mask is 1, 3 or 15, each a divisor of 255, so the scale is a whole 255, 85
                // or 17 and the brightest sample lands on 255.
                const unsigned mask = (1u << depth) - 1, scale = 255 / mask;
                for (std::uint32_t i = 0; i < n; ++i) {
                    const std::size_t bit = std::size_t{i} * depth;
                    // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at
                    // bit 10, so it is in byte 1 and shifted right by 8 - 2 - 2 = 4; a byte of
                    // 0x6c then yields 2.
                    const unsigned v = (s[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
                    const std::uint8_t g = gamma[v * scale];
                    put(g, g, g, p.hasKey && v == p.key[0] ? 0 : 255);
                }
            }
            return;
        case Rgb:
            if (depth == 16) {
                for (std::uint32_t i = 0; i < n; ++i, s += 6) {
                    const unsigned r = (s[0] << 8) | s[1], g = (s[2] << 8) | s[3], b = (s[4] << 8) | s[5];
                    const bool clear = p.hasKey && r == p.key[0] && g == p.key[1] && b == p.key[2];
                    put(gamma[Reduce16(b)], gamma[Reduce16(g)], gamma[Reduce16(r)], clear ? 0 : 255);
                }
            } else {
                for (std::uint32_t i = 0; i < n; ++i, s += 3) {
                    const bool clear = p.hasKey && s[0] == p.key[0] && s[1] == p.key[1] && s[2] == p.key[2];
                    put(gamma[s[2]], gamma[s[1]], gamma[s[0]], clear ? 0 : 255);
                }
            }
            return;
        case Indexed: {
            const unsigned mask = (1u << depth) - 1;
            for (std::uint32_t i = 0; i < n; ++i) {
                unsigned idx;
                if (depth == 8) {
                    idx = s[i];
                } else {
                    const std::size_t bit = std::size_t{i} * depth;
                    idx = (s[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
                }
                // Needed for each pixel, since a palette may be shorter than the depth allows;
                // depth 8 with 100 entries makes 100 and up invalid.
                if (idx >= static_cast<unsigned>(p.paletteSize)) Fail("palette index out of range");
                const std::uint8_t* e = &paletteBgra[4 * idx];
                put(e[0], e[1], e[2], e[3]);
            }
            return;
        }
        case GreyAlpha:
            if (depth == 16) {
                for (std::uint32_t i = 0; i < n; ++i, s += 4) {
                    const std::uint8_t g = gamma[Reduce16((s[0] << 8) | s[1])];
                    put(g, g, g, Reduce16((s[2] << 8) | s[3]));
                }
            } else {
                for (std::uint32_t i = 0; i < n; ++i, s += 2) {
                    const std::uint8_t g = gamma[s[0]];
                    put(g, g, g, s[1]);
                }
            }
            return;
        default: // Rgba
            if (depth == 16) {
                for (std::uint32_t i = 0; i < n; ++i, s += 8) {
                    put(gamma[Reduce16((s[4] << 8) | s[5])], gamma[Reduce16((s[2] << 8) | s[3])],
                        gamma[Reduce16((s[0] << 8) | s[1])], Reduce16((s[6] << 8) | s[7]));
                }
            } else {
                for (std::uint32_t i = 0; i < n; ++i, s += 4) put(gamma[s[2]], gamma[s[1]], gamma[s[0]], s[3]);
            }
            return;
        }
    }
};

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
// The seven Adam7 passes together touch each pixel once: in an 8 by 8 image they hold 1, 1, 2, 4,
// 8, 16 and 32 pixels, 64 in total.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kSinglePass = {0, 0, 1, 1};

} // namespace

// Works out the layout of the passes and refuses impossible sizes before allocating the image,
// then inflates, unfilters and converts one row at a time.
Image DecodePng(std::span<const std::uint8_t> data, const PngLimits& limits, const PngOptions& options) {
    const Parsed p = WalkChunks(data, limits);
    const Header& h = p.h;
    const std::uint64_t bitsPerPixel = std::uint64_t(ChannelsOf(h.colour)) * h.depth;
    // Filters work on whole bytes, so the distance to the left neighbour is the pixel size but at
    // least 1: 6 for 16-bit Rgb, 1 for 1-bit Grey.
    const std::size_t filterBpp = static_cast<std::size_t>(bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1);

    struct Plan {
        Pass pass;
        std::uint32_t w, h;
        std::uint64_t rowBytes; // without the filter byte
    };
    std::vector<Plan> plans;
    std::uint64_t expected = 0, widest = 0;
    const Pass* passes = h.interlaced ? kAdam7 : &kSinglePass;
    for (int i = 0; i < (h.interlaced ? 7 : 1); ++i) {
        const Pass& ps = passes[i];
        if (h.width <= ps.x0 || h.height <= ps.y0) continue; // empty passes carry no bytes at all
        // Rounds up, so a partly covered step still counts: width 10 in the second pass gives (10
        // - 4 + 7) / 8 = 1 column. The check above keeps the subtraction from wrapping.
        const std::uint32_t pw = (h.width - ps.x0 + ps.dx - 1) / ps.dx;
        const std::uint32_t ph = (h.height - ps.y0 + ps.dy - 1) / ps.dy;
        const std::uint64_t rowBytes = (CheckedMul(pw, bitsPerPixel) + 7) / 8;
        expected = CheckedAdd(expected, CheckedMul(ph, CheckedAdd(rowBytes, 1)));
        widest = std::max(widest, rowBytes);
        plans.push_back({ps, pw, ph, rowBytes});
    }
    // With 100 bytes of IDAT data, up to 104224 bytes of rows, filter bytes included, are let
    // through.
    if (expected > CheckedAdd(CheckedMul(p.idatTotal, kMaxInflateRatio), 1024)) Fail("too little image data");
    // A row must fit in memory and in one zlib output window (uInt).
    if (widest + 1 > std::min<std::uint64_t>(std::numeric_limits<uInt>::max(), std::numeric_limits<std::size_t>::max()))
        Fail("image too large");

    Image img;
    img.width = static_cast<int>(h.width);
    img.height = static_cast<int>(h.height);
    img.pixels.resize(static_cast<std::size_t>(std::uint64_t{h.width} * h.height * 4));

    const Converter conv(p, options.applyGamma);
    IdatReader reader(p.idat);
    Inflater inflater(reader);
    std::vector<std::uint8_t> cur(static_cast<std::size_t>(widest + 1)), prev(cur.size());
    const std::size_t outStride = std::size_t{h.width} * 4;
    for (const Plan& pl : plans) {
        const std::size_t n = static_cast<std::size_t>(pl.rowBytes);
        std::fill(prev.begin(), prev.begin() + n + 1, 0); // each pass starts with an all-zero previous row
        for (std::uint32_t r = 0; r < pl.h; ++r) {
            inflater.Read(cur.data(), n + 1);
            Unfilter(cur.data(), prev.data(), n, filterBpp);
            const std::size_t y = std::size_t{pl.pass.y0} + std::size_t{r} * pl.pass.dy;
            std::uint8_t* out = img.pixels.data() + y * outStride + std::size_t{pl.pass.x0} * 4;
            conv.ConvertRow(cur.data() + 1, pl.w, out, std::size_t{pl.pass.dx} * 4);
            // The restored row becomes the previous one without copying, and the next Read
            // overwrites the part of the other buffer that it needs.
            cur.swap(prev);
        }
    }
    // The checksum and the end of the stream can be checked only now, so the image is returned
    // only after this passes.
    inflater.Finish();
    return img;
}

} // namespace vz::core
