#pragma once
// Which of its two paths a lens takes, decided from what the system answers, one question at a
// time, and the check of the capture path's first pictures. Plain values only: the lens window
// asks the system and feeds the answers in.
//
// Below Windows Vista (6.0) there is no composition: the capture path, and the composition library
// is never loaded. On Vista and 7 the desktop is composed as DwmIsCompositionEnabled answers.
// From Windows 8 (6.2) on the desktop is always composed, whatever that answer says, and a screen
// capture includes layered windows, the lens among them. Wherever the desktop is composed the
// capture path runs only with the lens left out of screen captures (SetWindowDisplayAffinity with
// WDA_EXCLUDEFROMCAPTURE, from Windows 10 version 2004 on; earlier the same call makes the window
// black in captures instead), and only once a capture of its first pictures holds none of its own
// pixels; everywhere else on a composed desktop the lens takes the thumbnail path.
#include <compare>
#include <cstdint>
#include <optional>

#include "core/geometry.hpp"
#include "core/pixel_view.hpp"

namespace vz::core {

struct SystemVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    friend auto operator<=>(const SystemVersion&, const SystemVersion&) = default;
};

inline constexpr SystemVersion kFirstComposing{6, 0, 0};       // Windows Vista
inline constexpr SystemVersion kAlwaysComposed{6, 2, 0};       // Windows 8
inline constexpr SystemVersion kExcludesFromCapture{10, 0, 19041}; // Windows 10 version 2004

// What the lens does next to settle its path.
enum class LensPathStep : std::uint8_t {
    AskComposition, // ask DwmIsCompositionEnabled
    LeaveOut,       // ask the system to leave the lens out of screen captures
    Check,          // take the capture path and check a capture of its first pictures
    Capture,        // settled: the capture path
    Thumbnail,      // settled: the thumbnail path
};

// What is known so far; none where the question was not asked (yet).
struct LensPathFacts {
    SystemVersion version;
    std::optional<bool> composition; // DwmIsCompositionEnabled answered S_OK with a non-zero flag
    std::optional<bool> leftOut;     // the system took the lens out of screen captures
    std::optional<bool> checkPassed; // a capture of the lens's frame held none of its own pixels
};

LensPathStep NextLensPathStep(const LensPathFacts& facts) noexcept;

// The check: whether `captured` (the screen where the lens is, of the lens's size) holds the
// lens's own pixels. Of the pixels `own` (the lens's picture on the screen) has opaque outside
// `content`, the frame, half or more show as the lens drew them, each channel within 8 (a display
// of fewer colours rounds them). The frame's rim is shaded, so no flat colour beneath it comes
// near that; false when the picture has no opaque frame pixel or the sizes differ.
bool HoldsOwnPixels(const PixelView32& captured, const PixelView32& own, const Rect& content);

} // namespace vz::core
