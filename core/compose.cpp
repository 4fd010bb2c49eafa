#include "core/compose.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VZ_COMPOSE_SSE2 1
#include <emmintrin.h>
#endif

namespace vz::core {
namespace {

constexpr std::uint32_t kAlphaMask = 0xFF000000u;

// --- checks -------------------------------------------------------------------------------------

std::uint64_t Magnitude(std::ptrdiff_t stride) {
    // Through unsigned arithmetic so that the most negative stride has a magnitude too.
    const auto s = static_cast<std::uint64_t>(static_cast<std::int64_t>(stride));
    return stride < 0 ? 0 - s : s;
}

bool IsEmpty(int width, int height) { return width == 0 || height == 0; }

// Rows must not overlap and a view with pixels must have memory behind it.
void CheckView(const char* what, const std::uint8_t* bits, int width, int height,
               std::ptrdiff_t stride, int bytesPerPixel) {
    if (width < 0 || height < 0)
        throw Error(std::string(what) + ": negative size");
    if (IsEmpty(width, height))
        return;
    if (bits == nullptr)
        throw Error(std::string(what) + ": no pixel memory");
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * static_cast<unsigned>(bytesPerPixel);
    if (height > 1 && Magnitude(stride) < rowBytes)
        throw Error(std::string(what) + ": rows overlap");
}

void CheckView(const char* what, const PixelView32& v) { CheckView(what, v.bits, v.width, v.height, v.stride, 4); }
void CheckView(const char* what, const PixelView24& v) { CheckView(what, v.bits, v.width, v.height, v.stride, 3); }

// The bytes a checked view spans, from its lowest row to the end of its highest.
struct Span {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

template <class View>
Span SpanOf(const View& v, int bytesPerPixel) {
    if (IsEmpty(v.width, v.height))
        return {};
    const auto first = reinterpret_cast<std::uintptr_t>(v.row(0));
    const auto last = reinterpret_cast<std::uintptr_t>(v.row(v.height - 1));
    const std::uintptr_t low = first < last ? first : last;
    const std::uintptr_t high = first < last ? last : first;
    return {low, high + static_cast<std::uintptr_t>(v.width) * static_cast<unsigned>(bytesPerPixel)};
}

Span SpanOf(const PixelView32& v) { return SpanOf(v, 4); }
Span SpanOf(const PixelView24& v) { return SpanOf(v, 3); }

// Written views must not share memory with the views they are made from.
void CheckApart(const char* what, Span a, Span b) {
    if (a.begin < a.end && b.begin < b.end && a.begin < b.end && b.begin < a.end)
        throw Error(std::string(what) + " share memory");
}

// The content rectangle must lie inside the lens; an empty one is allowed and touches nothing.
void CheckContent(const Rect& r, const PixelView32& lens) {
    if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom || r.right > lens.width ||
        r.bottom > lens.height)
        throw Error("content rectangle outside the lens");
}

void CheckComposeViews(const PixelView32& lens, const PixelView32& frameLayer, const Rect& content) {
    CheckView("lens", lens);
    CheckView("frame layer", frameLayer);
    if (frameLayer.width != lens.width || frameLayer.height != lens.height)
        throw Error("frame layer and lens differ in size");
    CheckApart("frame layer and lens", SpanOf(frameLayer), SpanOf(lens));
    CheckContent(content, lens);
}

void CheckCapture(const PixelView24& capture, const Rect& content, const PixelView32& lens) {
    CheckView("capture", capture);
    if (capture.width != content.right - content.left || capture.height != content.bottom - content.top)
        throw Error("capture and content rectangle differ in size");
    CheckApart("capture and lens", SpanOf(capture), SpanOf(lens));
}

// The small source of an enlargement onto width x height: never larger, never empty for a
// destination with pixels.
void CheckSource(const PixelView32& source, int width, int height) {
    CheckView("source", source);
    if (source.width > width || source.height > height)
        throw Error("source larger than its enlargement");
    if (!IsEmpty(width, height) && IsEmpty(source.width, source.height))
        throw Error("no source pixels to enlarge");
}

void CheckNineSlice(const PixelView32& destination, const PixelView32& source, const NineSliceMargins& m) {
    CheckView("nine-slice destination", destination);
    CheckView("nine-slice source", source);
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0)
        throw Error("nine-slice margins must not be negative");
    const std::int64_t across = static_cast<std::int64_t>(m.left) + m.right;
    const std::int64_t down = static_cast<std::int64_t>(m.top) + m.bottom;
    if (across > source.width || down > source.height)
        throw Error("nine-slice margins exceed the source");
    if (across > destination.width || down > destination.height)
        throw Error("nine-slice destination smaller than its margins");
    CheckApart("nine-slice source and destination", SpanOf(source), SpanOf(destination));
    if (IsEmpty(destination.width, destination.height))
        return;
    if ((destination.width > across && source.width == across) ||
        (destination.height > down && source.height == down))
        throw Error("nine-slice source has no centre to stretch");
}

std::size_t Bytes32(int pixels) { return static_cast<std::size_t>(pixels) * 4; }

inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// --- nine-slice plan ------------------------------------------------------------------------------

// The documented nearest-neighbour mapping along one axis: destination index d -> source index.
// Margins map one to one; inside the centre, offset k of dstMid takes k * srcMid / dstMid, which
// is stepped as a quotient and remainder rather than divided for every pixel.
std::vector<int> SliceMap(int dstLen, int srcLen, int lead, int trail) {
    std::vector<int> map(static_cast<std::size_t>(dstLen));
    const int dstMid = dstLen - lead - trail;
    const int srcMid = srcLen - lead - trail;
    int d = 0;
    for (; d < lead; ++d)
        map[static_cast<std::size_t>(d)] = d;
    int quotient = 0; // k * srcMid == quotient * dstMid + remainder
    std::int64_t remainder = 0;
    for (; d < lead + dstMid; ++d) {
        map[static_cast<std::size_t>(d)] = lead + quotient;
        remainder += srcMid;
        while (remainder >= dstMid) {
            remainder -= dstMid;
            ++quotient;
        }
    }
    for (; d < dstLen; ++d)
        map[static_cast<std::size_t>(d)] = srcLen - (dstLen - d);
    return map;
}

// One destination row of the nine-slice: the margins are plain copies, the centre is a sequence
// of runs, each one source pixel replicated.
struct RowPlan {
    struct Run {
        int source;
        int count;
    };
    int dstWidth = 0;
    int srcWidth = 0;
    int lead = 0;
    int trail = 0;
    std::vector<Run> runs;
};

RowPlan PlanRow(int dstWidth, int srcWidth, int lead, int trail) {
    RowPlan plan{dstWidth, srcWidth, lead, trail, {}};
    const std::vector<int> columns = SliceMap(dstWidth, srcWidth, lead, trail);
    for (int d = lead; d < dstWidth - trail; ++d) {
        const int s = columns[static_cast<std::size_t>(d)];
        if (!plan.runs.empty() && plan.runs.back().source == s)
            ++plan.runs.back().count;
        else
            plan.runs.push_back({s, 1});
    }
    return plan;
}

// Writes `count` copies of `pixel` at `out`.
void Fill(std::uint8_t* out, std::uint32_t pixel, int count) {
#if VZ_COMPOSE_SSE2
    if (count >= 4) {
        const __m128i v = _mm_set1_epi32(static_cast<int>(pixel));
        int i = 0;
        for (; i + 4 <= count; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), v);
        if (i < count) // the last store overlaps the one before, inside the run
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * (count - 4)), v);
        return;
    }
