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
    way_ = ChosenCaptureWay();
    const core::Rect source = core::CaptureSourceRect(size, inputs.scale, inputs.position);
    capture_.Resize(source.width(), source.height());
    const HWND leaveOut[] = {lens};
    CaptureArea(way_, capture_, source, leaveOut, desktop);
    // The same inputs and the same pixels make the same picture, and the screen shows it.
    return !(pushed_ && pushed_->inputs == inputs && pushed_->way == way_ && CaptureIsPushedOne());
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
    pushed_->way = way_;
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

bool ThumbnailLensPath::Tick(const LensView& lens) {
    if (!window_) return false;
    const std::optional<core::Rect> content = ContentOf(lens);
    if (!content) return false;
    // Never placed yet, or put elsewhere (the lens moved while it took no position changes,
    // another program moved the thumbnail window, or a window came between the two): placed again.
    if (window_->Scale == 0 || !window_->PlacedAt(*content) || GetWindow(lens.window, GW_HWNDNEXT) != window_->Handle()) {
        FollowTo(lens.window, lens.zoom, *content);
        return false;
    }
    HandZoom(lens.zoom);
    window_->RefreshThumbnail();
    return false;
}

void ThumbnailLensPath::Follow(const LensView& lens) {
    if (!window_) return;
    if (const std::optional<core::Rect> content = ContentOf(lens)) {
        FollowTo(lens.window, lens.zoom, *content);
    } else {
        HandZoom(lens.zoom);
    }
}

void ThumbnailLensPath::FollowTo(HWND lens, std::int16_t zoom, const core::Rect& content) {
    const bool first = window_->Scale == 0;
    HandZoom(zoom);
    // Directly below the lens at every placement: the walk for the source starts there.
    window_->PlaceBelow(lens, content.left, content.top, content.width(), content.height(), false);
    if (first)
        window_->UpdateThumbnail();
    else
        window_->RefreshThumbnail();
    // Shown with the lens; when that failed, this placement shows it.
    if (IsWindowVisible(lens) && !window_->Visible())
        window_->PlaceBelow(lens, content.left, content.top, content.width(), content.height(), true);
}

void ThumbnailLensPath::HandZoom(std::int16_t zoom) noexcept {
    // The one place the thumbnail window takes the zoom: the lens's, as the lens shows it now.
    window_->Scale = zoom;
}

void ThumbnailLensPath::Shown(const LensView& lens) {
    if (!window_) return;
    window_->UpdateThumbnail();
    if (const std::optional<core::Rect> content = ContentOf(lens))
        window_->PlaceBelow(lens.window, content->left, content->top, content->width(), content->height(), true);
}

std::optional<core::Rect> ThumbnailLensPath::ContentOf(const LensView& lens) {
    if (!lens.window) return std::nullopt;
    core::Point position;
    core::Size size;
    if (!lens.position || !lens.size) {
        RECT bounds{};
        if (!GetWindowRect(lens.window, &bounds)) return std::nullopt;
        position = {bounds.left, bounds.top};
        size = {bounds.right - bounds.left, bounds.bottom - bounds.top};
    }
    return core::ContentRectOnScreen(lens.size.value_or(size), lens.position.value_or(position));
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
