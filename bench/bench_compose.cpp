// Cost of one lens composition (nine-slice into the frame layer, copy into the lens, blend or lift of
// the content area) beside a plain memcpy of the lens's bytes, at the smallest, the default and the
// largest lens. After the run a summary gives composition time / memcpy time per size and path.
// A second summary sets the capture path from the small screen area, enlarged inside the
// composition, against its enlargement into a content-sized capture followed by ComposeLens, at
// zoom 2 and 16.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/compose.hpp"

namespace {

using vz::core::PixelView24;
using vz::core::PixelView32;
using vz::core::Rect;

// Rows padded to 4 bytes, addressed bottom-up, as a device-independent bitmap lays them out.
template <int Bpp>
struct Bitmap {
    int width, height;
    std::ptrdiff_t pitch;
    std::vector<std::uint8_t> memory;

    Bitmap(int w, int h) : width(w), height(h), pitch((w * Bpp + 3) / 4 * 4),
                           memory(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h)) {}
    std::uint8_t* bottomUpBits() { return memory.data() + (height - 1) * pitch; }
    PixelView32 view32() { return {bottomUpBits(), width, height, -pitch}; }
    PixelView24 view24() { return {bottomUpBits(), width, height, -pitch}; }
};

// A frame of the artwork's kind: transparent border, shadow, opaque rim, tinted glass with a hole,
// colour never above alpha.
Bitmap<4> MakeFrame() {
    Bitmap<4> frame(120, 120);
    PixelView32 v = frame.view32();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const int edge = std::min(std::min(x, y), std::min(119 - x, 119 - y));
            int a = edge < 5 ? 0 : edge < 20 ? 2 + (edge - 5) * 8 : edge < 24 ? 237 + (edge - 20) * 6 : 120 - edge;
            if (x >= 53 && x < 65 && y >= 50 && y < 62)
                a = 0;
            const int grey = edge >= 20 && edge < 24 ? std::min(a, 105 + 35 * (edge - 20)) : 0;
            std::uint8_t* p = v.at(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey);
            p[3] = static_cast<std::uint8_t>(a);
        }
    return frame;
}

struct Scene {
    Bitmap<4> frame = MakeFrame();
    Bitmap<4> lens;
    Bitmap<4> layer;
    Bitmap<3> capture;
    Bitmap<4> source; // the screen area of one zoom-th of the content, as BitBlt copies it
    Rect content;

    explicit Scene(int size, int zoom = 2)
        : lens(size, size), layer(size, size), capture(size - 50, size - 50),
          source((size - 50) / zoom, (size - 50) / zoom), content{24, 21, size - 26, size - 29} {
        std::mt19937 gen(static_cast<unsigned>(size));
        for (auto& b : capture.memory)
            b = static_cast<std::uint8_t>(gen());
        for (auto& b : source.memory)
            b = static_cast<std::uint8_t>(gen());
    }
};

void BM_ComposeCapture(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    const PixelView24 capture = s.capture.view24();
    for (auto _ : state) {
        vz::core::ComposeLens(s.frame.view32(), s.lens.view32(), s.layer.view32(), &capture, s.content);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.lens.memory.size()));
}

void BM_ComposeThumbnail(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vz::core::ComposeLens(s.frame.view32(), s.lens.view32(), s.layer.view32(), nullptr, s.content);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.lens.memory.size()));
}

// The same capture-path pixels through the separate public steps (whole frame layer painted, then
// copied and blended), for comparison with the one-pass ComposeLens.
void BM_StepwiseCapture(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        vz::core::PaintNineSlice(s.layer.view32(), s.frame.view32(), vz::core::kLensFrameMargins);
        vz::core::ComposeCapture(s.lens.view32(), s.layer.view32(), s.capture.view24(), s.content);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.lens.memory.size()));
}

// The capture path from the small source: the enlargement folded into the one-pass composition.
void BM_ComposeEnlarged(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        vz::core::ComposeLensEnlarged(s.frame.view32(), s.lens.view32(), s.layer.view32(), s.source.view32(),
                                      s.content);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.lens.memory.size()));
}