#endif
    for (int i = 0; i < count; ++i)
        Store32(out + 4 * i, pixel);
}

void BuildRow(std::uint8_t* out, const std::uint8_t* in, const RowPlan& plan) {
    std::memcpy(out, in, Bytes32(plan.lead));
    std::uint8_t* p = out + Bytes32(plan.lead);
    for (const RowPlan::Run& run : plan.runs) {
        Fill(p, Load32(in + Bytes32(run.source)), run.count);
        p += Bytes32(run.count);
    }
    std::memcpy(out + Bytes32(plan.dstWidth - plan.trail), in + Bytes32(plan.srcWidth - plan.trail),
                Bytes32(plan.trail));
}

// --- capture enlargement ------------------------------------------------------------------------

// StretchSourceIndex for d = 0 .. dstLen - 1, stepped as a quotient and remainder of
// (2d + 1) * srcLen - 1 by 2 * dstLen. Needs 1 <= srcLen.
std::vector<int> StretchMap(int dstLen, int srcLen) {
    std::vector<int> map(static_cast<std::size_t>(dstLen));
    const std::int64_t divisor = 2 * static_cast<std::int64_t>(dstLen);
    const std::int64_t step = 2 * static_cast<std::int64_t>(srcLen);
    int quotient = 0;
    std::int64_t remainder = srcLen - 1;
    for (int d = 0; d < dstLen; ++d) {
        while (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        }
        map[static_cast<std::size_t>(d)] = quotient;
        remainder += step;
    }
    return map;
}

