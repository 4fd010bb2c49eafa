#include "core/lens_path_choice.hpp"

#include <cstdlib>

namespace vz::core {

LensPathStep NextLensPathStep(const LensPathFacts& facts) noexcept {
    if (facts.version < kFirstComposing) return LensPathStep::Capture;
    if (facts.version < kAlwaysComposed) {
        if (!facts.composition) return LensPathStep::AskComposition;
        if (!*facts.composition) return LensPathStep::Capture;
    }
    if (facts.version < kExcludesFromCapture) return LensPathStep::Thumbnail;
    if (!facts.leftOut) return LensPathStep::LeaveOut;
    if (!*facts.leftOut) return LensPathStep::Thumbnail;
    if (!facts.checkPassed) return LensPathStep::Check;
    return *facts.checkPassed ? LensPathStep::Capture : LensPathStep::Thumbnail;
}

bool HoldsOwnPixels(const PixelView32& captured, const PixelView32& own, const Rect& content) {
    if (captured.width != own.width || captured.height != own.height) return false;
    constexpr int kTolerance = 8;
    long opaque = 0, same = 0;
    for (int y = 0; y < own.height; ++y)
        for (int x = 0; x < own.width; ++x) {
            if (content.contains(x, y)) continue;
            const std::uint8_t* drawn = own.at(x, y);
            if (drawn[3] != 255) continue;
            ++opaque;
            const std::uint8_t* shown = captured.at(x, y);
            if (std::abs(drawn[0] - shown[0]) <= kTolerance && std::abs(drawn[1] - shown[1]) <= kTolerance &&
                std::abs(drawn[2] - shown[2]) <= kTolerance)
                ++same;
        }
    return opaque > 0 && same * 2 >= opaque;
}

} // namespace vz::core
