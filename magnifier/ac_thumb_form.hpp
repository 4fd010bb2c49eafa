#pragma once
// The thumbnail window of the desktop-composition path.
//
// With composition on, the lens captures nothing: this window lies exactly over the lens's
// content area, directly below the lens in z-order, and the window manager draws into it an
// enlarged composition thumbnail of the window under the middle of the content area. The lens
// on top carries only its frame and glass. The lens's thumbnail path (lens_paths.hpp) owns it:
// makes it, places it with the lens's zoom whenever the lens moves or changes (and at a tick
// where it lies elsewhere), and frees it at the lens's close request; until its first placement
// (Scale 0) it does no thumbnail work. It remembers its placement and the thumbnail's rectangles
// last accepted, so that what did not change is not asked for again.
#include <windows.h>

#include <dwmapi.h>

#include <cstdint>
#include <optional>

#include "core/geometry.hpp"
#include "forms/form.hpp"

namespace vz::magnifier {

// The window manager's notice that the colorization colour has changed.
inline constexpr UINT kDwmColorizationColorChanged = 0x0320;

class TThumbForm : public forms::TForm {
public:
    // Without an owner, from its design: borderless, always on top, at (0, 0) with a client
    // area of 237 x 226 until the lens places it, button-face background, hidden.
    TThumbForm();
    // Unregisters a thumbnail that is still registered: the lens frees this window without
    // hiding it first.
    ~TThumbForm() override;

    HWND SourceWindow = nullptr;     // whose thumbnail is shown; none at first
    HTHUMBNAIL Thumbnail = nullptr;  // the registered thumbnail, or none
    // The zoom the lens handed it at its last placement (the lens keeps the zoom; the thumbnail
    // path writes this only as it places the window); 0 until the first, and inert while 0.
    std::int32_t Scale = 0;

    // Places this window at the given bounds directly below `lens` in z-order, and shows it when
    // asked, without activating it. Whatever put it elsewhere in the order (its activation,
    // another program) is undone at every placement; before its window exists only the bounds
    // are kept.
    void PlaceBelow(HWND lens, int left, int top, int width, int height, bool show = false);
    // Whether the last placement below a lens was at `bounds` and nothing has moved, sized, shown
    // or hidden this window since.
    bool PlacedAt(const core::Rect& bounds) const noexcept;

    // Renews the background colour, the source window and both rectangles of the thumbnail.
    // Nothing while Scale is 0.
    void UpdateThumbnail();
    // Renews the source window, and the thumbnail's rectangles only where they (or the source)
    // differ from those last accepted; the colour is left to its notice. Nothing while Scale is 0.
    void RefreshThumbnail();
    // The top-most window below this one that a person sees under GetCentre, or none, made the
    // source: visible, its visible frame holding the centre (the frame the window manager reports
    // where it lies within the window's rectangle, the rectangle elsewhere: Windows 10 counts an
    // invisible resize border in the rectangle), not cloaked, and not a layered window that lets
    // the mouse through or is wholly transparent. Never the lens it was placed below, nor itself.
    // Nothing while Scale is 0.
    void FindSourceWindow();
    // Registers the thumbnail of `window` (none: no thumbnail) in place of the current one;
    // nothing when it is already the source.
    void SetSourceWindow(HWND window);
    // The area the thumbnail shows, in the source window's outer coordinates.
    core::Rect GetSourceRect();
    // The middle of this window on the screen.
    core::Point GetCentre();

protected:
    LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) override;
    // Made with the DPI awareness of the lens, so that the two speak of the same pixels.
    void CreateWindowHandle(const forms::WindowParams& params) override;

private:
    // The rectangles of the thumbnail as the window manager last accepted them.
    struct Sent {
        HTHUMBNAIL thumbnail = nullptr;
        core::Rect source;
        core::Size destination;
    };

    void WMDwmColorizationColorChanged();
    void WMWindowPosChanged(const WINDOWPOS& pos);
    void FormHide(forms::TObject* Sender);
    // The colorization colour as the background, or button face when it cannot be read.
    void ApplyColorization();
    // Both rectangles to the window manager, unless `always` is false and they are those it
    // accepted last; nothing without a thumbnail.
    void SendProperties(bool always);
    // Where this window is: its placement when that still holds, else as read.
    core::Rect Bounds() const;

    HWND lens_ = nullptr; // the window this one was last placed below
    std::optional<core::Rect> placed_; // the bounds of that placement, while they hold
    bool placing_ = false;              // inside PlaceBelow: its own changes are no news
    // The outer top-left corner of the window the walk last took, as it read it.
    HWND walked_ = nullptr;
    core::Point walkedOrigin_;
    std::optional<Sent> sent_;
};

} // namespace vz::magnifier