// One enlarged row as runs, each one source pixel replicated.
std::vector<RowPlan::Run> StretchRuns(int dstLen, int srcLen) {
    std::vector<RowPlan::Run> runs;
    for (int s : StretchMap(dstLen, srcLen)) {
        if (!runs.empty() && runs.back().source == s)
            ++runs.back().count;
        else
            runs.push_back({s, 1});
    }
    return runs;
}

void Enlarge32(std::uint8_t* out, const std::uint8_t* in, const std::vector<RowPlan::Run>& runs) {
    for (const RowPlan::Run& run : runs) {
        Fill(out, Load32(in + Bytes32(run.source)), run.count);
        out += Bytes32(run.count);
    }
}

// The same row through a per-pixel map, cheaper where runs are short.
void Enlarge32(std::uint8_t* out, const std::uint8_t* in, const std::vector<int>& columns) {
    for (int s : columns) {
        Store32(out, Load32(in + Bytes32(s)));
        out += 4;
    }
}

// A row where every source pixel shows twice: where dstLen = 2 * srcLen, StretchSourceIndex(d) is
// d div 2 (zoom 2 of an even length, the commonest case).
void Double32(std::uint8_t* out, const std::uint8_t* in, int srcLen) {
    int i = 0;
#if VZ_COMPOSE_SSE2
    for (; i + 4 <= srcLen; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 16), _mm_unpackhi_epi32(v, v));
    }
#endif
    for (; i < srcLen; ++i) {
        const std::uint32_t v = Load32(in + 4 * i);
        Store32(out + 8 * i, v);
        Store32(out + 8 * i + 4, v);
    }
}

// One enlarged row in the capture bitmap's 24-bit pixels.
void Enlarge24(std::uint8_t* out, const std::uint8_t* in, const std::vector<RowPlan::Run>& runs) {
    for (const RowPlan::Run& run : runs) {
        const std::uint8_t* pixel = in + Bytes32(run.source);
        for (int i = 0; i < run.count; ++i, out += 3)
            std::memcpy(out, pixel, 3);
    }
}

// --- blend and lift kernels -----------------------------------------------------------------------
// The scalar loops are the definition and finish every row; where SSE2 is available the bulk of a
// row goes through the vector form, four pixels at a time, with the same result bit for bit.

// Bpp is the captured row's bytes per pixel: 3 for the capture bitmap, 4 for an enlarged source
// row (whose fourth byte is ignored).
template <int Bpp>
void BlendScalar(std::uint8_t* out, const std::uint8_t* frame, const std::uint8_t* capture, int from, int count) {
    for (int i = from; i < count; ++i) {
        const std::uint8_t* f = frame + 4 * i;
        const std::uint8_t* c = capture + Bpp * i;
        std::uint8_t* o = out + 4 * i;
        const unsigned fa = f[3];
        for (int k = 0; k < 3; ++k)
            o[k] = static_cast<std::uint8_t>((f[k] * fa + c[k] * (256 - fa)) >> 8);
        o[3] = 255;
    }
}

#if VZ_COMPOSE_SSE2
// The frame's half of the blend for four pixels, in 16-bit lanes.
struct FrameGroup {
    __m128i blueRed; // Fb * Fa, Fr * Fa
    __m128i green;   // Fg * Fa, 0xFF00 (the alpha lane: 0 * weight + 0xFF00 leaves alpha 255)
    __m128i weight;  // 256 - Fa, twice
};

