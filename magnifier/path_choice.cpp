#include "magnifier/path_choice.hpp"

#include <cstring>

#include "forms/dib.hpp"
#include "forms/platform.hpp"
#include "magnifier/capture.hpp"
#include "magnifier/dwm_binding.hpp"

namespace vz::magnifier {

namespace {

bool SameRect(const RECT& a, const RECT& b) noexcept {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

core::LensPathFacts FittingPathFacts() {
    core::LensPathFacts facts;
    facts.version = forms::KernelVersion();
    if (core::NextLensPathStep(facts) == core::LensPathStep::AskComposition) facts.composition = DwmReportsComposition();
    return facts;
}

LensPathKind KindOf(const core::LensPathFacts& facts) noexcept {
    return core::NextLensPathStep(facts) == core::LensPathStep::Thumbnail ? LensPathKind::Thumbnail
                                                                           : LensPathKind::Capture;
}

std::unique_ptr<LensPath> PathFor(const core::LensPathFacts& facts, const core::Size& size, std::int16_t zoom) {
    switch (core::NextLensPathStep(facts)) {
    case core::LensPathStep::Thumbnail: return std::make_unique<ThumbnailLensPath>();
    case core::LensPathStep::LeaveOut:
    case core::LensPathStep::Check: return std::make_unique<CheckedCaptureLensPath>(facts, size, zoom);
    case core::LensPathStep::AskComposition: // asked by FittingPathFacts
    case core::LensPathStep::Capture: break;
    }
    return std::make_unique<CaptureLensPath>(size, zoom);
}

std::unique_ptr<LensPath> ChooseLensPath(const core::Size& size, std::int16_t zoom) {
    return PathFor(FittingPathFacts(), size, zoom);
}

CheckedCaptureLensPath::CheckedCaptureLensPath(const core::LensPathFacts& facts, const core::Size& size,
                                               std::int16_t zoom)
    : facts_(facts), current_(std::make_unique<CaptureLensPath>(size, zoom)) {}

CheckedCaptureLensPath::~CheckedCaptureLensPath() = default;

void CheckedCaptureLensPath::LeaveOut(const LensView& lens) {
    facts_.leftOut =
        forms::CallSystem<forms::SystemFn::SetWindowDisplayAffinity>(lens.window, kExcludeFromCapture) != FALSE;
    if (Step() == core::LensPathStep::Thumbnail) ToThumbnail(lens);
}

bool CheckedCaptureLensPath::Settle(const LensView& lens) {
    if (closed_) return false;
    if (Step() == core::LensPathStep::LeaveOut && lens.window) LeaveOut(lens);
    if (Step() == core::LensPathStep::Thumbnail && !onThumbnail_) ToThumbnail(lens);
    return true;
}

void CheckedCaptureLensPath::Shown(const LensView& lens) {
    Settle(lens);
    current_->Shown(lens);
}

bool CheckedCaptureLensPath::Gather(const PictureInputs& inputs, const core::Size& size, HWND lens,
                                    KeptDesktop& desktop) {
    // Shown before its first picture as a rule; a lens drawn without being shown asks here.
    Settle({lens, inputs.scale, std::nullopt, std::nullopt});
    return current_->Gather(inputs, size, lens, desktop);
}

void CheckedCaptureLensPath::Compose(const core::PixelView32& frame, const core::PixelView32& picture,
                                     const core::PixelView32& frameLayer, const core::Rect& content) const {
    current_->Compose(frame, picture, frameLayer, content);
    if (Step() != core::LensPathStep::Check) return;
    const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
    picture_.resize(row * picture.height);
    for (int y = 0; y < picture.height; ++y) std::memcpy(&picture_[y * row], picture.row(y), row);
    pictureSize_ = {picture.width, picture.height};
    content_ = content;
}

void CheckedCaptureLensPath::Pushed(const PictureInputs& inputs, bool onScreen) {
    current_->Pushed(inputs, onScreen);
    if (Step() != core::LensPathStep::Check) return;
    // A refused push leaves the picture before it, which the trial did not keep.
    if (!onScreen) stillTicks_ = 0;
    pictureOnScreen_ = onScreen;
}

bool CheckedCaptureLensPath::Tick(const LensView& lens) {
    if (!onThumbnail_ && Settle(lens) && onThumbnail_) return true;
    if (Step() == core::LensPathStep::Check && !closed_ && pictureOnScreen_ && lens.window) {
        RECT at{};
        if (GetWindowRect(lens.window, &at)) {
            const bool still = stillAt_ && SameRect(*stillAt_, at) && at.right - at.left == pictureSize_.width &&
                               at.bottom - at.top == pictureSize_.height;
            stillTicks_ = still ? stillTicks_ + 1 : 0;
            stillAt_ = at;
            if (stillTicks_ >= kStillTicks) {
                Check(lens, at);
                // Moved to the thumbnail path: its picture (the frame alone) is drawn now.
                if (Step() == core::LensPathStep::Thumbnail) return true;
            }
        }
    }
    return current_->Tick(lens);
}

void CheckedCaptureLensPath::Check(const LensView& lens, const RECT& at) {
    forms::Dib32 screen(pictureSize_.width, pictureSize_.height);
    KeptDesktop desktop;
    const HWND leaveOut[] = {lens.window};
    // The way every capture of the path takes: what the check sees is what the lens would enlarge.
    CaptureArea(ChosenCaptureWay(), screen, {at.left, at.top, at.right, at.bottom}, leaveOut, desktop);
    const core::PixelView32 own{picture_.data(), pictureSize_.width, pictureSize_.height,
                                static_cast<std::ptrdiff_t>(pictureSize_.width) * 4};
    facts_.checkPassed = !core::HoldsOwnPixels(screen.view(), own, content_);
    ForgetPicture();
    if (Step() == core::LensPathStep::Thumbnail) {
        // Left out for nothing: the lens shows in captures again, as on the thumbnail path anywhere.
        forms::CallSystem<forms::SystemFn::SetWindowDisplayAffinity>(lens.window, kNoDisplayAffinity);
        ToThumbnail(lens);
    }
}

void CheckedCaptureLensPath::ToThumbnail(const LensView& lens) {
    ForgetPicture();
    // Made before the capture path goes: when it cannot be made the lens keeps a path, and the
    // next tick tries again.
    std::unique_ptr<LensPath> thumbnail = std::make_unique<ThumbnailLensPath>();
    current_ = std::move(thumbnail);
    onThumbnail_ = true;
    if (lens.window && IsWindowVisible(lens.window)) current_->Shown(lens);
}

void CheckedCaptureLensPath::ForgetPicture() noexcept {
    std::vector<std::uint8_t>().swap(picture_);
    pictureOnScreen_ = false;
    stillAt_.reset();
    stillTicks_ = 0;
}

void CheckedCaptureLensPath::Closed() noexcept {
    closed_ = true;
    ForgetPicture();
    current_->Closed();
}

} // namespace vz::magnifier
