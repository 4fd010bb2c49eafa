#include "magnifier/ac_thumb_form.hpp"

#include "core/thumb_geometry.hpp"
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
    return {Left(), Top(), Left() + Width(), Top() + Height()};
}

core::Point TThumbForm::GetCentre() {
    return core::GetCentre(Bounds());
}

core::Rect TThumbForm::GetSourceRect() {
    RECT source{};
    GetWindowRect(SourceWindow, &source);
    return core::GetSourceRect(Bounds(), Scale, {source.left, source.top});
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
}

void TThumbForm::FindSourceWindow() {
    if (Scale == 0) return;
    const core::Point centre = GetCentre();
    HWND window = Handle();
    // The lens lies directly above this window, so neither of them can be found.
    while ((window = GetWindow(window, GW_HWNDNEXT)) != nullptr) {
        RECT r{};
        if (IsWindowVisible(window) && GetWindowRect(window, &r) && PtInRect(&r, POINT{centre.x, centre.y})) break;
    }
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
    DWM_THUMBNAIL_PROPERTIES properties{};
    // Visibility is asked for as well: the window relies on the thumbnail covering its whole
    // client area, and not every system shows a thumbnail whose visibility was never set.
    properties.dwFlags = DWM_TNP_RECTDESTINATION | DWM_TNP_RECTSOURCE | DWM_TNP_VISIBLE;
    properties.rcDestination = RECT{0, 0, ClientWidth(), ClientHeight()};
    const core::Rect source = GetSourceRect();
    properties.rcSource = RECT{source.left, source.top, source.right, source.bottom};
    properties.fVisible = TRUE;
    // Not examined: a refused update shows at most a stale thumbnail until the next placement.
    Dwm().UpdateThumbnailProperties(Thumbnail, &properties);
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
}

LRESULT TThumbForm::WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == kDwmColorizationColorChanged && !ComponentState().contains(forms::csDestroying)) {
        WMDwmColorizationColorChanged();
        return 0;
    }
    return TForm::WndProc(Msg, wParam, lParam);
}

} // namespace vz::magnifier