inline FrameGroup PrepareGroup(const std::uint8_t* frame) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame));
    const __m128i blueRed = _mm_and_si128(f, _mm_set1_epi32(0x00FF00FF));                // words B, R
    const __m128i greenAlpha = _mm_srli_epi16(f, 8);                                       // words G, A
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(greenAlpha, 0xF5), 0xF5); // words A, A
    const __m128i green = _mm_and_si128(_mm_mullo_epi16(greenAlpha, alpha), _mm_set1_epi32(0x0000FFFF));
    return {_mm_mullo_epi16(blueRed, alpha), _mm_or_si128(green, _mm_set1_epi32(static_cast<int>(0xFF000000u))),
            _mm_sub_epi16(_mm_set1_epi16(256), alpha)};
}

// Blends four pixels whose captured colours sit one per 32-bit lane, 0x00RRGGBB.
inline void BlendGroup(std::uint8_t* out, const FrameGroup& frame, __m128i c) {
    const __m128i blueRed = _mm_and_si128(c, _mm_set1_epi32(0x00FF00FF)); // words B, R
    const __m128i green = _mm_srli_epi16(c, 8);                             // words G, 0
    // Fc * Fa + Cc * (256 - Fa) is at most 65280, so it fits the 16-bit lane.
    const __m128i br = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(blueRed, frame.weight), frame.blueRed), 8);
    const __m128i ga = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(green, frame.weight), frame.green),
                                     _mm_set1_epi32(static_cast<int>(0xFF00FF00u)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(br, ga));
}

// Four 24-bit pixels in the two 64-bit halves of `lanes` (pixels 0 and 1 in bits 0..47 of the low
// half, 2 and 3 in bits 0..47 of the high half), spread to one per 32-bit lane, 0x00RRGGBB.
inline __m128i Spread24(__m128i lanes) {
    return _mm_or_si128(_mm_and_si128(lanes, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF)),
                        _mm_and_si128(_mm_slli_epi64(lanes, 8), _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0)));
}

// Calls blend(pixel index, colours one per lane) for every whole group of four pixels; returns the
// pixels done.
template <int Bpp, class Blend>
int ForEachCaptureGroup(const std::uint8_t* capture, int count, Blend blend) {
    int i = 0;
    if constexpr (Bpp == 4) {
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        for (; i + 4 <= count; i += 4)
            blend(i, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(capture + 4 * i)), colour));
    } else {
        // While 16 bytes are readable, one load serves a group's 12 bytes...
        for (; i + 6 <= count; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(capture + 3 * i));
            blend(i, Spread24(_mm_unpacklo_epi64(v, _mm_srli_si128(v, 6))));
        }
        // ...near the row's end two 8-byte loads read exactly those 12 bytes.
        for (; i + 4 <= count; i += 4) {
            const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(capture + 3 * i));
            const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(capture + 3 * i + 4));
            blend(i, Spread24(_mm_unpacklo_epi64(lo, _mm_srli_epi64(hi, 16))));
        }
    }
    return i;
}
#endif

// The frame's half of the blend kept for a frame row that several lens rows share. Kept as plain
// bytes with unaligned loads and stores: the 32-bit Windows heap aligns blocks to 8 bytes only,
// so an allocation of 16-byte vector types would fault on aligned access.
class PreparedRow {
public:
    void prepare([[maybe_unused]] const std::uint8_t* frame, [[maybe_unused]] int count) {
#if VZ_COMPOSE_SSE2
        const std::size_t groups = static_cast<std::size_t>(count / 4);
        if (bytes_.size() < groups * kGroupBytes)
            bytes_.resize(groups * kGroupBytes);
        std::uint8_t* out = bytes_.data();
        for (std::size_t g = 0; g < groups; ++g, out += kGroupBytes) {
            const FrameGroup f = PrepareGroup(frame + 16 * g);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), f.blueRed);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), f.green);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), f.weight);
        }
#endif
    }

    template <int Bpp>
    void blend(std::uint8_t* out, const std::uint8_t* frame, const std::uint8_t* capture, int count) const {
        int done = 0;
#if VZ_COMPOSE_SSE2
        const std::uint8_t* prepared = bytes_.data();
        done = ForEachCaptureGroup<Bpp>(capture, count, [&](int i, __m128i lanes) {
            const std::uint8_t* g = prepared + static_cast<std::size_t>(i) * (kGroupBytes / 4); // group i / 4
            const FrameGroup f{_mm_loadu_si128(reinterpret_cast<const __m128i*>(g)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + 32))};
            BlendGroup(out + 4 * i, f, lanes);
        });
