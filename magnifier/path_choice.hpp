#pragma once
// The lens's path, decided once per lens window from what the system answers
// (core/lens_path_choice.hpp): the capture path, the thumbnail path, or, on a composed desktop
// that can leave the lens out of screen captures, the capture path on trial until it is settled.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry.hpp"
#include "core/lens_path_choice.hpp"
#include "magnifier/lens_paths.hpp"

namespace vz::magnifier {

// What decides the path that fits now, asked of the system: its version and, where that does not
// settle it, the composition answer. Asked when a lens prepares its graphics and again when the
// window manager tells it that composition was switched on or off (a notice Vista and 7 send;
// from Windows 8 on the desktop is always composed).
core::LensPathFacts FittingPathFacts();
// The kind of path those answers give (a capture path on trial counts as the capture path).
LensPathKind KindOf(const core::LensPathFacts& facts) noexcept;
// The path those answers give a lens of `size` at `zoom`.
std::unique_ptr<LensPath> PathFor(const core::LensPathFacts& facts, const core::Size& size, std::int16_t zoom);
// The path for a new lens of `size` at `zoom`, as PrepareGraphics makes it.
std::unique_ptr<LensPath> ChooseLensPath(const core::Size& size, std::int16_t zoom);

// WDA_EXCLUDEFROMCAPTURE: shown on the monitor, left out of every capture. WDA_NONE undoes it.
inline constexpr DWORD kExcludeFromCapture = 0x11;
inline constexpr DWORD kNoDisplayAffinity = 0;

// The capture path on trial. When the lens comes onto the screen it asks the system to leave it
// out of screen captures; once its picture has stood still on the screen for a few ticks (a
// composed screen shows a push a frame or so later), one capture of the lens's whole window is
// checked for the lens's own frame, once. Where the system refused, or the capture holds the
// frame, the lens goes to the thumbnail path: the capture path and what the check kept are freed,
// and the lens is shown in captures again. Until then, and after it passes, it is the capture
// path.
class CheckedCaptureLensPath final : public LensPath {
public:
    CheckedCaptureLensPath(const core::LensPathFacts& facts, const core::Size& size, std::int16_t zoom);
    ~CheckedCaptureLensPath() override;

    LensPathKind Kind() const noexcept override { return current_->Kind(); }

    bool Gather(const PictureInputs& inputs, const core::Size& size, HWND lens, KeptDesktop& desktop) override;
    void Compose(const core::PixelView32& frame, const core::PixelView32& picture, const core::PixelView32& frameLayer,
                 const core::Rect& content) const override;
    void Pushed(const PictureInputs& inputs, bool onScreen) override;
    bool Tick(const LensView& lens) override;
    void Follow(const LensView& lens) override { current_->Follow(lens); }
    void Shown(const LensView& lens) override;
    void Closed() noexcept override;
    HWND Below() const noexcept override { return current_->Below(); }
    const forms::Dib32* CaptureBitmap() const noexcept override { return current_->CaptureBitmap(); }

    // Where the decision stands: LeaveOut and Check while on trial, then Capture or Thumbnail.
    core::LensPathStep Step() const noexcept { return core::NextLensPathStep(facts_); }

    // Ticks the picture must stand still on the screen before the check.
    static constexpr int kStillTicks = 2;

private:
    // Asks the system to leave `lens` out of captures; on a refusal goes to the thumbnail path.
    void LeaveOut(const LensView& lens);
    // Takes the steps that are due: the request to leave the lens out, the thumbnail path where the
    // decision came to it (again, when it could not be made before). False once closed.
    bool Settle(const LensView& lens);
    // The check, on the picture on the screen now (the window at `at`); settles the path.
    void Check(const LensView& lens, const RECT& at);
    // The thumbnail path in place of the capture path, shown when the lens is.
    void ToThumbnail(const LensView& lens);
    void ForgetPicture() noexcept;

    core::LensPathFacts facts_;
    std::unique_ptr<LensPath> current_;
    bool closed_ = false;
    bool onThumbnail_ = false;
    // The last picture composed while on trial, and whether the screen shows it.
    mutable std::vector<std::uint8_t> picture_;
    mutable core::Size pictureSize_;
    mutable core::Rect content_;
    bool pictureOnScreen_ = false;
    std::optional<RECT> stillAt_; // where the window stood at the last tick
    int stillTicks_ = 0;
};

} // namespace vz::magnifier
