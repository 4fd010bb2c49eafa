#include "magnifier/ac_thumb_form.hpp"

#include "core/thumb_geometry.hpp"
#include "magnifier/ac_magn.hpp"
#include "magnifier/dpi_awareness.hpp"
#include "magnifier/dwm_binding.hpp"

namespace vz::magnifier {

TThumbForm::TThumbForm() : TForm(nullptr) {
    SetBorderStyle(forms::bsNone);
    SetFormStyle(forms::fsStayOnTop);
    Position = forms::poDesigned;
    SetLeft(0);
    SetTop(0);
    SetClientWidth(237);
    SetClientHeight(226);
    Color = GetSysColor(COLOR_BTNFACE);
    OnHide = [this](forms::TObject* s) { FormHide(s); };
    SetVisible(false);
    Loaded();
}

TThumbForm::~TThumbForm() {
    // Not examined: nothing more can be done about a thumbnail that will not go.
    if (Thumbnail) Dwm().UnregisterThumbnail(Thumbnail);
}

core::Rect TThumbForm::Bounds() const {
    if (placed_) return *placed_;
    const RECT r = BoundsRect();
    return {r.left, r.top, r.right, r.bottom};
}

bool TThumbForm::PlacedAt(const core::Rect& bounds) const noexcept {
    return placed_ && *placed_ == bounds;
}

core::Point TThumbForm::GetCentre() {
    return core::GetCentre(Bounds());
}

core::Rect TThumbForm::GetSourceRect() {
    RECT source{};
    GetWindowRect(SourceWindow, &source);
    return core::GetSourceRect(Bounds(), Scale, {source.left, source.top});
}

void TThumbForm::WMWindowPosChanged(const WINDOWPOS& pos) {
    if (placing_ || !placed_) return;
    // Moved, sized, shown or hidden by someone else: the next placement is made in full. A change
    // of its place in z-order alone leaves the bounds as they are (the lens checks the order).
    const bool moved = !(pos.flags & SWP_NOMOVE) && (pos.x != placed_->left || pos.y != placed_->top);
    const bool sized = !(pos.flags & SWP_NOSIZE) && (pos.cx != placed_->width() || pos.cy != placed_->height());
    if (moved || sized || (pos.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) placed_.reset();
}

void TThumbForm::SetSourceWindow(HWND window) {
    // A registration that left no thumbnail is made again at the next placement.
    if (window == SourceWindow && (Thumbnail || !window)) return;
    if (Thumbnail) {
        // Not examined, as every composition call here: the next placement starts again.
        Dwm().UnregisterThumbnail(Thumbnail);
        Thumbnail = nullptr;
    }
    // A failed registration (none as the source, a window that is gone) may leave the out value
    // unwritten: it starts as none, so a stale handle is never kept.
    HTHUMBNAIL registered = nullptr;
    Dwm().RegisterThumbnail(Handle(), window, &registered);
    Thumbnail = registered;
    SourceWindow = window;
    sent_.reset();
}

void TThumbForm::PlaceBelow(HWND lens, int left, int top, int width, int height, bool show) {
    lens_ = lens;
    placed_.reset();
    if (!lens || (!show && !HandleAllocated())) {
        SetBounds(left, top, width, height);
        return;
    }
    // The bounds and the place in z-order in one call; the system skips the reordering when this
    // window already lies directly below the lens.
    placing_ = true;
    const BOOL placed = SetWindowPos(Handle(), lens, left, top, width, height, SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
    placing_ = false;
    // A refused placement is made again at the next tick.
    if (placed) placed_ = core::Rect{left, top, left + width, top + height};
}

namespace {

// Whether the window manager draws anything of `window` that a person looks at. Not a cloaked
// window (a suspended app's frame, a window on another virtual desktop, parts of the shell),
// which keeps WS_VISIBLE; not a layered window that lets the mouse through (the screen overlays
// of graphics drivers and recorders) or that its constant alpha makes wholly transparent.
// Whatever cannot be told counts as seen: a system without the cloaking query, and a layered
// window drawn through UpdateLayeredWindow, whose attributes cannot be read.
bool SeenThere(HWND window) {
    const LONG ex = GetWindowLongA(window, GWL_EXSTYLE);
    if (ex & WS_EX_LAYERED) {
        if (ex & WS_EX_TRANSPARENT) return false;
        COLORREF key = 0;
        BYTE alpha = 255;
        DWORD flags = 0;
        if (GetLayeredWindowAttributes(window, &key, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == 0) return false;
    }
    DWORD cloaked = 0;
    return !(Dwm().GetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked) == S_OK && cloaked != 0);
}

// What a person sees of `window` as the window: the visible frame the window manager reports
// (DWMWA_EXTENDED_FRAME_BOUNDS, from Windows Vista on; Windows 10 draws a resize border of about
// 7 pixels outside it that GetWindowRect counts), or the rectangle `outer` where it reports none
// or a frame that does not lie within it (the frame is not scaled for a caller that is not DPI
// aware, as the rectangle is).
RECT VisibleFrame(HWND window, const RECT& outer) {
    RECT frame{};
    if (Dwm().GetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame) != S_OK) return outer;
    const bool within = frame.left >= outer.left && frame.top >= outer.top && frame.right <= outer.right &&
                        frame.bottom <= outer.bottom && frame.left < frame.right && frame.top < frame.bottom;
    return within ? frame : outer;
}

} // namespace

void TThumbForm::FindSourceWindow() {
    if (Scale == 0) return;
    const core::Point c = GetCentre();
    const POINT centre{c.x, c.y};
    HWND window = Handle();
    RECT outer{};
    // The lens lies directly above this window, so neither of them is met below it; should that
    // order ever be upset, the lens is passed over all the same. The window manager is asked
    // about a window only once its rectangle holds the centre.
    while ((window = GetWindow(window, GW_HWNDNEXT)) != nullptr) {
        if (window == lens_) continue;
        if (!IsWindowVisible(window) || !GetWindowRect(window, &outer) || !PtInRect(&outer, centre)) continue;
        const RECT frame = VisibleFrame(window, outer);
        if (PtInRect(&frame, centre) && SeenThere(window)) break;
    }
    walked_ = window;
    walkedOrigin_ = {outer.left, outer.top};
    SetSourceWindow(window);
}

void TThumbForm::ApplyColorization() {
    DWORD colorization = 0;
    BOOL opaqueBlend = FALSE;
    // When the query fails its out value means nothing: the design's colour stands in.
    const COLORREF color = Dwm().GetColorizationColor(&colorization, &opaqueBlend) == S_OK
                               ? static_cast<COLORREF>(core::ColorizationToColor(colorization))
                               : GetSysColor(COLOR_BTNFACE);
    if (color == Color) return;
    Color = color;
    if (HandleAllocated()) InvalidateRect(hwnd(), nullptr, TRUE);
}

void TThumbForm::UpdateThumbnail() {
    if (Scale == 0) return;
    ApplyColorization();
    FindSourceWindow();
    SendProperties(true);
}

void TThumbForm::RefreshThumbnail() {
    if (Scale == 0) return;
    FindSourceWindow();
    SendProperties(false);
}

void TThumbForm::SendProperties(bool always) {
    // Without a thumbnail there is nothing to update: the call could only fail.
    if (!Thumbnail) {
        sent_.reset();
        return;
    }
    // From the source's place as the walk read it (a source set by hand is read here).
    core::Point origin = walkedOrigin_;
    if (walked_ != SourceWindow || !walked_) {
        RECT r{};
        GetWindowRect(SourceWindow, &r);
        origin = {r.left, r.top};
    }
    const core::Rect bounds = Bounds();
    const core::Rect source = core::GetSourceRect(bounds, Scale, origin);
    // Borderless: the client area is the whole window.
    const core::Size destination = placed_ ? core::Size{bounds.width(), bounds.height()}
                                           : core::Size{ClientWidth(), ClientHeight()};
    if (!always && sent_ && sent_->thumbnail == Thumbnail && sent_->source == source &&
        sent_->destination == destination)
        return;
    DWM_THUMBNAIL_PROPERTIES properties{};
    // Visibility is asked for as well: the window relies on the thumbnail covering its whole
    // client area, and not every system shows a thumbnail whose visibility was never set.
    properties.dwFlags = DWM_TNP_RECTDESTINATION | DWM_TNP_RECTSOURCE | DWM_TNP_VISIBLE;
    properties.rcDestination = RECT{0, 0, destination.width, destination.height};
    properties.rcSource = RECT{source.left, source.top, source.right, source.bottom};
    properties.fVisible = TRUE;
    // A refused update shows at most a stale thumbnail: it is sent again at the next tick.
    if (Dwm().UpdateThumbnailProperties(Thumbnail, &properties) == S_OK)
        sent_ = Sent{Thumbnail, source, destination};
    else
        sent_.reset();
}

void TThumbForm::WMDwmColorizationColorChanged() {
    ApplyColorization();
}

void TThumbForm::FormHide(forms::TObject*) {
    // Not examined: a handle the window manager no longer knows is gone all the same.
    Dwm().UnregisterThumbnail(Thumbnail);
    // Nothing is registered now: the next placement registers afresh, and destroying the window
    // unregisters nothing twice.
    Thumbnail = nullptr;
    SourceWindow = nullptr;
    sent_.reset();
}

void TThumbForm::CreateWindowHandle(const forms::WindowParams& params) {
    const ThreadDpiScope atLensDpi(MagnForm ? MagnForm->DpiAwareness() : nullptr);
    TForm::CreateWindowHandle(params);
}

LRESULT TThumbForm::WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == kDwmColorizationColorChanged && !ComponentState().contains(forms::csDestroying)) {
        WMDwmColorizationColorChanged();
        return 0;
    }
    if (Msg == WM_WINDOWPOSCHANGED) WMWindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
    return TForm::WndProc(Msg, wParam, lParam);
}

} // namespace vz::magnifier