#endif
        BlendScalar<Bpp>(out, frame, capture, done, count);
    }

private:
#if VZ_COMPOSE_SSE2
    static constexpr std::size_t kGroupBytes = 48;
    std::vector<std::uint8_t> bytes_;
#endif
};

// out = frame blended over capture, alpha 255, in one pass; out may equal frame.
template <int Bpp>
void BlendRow(std::uint8_t* out, const std::uint8_t* frame, const std::uint8_t* capture, int count) {
    int done = 0;
#if VZ_COMPOSE_SSE2
    done = ForEachCaptureGroup<Bpp>(capture, count, [&](int i, __m128i lanes) {
        BlendGroup(out + 4 * i, PrepareGroup(frame + 4 * i), lanes);
    });
#endif
    BlendScalar<Bpp>(out, frame, capture, done, count);
}

// out = in with alpha 0 raised to 1; out may equal in.
void LiftRow(std::uint8_t* out, const std::uint8_t* in, int count) {
    int i = 0;
#if VZ_COMPOSE_SSE2
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kAlphaMask));
    const __m128i one = _mm_set1_epi32(0x01000000);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(v, alpha), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_or_si128(v, _mm_and_si128(transparent, one)));
    }
#endif
    for (; i < count; ++i) {
        std::uint32_t v = Load32(in + 4 * i);
        if ((v & kAlphaMask) == 0)
            v |= 0x01000000u;
        Store32(out + 4 * i, v);
    }
}

// Where the captured rows come from: a content-sized 24-bit capture...
struct CaptureRows {
    static constexpr int kBytesPerPixel = 3;
    const PixelView24& view;
    const std::uint8_t* row(int y) const { return view.row(y); }
};

// ...or the small source, each of whose rows is enlarged once, when the first content row that
// shows it asks, and served from the one 32-bit row buffer to the rows after it that show it too.
class EnlargedRows {
public:
    static constexpr int kBytesPerPixel = 4;

    EnlargedRows(const PixelView32& source, int width, int height) : source_(source) {
        if (IsEmpty(width, height))
            return;
        // By the length of the runs: pairs through vector unpacking, runs shorter than a vector
        // store through a per-pixel map, longer ones as vector fills.
        if (width == 2 * source.width)
            doubled_ = true;
        else if (width < 4 * source.width)
            columnMap_ = StretchMap(width, source.width);
        else
            columns_ = StretchRuns(width, source.width);
        rows_ = StretchMap(height, source.height);
        row_.resize(Bytes32(width));
    }

    const std::uint8_t* row(int y) {
        const int sy = rows_[static_cast<std::size_t>(y)];
        if (sy != enlargedFrom_) {
            if (doubled_)
                Double32(row_.data(), source_.row(sy), source_.width);
            else if (!columnMap_.empty())
                Enlarge32(row_.data(), source_.row(sy), columnMap_);
            else
                Enlarge32(row_.data(), source_.row(sy), columns_);
            enlargedFrom_ = sy;
        }
        return row_.data();
    }

private:
    const PixelView32& source_;
    bool doubled_ = false;
    std::vector<RowPlan::Run> columns_;
    std::vector<int> columnMap_;
    std::vector<int> rows_;
    std::vector<std::uint8_t> row_;
    int enlargedFrom_ = -1;
};

// One lens row from one frame row: copied outside the content span, blended or lifted inside it.
// Without captured rows (capture == nullptr) the content span is lifted.
template <class Rows>
struct RowComposer {
    static constexpr int kBpp = Rows::kBytesPerPixel;
    const PixelView32& lens;
    Rows* capture;
    const Rect& content;
    PreparedRow prepared{};
    const std::uint8_t* preparedFrom = nullptr;