// The same pixels with the enlargement as a step of its own: the small source into a content-sized
// 24-bit capture (what StretchBlt would have made), then ComposeLens.
void BM_EnlargeThenCompose(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const PixelView24 capture = s.capture.view24();
    for (auto _ : state) {
        vz::core::EnlargeCapture(capture, s.source.view32());
        vz::core::ComposeLens(s.frame.view32(), s.lens.view32(), s.layer.view32(), &capture, s.content);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.lens.memory.size()));
}

// The yardstick: copying the lens's bytes once.
void BM_MemcpyLens(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> from(size * size * 4, 0x5A), to(size * size * 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(to.size()));
}

constexpr int kSizes[] = {150, 250, 800};
constexpr int kZooms[] = {2, 16};

void Register() {
    for (int size : kSizes) {
        benchmark::RegisterBenchmark("BM_MemcpyLens", BM_MemcpyLens)->Arg(size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_ComposeCapture", BM_ComposeCapture)->Arg(size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_ComposeThumbnail", BM_ComposeThumbnail)->Arg(size)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_StepwiseCapture", BM_StepwiseCapture)->Arg(size)->Unit(benchmark::kMicrosecond);
        for (int zoom : kZooms) {
            benchmark::RegisterBenchmark("BM_ComposeEnlarged", BM_ComposeEnlarged)
                ->Args({size, zoom})
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("BM_EnlargeThenCompose", BM_EnlargeThenCompose)
                ->Args({size, zoom})
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

// Keeps the fastest time per benchmark and size (across repetitions) for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto key = std::make_pair(run.run_name.function_name, run.run_name.args);
            const double t = run.GetAdjustedRealTime();
            auto [it, inserted] = best_.emplace(key, t);
            if (!inserted)
                it->second = std::min(it->second, t);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        std::printf("\nComposeLens time / memcpy of the lens's bytes (fastest run of each)\n");
        std::printf("%-6s %10s %12s %7s %14s %7s %13s %7s\n", "size", "memcpy us", "capture us", "ratio",
                    "thumbnail us", "ratio", "stepwise us", "ratio");
        for (int size : kSizes) {
            const std::string arg = std::to_string(size);
            const double m = find("BM_MemcpyLens", arg);
            const double c = find("BM_ComposeCapture", arg);
            const double t = find("BM_ComposeThumbnail", arg);
            const double w = find("BM_StepwiseCapture", arg);
            if (m <= 0 || c <= 0 || t <= 0 || w <= 0)
                continue; // filtered out of this run
            std::printf("%-6d %10.2f %12.2f %7.2f %14.2f %7.2f %13.2f %7.2f\n", size, m, c, c / m, t, t / m, w,
                        w / m);
        }
        std::printf("\nCapture path from the small source: enlarged inside the composition / enlarged first\n");
        std::printf("(and beside ComposeLens alone, from a capture already enlarged)\n");
        std::printf("%-6s %5s %11s %14s %7s %16s %7s\n", "size", "zoom", "fused us", "separate us", "ratio",
                    "ComposeLens us", "ratio");
        for (int size : kSizes)
            for (int zoom : kZooms) {
                const std::string arg = std::to_string(size) + "/" + std::to_string(zoom);
                const double f = find("BM_ComposeEnlarged", arg);
                const double e = find("BM_EnlargeThenCompose", arg);
                const double c = find("BM_ComposeCapture", std::to_string(size));
                if (f <= 0 || e <= 0 || c <= 0)
                    continue;
                std::printf("%-6d %5d %11.2f %14.2f %7.2f %16.2f %7.2f\n", size, zoom, f, e, f / e, c, f / c);
            }
    }

private:
    double find(const std::string& name, const std::string& arg) const {
        const auto it = best_.find(std::make_pair(name, arg));
        return it == best_.end() ? 0 : it->second;
    }
    std::map<std::pair<std::string, std::string>, double> best_;
};

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
