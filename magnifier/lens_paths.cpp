#include "magnifier/lens_paths.hpp"

#include <cstring>

#include "core/compose.hpp"
#include "forms/component.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/ac_thumb_form.hpp"

namespace vz::magnifier {

// ---- the capture path

CaptureLensPath::CaptureLensPath(const core::Size& size, std::int16_t zoom) {
    const core::Rect source = core::CaptureSourceRect(size, zoom, {0, 0});
    capture_.Resize(source.width(), source.height());
}

CaptureLensPath::~CaptureLensPath() {
    capture_.Clear();
}

bool CaptureLensPath::Gather(const PictureInputs& inputs, const core::Size& size, HWND lens, KeptDesktop& desktop) {
    path_ = ChosenCapturePath();
    const core::Rect source = core::CaptureSourceRect(size, inputs.scale, inputs.position);
    capture_.Resize(source.width(), source.height());
    const HWND leaveOut[] = {lens};
    CaptureArea(path_, capture_, source, leaveOut, desktop);
    // The same inputs and the same pixels make the same picture, and the screen shows it.
    return !(pushed_ && pushed_->inputs == inputs && pushed_->path == path_ && CaptureIsPushedOne());
}

void CaptureLensPath::Compose(const core::PixelView32& frame, const core::PixelView32& picture,
                              const core::PixelView32& frameLayer, const core::Rect& content) const {
    core::ComposeLensEnlarged(frame, picture, frameLayer, capture_.view(), content);
}

void CaptureLensPath::Pushed(const PictureInputs& inputs, bool onScreen) {
    // A refused push left the previous picture, and a refresh nested in this push's size change
    // may have drawn another: either way the next tick draws again.
    if (!onScreen) {
        pushed_.reset();
        return;
    }
    if (!pushed_) pushed_.emplace();
    pushed_->inputs = inputs;
    pushed_->path = path_;
    const core::PixelView32 capture = capture_.view();
    const std::size_t row = static_cast<std::size_t>(capture.width) * 4;
    pushed_->pixels.resize(row * capture.height);
    for (int y = 0; y < capture.height; ++y) std::memcpy(&pushed_->pixels[y * row], capture.row(y), row);
}

bool CaptureLensPath::CaptureIsPushedOne() noexcept {
    const core::PixelView32 capture = capture_.view();
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(capture.width) * 4;
    if (pushed_->pixels.size() != static_cast<std::size_t>(row * capture.height)) return false;
    return core::SamePixels(capture, {pushed_->pixels.data(), capture.width, capture.height, row});
}

// ---- the thumbnail path

ThumbnailLensPath::ThumbnailLensPath() : window_(new TThumbForm()) {
    ThumbForm = window_;
}

ThumbnailLensPath::~ThumbnailLensPath() {
    Closed();
}

void ThumbnailLensPath::Compose(const core::PixelView32& frame, const core::PixelView32& picture,
                                const core::PixelView32& frameLayer, const core::Rect& content) const {
    core::ComposeLens(frame, picture, frameLayer, nullptr, content);
}

bool ThumbnailLensPath::Tick(const LensPlace& lens) {
    Follow(lens);
    return false;
}

void ThumbnailLensPath::Follow(const LensPlace& lens) {
    if (!window_) return;
    // The one place the thumbnail window takes the zoom: the lens's, as the lens shows it now.
    window_->Scale = lens.zoom;
    if (!Place(lens, false)) return;
    window_->UpdateThumbnail();
    // Shown with the lens; when that failed, this placement shows it.
    if (IsWindowVisible(lens.window) && !window_->Visible()) Place(lens, true);
}

void ThumbnailLensPath::Shown(const LensPlace& lens) {
    if (!window_) return;
    window_->UpdateThumbnail();
    Place(lens, true);
}

bool ThumbnailLensPath::Place(const LensPlace& lens, bool show) {
    RECT bounds{};
    if (!lens.window || !GetWindowRect(lens.window, &bounds)) return false;
    const core::Size size{bounds.right - bounds.left, bounds.bottom - bounds.top};
    const core::Rect content = core::ContentRectOnScreen(size, {bounds.left, bounds.top});
    // Directly below the lens at every placement: the walk for the source starts there.
    window_->PlaceBelow(lens.window, content.left, content.top, content.width(), content.height(), show);
    return true;
}

void ThumbnailLensPath::Closed() noexcept {
    if (!window_) return;
    TThumbForm* window = window_;
    window_ = nullptr;
    if (ThumbForm == window) ThumbForm = nullptr;
    forms::TComponent::Free(window);
}

HWND ThumbnailLensPath::Below() const noexcept {
    if (!window_ || !window_->HandleAllocated() || !IsWindowVisible(window_->Handle())) return nullptr;
    return window_->Handle();
}

} // namespace vz::magnifier