    // `shared`: the next lens row is made from the same frame row, so the blend's frame half is
    // worth keeping.
    void compose(int y, const std::uint8_t* frame, bool shared) {
        std::uint8_t* out = lens.row(y);
        const int width = content.right - content.left;
        if (y < content.top || y >= content.bottom || width == 0) {
            std::memcpy(out, frame, Bytes32(lens.width));
            return;
        }
        const std::size_t left = Bytes32(content.left), right = Bytes32(content.right);
        std::memcpy(out, frame, left);
        std::memcpy(out + right, frame + right, Bytes32(lens.width) - right);
        if (capture == nullptr) {
            LiftRow(out + left, frame + left, width);
            return;
        }
        const std::uint8_t* captured = capture->row(y - content.top);
        if (frame != preparedFrom && shared) {
            prepared.prepare(frame + left, width);
            preparedFrom = frame;
        }
        if (frame == preparedFrom)
            prepared.blend<kBpp>(out + left, frame + left, captured, width);
        else
            BlendRow<kBpp>(out + left, frame + left, captured, width);
    }

    // The lens row already holds its frame row: blend or lift its content span in place.
    void composeInPlace(int y) {
        const int width = content.right - content.left;
        if (y < content.top || y >= content.bottom || width == 0)
            return;
        std::uint8_t* span = lens.row(y) + Bytes32(content.left);
        if (capture == nullptr)
            LiftRow(span, span, width);
        else
            BlendRow<kBpp>(span, span, capture->row(y - content.top), width);
    }
};

// Nine-slice and composition in one pass. A frame row is built only where the source row changes.
// One that a single lens row uses is built straight into that lens row and finished there; one that
// the stretch replicates is built into the frame layer, its blend half prepared once, and every lens
// row it serves is made from it while it is still in cache. The views are checked by the caller.
template <class Rows>
void ComposeRows(const PixelView32& frameImage, const PixelView32& lens, const PixelView32& frameLayer,
                 Rows* capture, const Rect& content) {
    const NineSliceMargins& m = kLensFrameMargins;
    const RowPlan plan = PlanRow(lens.width, frameImage.width, m.left, m.right);
    const std::vector<int> rows = SliceMap(lens.height, frameImage.height, m.top, m.bottom);
    RowComposer<Rows> composer{lens, capture, content};
    const std::uint8_t* built = nullptr;
    int builtFrom = -1;
    for (int y = 0; y < lens.height; ++y) {
        const int sy = rows[static_cast<std::size_t>(y)];
        const bool shared = y + 1 < lens.height && rows[static_cast<std::size_t>(y) + 1] == sy;
        if (sy != builtFrom) {
            if (!shared) {
                BuildRow(lens.row(y), frameImage.row(sy), plan);
                composer.composeInPlace(y);
                continue;
            }
            std::uint8_t* row = frameLayer.row(y);
            BuildRow(row, frameImage.row(sy), plan);
            built = row;
            builtFrom = sy;
        }
        composer.compose(y, built, shared);
    }
}

} // namespace

void PaintNineSlice(const PixelView32& destination, const PixelView32& source,
                    const NineSliceMargins& margins) {
    CheckNineSlice(destination, source, margins);
    if (IsEmpty(destination.width, destination.height))
        return;
    const RowPlan plan = PlanRow(destination.width, source.width, margins.left, margins.right);
    const std::vector<int> rows = SliceMap(destination.height, source.height, margins.top, margins.bottom);
    // Build one destination row per distinct source row; the rows a stretch replicates are copies.
    const std::uint8_t* built = nullptr;
    int builtFrom = -1;
    for (int y = 0; y < destination.height; ++y) {
        std::uint8_t* out = destination.row(y);
        const int sy = rows[static_cast<std::size_t>(y)];
        if (sy == builtFrom) {
            std::memcpy(out, built, Bytes32(destination.width));
            continue;
        }
        BuildRow(out, source.row(sy), plan);
        built = out;
        builtFrom = sy;
    }
}

bool SamePixels(const PixelView32& a, const PixelView32& b) noexcept {
    if (a.width != b.width || a.height != b.height) return false;
    const std::size_t bytes = static_cast<std::size_t>(a.width > 0 ? a.width : 0) * 4;
    for (int y = 0; y < a.height; ++y) {
        const std::uint8_t* p = a.row(y);
        const std::uint8_t* q = b.row(y);
        std::size_t i = 0;
#ifdef VZ_COMPOSE_SSE2
        for (; i + 64 <= bytes; i += 64) {
            __m128i differ = _mm_setzero_si128();
            for (std::size_t k = 0; k < 64; k += 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
                const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + k));
                differ = _mm_or_si128(differ, _mm_xor_si128(x, z));
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return false;
        }
#endif
        for (; i < bytes; ++i)
            if (p[i] != q[i]) return false;
    }
    return true;
}

void ZeroTransparentPixels(const PixelView32& view) {
    CheckView("image", view);
    for (int y = 0; y < view.height; ++y) {
        std::uint8_t* p = view.row(y);
        for (int x = 0; x < view.width; ++x, p += 4)
            if (p[3] == 0)
                Store32(p, 0);
    }
}

void ComposeCapture(const PixelView32& lens, const PixelView32& frameLayer,
                    const PixelView24& capture, const Rect& content) {
    CheckComposeViews(lens, frameLayer, content);
    CheckCapture(capture, content, lens);
    CaptureRows rows{capture};
    RowComposer<CaptureRows> composer{lens, &rows, content};
    for (int y = 0; y < lens.height; ++y)
        composer.compose(y, frameLayer.row(y), false);
}

void LiftTransparentContent(const PixelView32& lens, const Rect& content) {
    CheckView("lens", lens);
    CheckContent(content, lens);
    const std::size_t left = Bytes32(content.left);
    for (int y = content.top; y < content.bottom; ++y)
        LiftRow(lens.row(y) + left, lens.row(y) + left, content.right - content.left);
}

void ComposeLens(const PixelView32& frameImage, const PixelView32& lens,
                 const PixelView32& frameLayer, const PixelView24* capture, const Rect& content) {
    // Everything is checked before the first write, so a bad call leaves the lens as it was.
    CheckComposeViews(lens, frameLayer, content);
    if (capture != nullptr) {
        CheckCapture(*capture, content, lens);
        CheckApart("capture and frame layer", SpanOf(*capture), SpanOf(frameLayer));
    }
    CheckNineSlice(frameLayer, frameImage, kLensFrameMargins);
    CheckApart("frame image and lens", SpanOf(frameImage), SpanOf(lens));
    if (IsEmpty(lens.width, lens.height))
        return;
    if (capture == nullptr) {
        ComposeRows<CaptureRows>(frameImage, lens, frameLayer, nullptr, content);
        return;
    }
    CaptureRows rows{*capture};
    ComposeRows(frameImage, lens, frameLayer, &rows, content);
}

void EnlargeCapture(const PixelView24& capture, const PixelView32& source) {
    CheckView("capture", capture);
    CheckSource(source, capture.width, capture.height);
    CheckApart("source and capture", SpanOf(source), SpanOf(capture));
    if (IsEmpty(capture.width, capture.height))
        return;
    const std::vector<RowPlan::Run> columns = StretchRuns(capture.width, source.width);
    const std::vector<int> rows = StretchMap(capture.height, source.height);
    const std::size_t rowBytes = static_cast<std::size_t>(capture.width) * 3;
    for (int y = 0; y < capture.height; ++y) {
        const int sy = rows[static_cast<std::size_t>(y)];
        if (y > 0 && sy == rows[static_cast<std::size_t>(y) - 1])
            std::memcpy(capture.row(y), capture.row(y - 1), rowBytes);
        else
            Enlarge24(capture.row(y), source.row(sy), columns);
    }
}

void ComposeLensEnlarged(const PixelView32& frameImage, const PixelView32& lens,
                         const PixelView32& frameLayer, const PixelView32& source, const Rect& content) {
    // Everything is checked before the first write, as for ComposeLens.
    CheckComposeViews(lens, frameLayer, content);
    CheckSource(source, content.width(), content.height());
    CheckApart("source and lens", SpanOf(source), SpanOf(lens));
    CheckApart("source and frame layer", SpanOf(source), SpanOf(frameLayer));
    CheckNineSlice(frameLayer, frameImage, kLensFrameMargins);
    CheckApart("frame image and lens", SpanOf(frameImage), SpanOf(lens));
    if (IsEmpty(lens.width, lens.height))
        return;
    EnlargedRows rows(source, content.width(), content.height());
    ComposeRows(frameImage, lens, frameLayer, &rows, content);
}

} // namespace vz::core
