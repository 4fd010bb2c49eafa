#pragma once
// The magnifier component and the one lens window of the process.
//
// `TsMagnifier` sits on a form and holds the zoom, the size and sizing mode a new lens gets and
// the lens's events. `Popup` opens the process-wide lens window `MagnForm` (a `TacMagnForm`), or
// brings the open one forward; every magnifier acts on that same window.
//
// The lens is a borderless top-most layered window. Every 20 ms, at every position the system
// proposes (before the window moves there), and at size, activation and zoom changes, it composes
// its frame and glass over what its path gathered under the glass and pushes the result with
// per-pixel alpha; a refresh that would push the same picture again stops before composing. Its
// path (lens_paths.hpp), picked in PrepareGraphics (path_choice.hpp) and settled by its first
// pictures, is the capture of the screen under the content or, on a composed desktop that cannot
// leave the lens out of captures, the thumbnail window below the lens. Whenever another
// window comes to the front it puts itself back on top of the screen, and its path's window
// directly below it, without taking the activation (RestoreZOrder).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/geometry.hpp"
#include "core/wheel.hpp"
#include "forms/component.hpp"
#include "forms/dib.hpp"
#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "forms/menus.hpp"
#include "forms/timer.hpp"
#include "magnifier/capture.hpp"
#include "magnifier/dpi_awareness.hpp"
#include "magnifier/dwm_binding.hpp"
#include "magnifier/lens_paths.hpp"

namespace vz::magnifier {

using core::TacSizingMode;
using forms::TMouseButton;
using forms::TMouseEvent;
using forms::TNotifyEvent;
using forms::TShiftState;

// Lens width or height: 150..800.
using TMagnSize = std::uint16_t;

// Takes the place of the lens's position clamp: X and Y in, the position to take out.
using TPosChangingEvent = std::function<void(std::int32_t& X, std::int32_t& Y)>;

class TacMagnForm;
class TsMagnifier;
// The thumbnail window of the desktop-composition path; the capture path never makes one.
class TThumbForm;

// The process's lens window, or null.
extern TacMagnForm* MagnForm;
// The thumbnail window while the lens is on the thumbnail path, or null.
extern TThumbForm* ThumbForm;

// One byte each, all false when the module starts.
extern bool LensShown;   // set by every push of the lens picture, cleared at the close request
extern bool LensClosing; // set at the close request, cleared when a lens is shown
extern bool DragPending; // a drag whose end is not yet reported through OnMouseUp


class TsMagnifier : public forms::TComponent {
public:
    explicit TsMagnifier(forms::TComponent* Owner);
    ~TsMagnifier() override;

    // Opens the lens with its top-left corner at (X, Y), or centred on the screen for (-1, -1);
    // when a lens is open, only brings it forward. Throws vz::core::Error when the lens cannot be
    // made (the frame resource, the window, or a system without UpdateLayeredWindow); no window is
    // left behind then.
    void Popup(std::int32_t X, std::int32_t Y);
    // Asks the open lens to close; nothing when none is open.
    void Hide();

    std::int32_t Scaling() const noexcept { return FScaling; }
    // Stores Value clamped to 2..16 and zooms the open lens, unless Value equals the stored value.
    void SetScaling(std::int32_t Value);

    forms::TPopupMenu* PopupMenu = nullptr; // replaces the lens's zoom menu when set
    TMagnSize Width = core::kDefaultLensSize;
    TMagnSize Height = core::kDefaultLensSize;
    TacSizingMode SizingMode = TacSizingMode::asmFreeAspectRatio;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TPosChangingEvent OnPosChanging;

private:
    std::int32_t FScaling = 2;
};

class TacMagnForm : public forms::TForm {
public:
    // The lens window from its design: hidden, no owner, timer off. Popup does the rest.
    TacMagnForm();
    ~TacMagnForm() override;

    // The design. Its names are kept although some read wrongly on their own: N1x1 is the "2x"
    // item and N2x1 the "4x" one, Zoom1x1Click handles all four zoom items, and the Image1
    // handlers take the form's own double-click and mouse moves (there is no image).
    forms::TPopupMenu* PopupMenu1 = nullptr;
    forms::TMenuItem* N1x1 = nullptr;
    forms::TMenuItem* N2x1 = nullptr;
    forms::TMenuItem* N8x1 = nullptr;
    forms::TMenuItem* N1 = nullptr;
    forms::TMenuItem* Close1 = nullptr;
    forms::TMenuItem* N16x1 = nullptr;
    forms::TTimer* Timer1 = nullptr;

    // The magnifier that opened the lens; dropped at the close request, after which the lens
    // behaves as with asmNone and no events.
    TsMagnifier* Magnifier = nullptr;
    // Bitmaps the window owns; empty means absent.
    forms::Dib32 LensBitmap;    // lens size, from the first composition
    // The lens's zoom, the one the screen shows: its path reads it at every placement. 0 until
    // Popup sets it.
    std::int16_t Scale = 0;
    forms::Dib32 FrameImage;    // the decoded frame artwork, 120 x 120
    // The screen area under the content, unenlarged (content size div Scale), which the capture
    // path owns; none on the thumbnail path, and none before PrepareGraphics.
    const forms::Dib32* CaptureBitmap() const noexcept { return path_ ? path_->CaptureBitmap() : nullptr; }

    // Rendering: once before the lens is shown; then the picture for the lens at (X, Y).
    void PrepareGraphics();
    void RefreshLens(std::int32_t X, std::int32_t Y);

    void ApplyScale(std::int16_t value);
    // What lies under the glass follows the lens: its path places whatever it has below the lens
    // (on the thumbnail path its window, with the lens's zoom; the capture path has nothing).
    void PlaceThumbnail();
    // Leaves the process-wide state as a close request leaves it (not shown, closing, no open lens),
    // drops the magnifier, lets the path's window go and stops watching the foreground; the window
    // itself stays. The close request, and a magnifier destroying the open lens, go through here.
    void Retire() noexcept;
    // Puts the lens back on top of every window, and its path's window directly below it,
    // activating neither: what the system's z-order says, also where the screen has parted from it.
    void RestoreZOrder();
    // The DPI awareness the window was made with (per-monitor where the system has it), which the
    // lens's ways in that are not its window procedure take too; null where it has none of its own.
    DPI_AWARENESS_CONTEXT DpiAwareness() const noexcept { return dpi_; }

protected:
    LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) override;
    void CreateWindowHandle(const forms::WindowParams& params) override;

private:
    void WMWindowPosChanging(WINDOWPOS& pos);
    // The lens moved onto a monitor of another scale: it takes the place the system suggests and
    // keeps its size in physical pixels.
    void WMDpiChanged(const RECT& suggested);
    // The frame dragged at `edge`: the proposed outer rectangle kept, constrained to the lens's
    // aspect ratio, or left alone, as the sizing mode says.
    void WMSizing(WORD edge, RECT& proposed);
    // Shown, not closing, neither being made nor destroyed, and not restoring its place in
    // z-order: position changes are clamped and drawn, and the thumbnail window follows the lens.
    bool TakesPositionChanges() const noexcept;
    void Timer1Timer(forms::TObject* Sender);
    void Zoom1x1Click(forms::TObject* Sender);
    void Close1Click(forms::TObject* Sender);
    void FormActivate(forms::TObject* Sender);
    void FormClose(forms::TObject* Sender, forms::TCloseAction& Action);
    void Image1DblClick(forms::TObject* Sender);
    void FormKeyDown(forms::TObject* Sender, WORD& Key, TShiftState Shift);
    void FormMouseDown(forms::TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image1MouseMove(forms::TObject* Sender, TShiftState Shift, int X, int Y);
    void FormResize(forms::TObject* Sender);
    void FormShow(forms::TObject* Sender);
    void FormMouseWheel(std::int16_t WheelDelta);
    // The zoom menu's tick on the item of `zoom`, or on none when no item carries it.
    void TickZoom(std::int32_t zoom);

    TacSizingMode SizingMode() const noexcept;
    // The lens size as the geometry sees it: this window's current size.
    core::Size CurrentSize() const noexcept;
    // This window and its zoom, for its path: nothing is read from the system here.
    LensPlace Place() const noexcept;

    // One tick of the picture, whichever way it came in (timer, position change, size,
    // activation, zoom): the guard, one read of the window's rectangle, what the path gathers
    // under the glass, then composition and push unless the picture on the screen is already this
    // one. `at` is the position to draw for; none means where the window is.
    void Refresh(std::optional<core::Point> at);
    // The lens picture into LensBitmap: the frame over what the path gathered.
    void ComposeLens(const core::Size& size, const core::Rect& content);
    // False when the system refused the picture (or there is no UpdateLayeredWindow).
    bool Push(const core::Size& size);

    // Another window came to the front (of this process or another): the lens's place is restored
    // at once and again a little later (zOrderSettle_), for a window whose raise reaches the screen
    // after its event.
    void ForegroundChanged();
    // Watches foreground changes from the moment the window is shown; unhooked when it goes.
    void WatchForeground();
    void StopWatchingForeground() noexcept;
    static void CALLBACK OnForegroundEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                           DWORD thread, DWORD time) noexcept;
    static LRESULT CALLBACK OnThreadWindowChange(int code, WPARAM wParam, LPARAM lParam) noexcept;

    bool moveLoop_ = false; // inside the system's move loop, started by FormMouseDown
    bool zOrderPosted_ = false;    // a restore of the z-order is waiting in the queue
    bool restoringZOrder_ = false; // inside RestoreZOrder: its own position changes move nothing
    forms::WindowTimer zOrderSettle_; // on this window, running only after a foreground change
    // The foreground hook, and under Wine the focus hook and this thread's window hook (see
    // WatchForeground).
    forms::ScopedWinEventHook foregroundHook_;
    forms::ScopedWinEventHook focusHook_;
    forms::ScopedWindowsHook threadHook_;
    core::WheelNotches wheel_;
    // Picked in PrepareGraphics, for the window's whole life (a capture path on trial settles
    // itself); none before.
    std::unique_ptr<LensPath> path_;
    // The desktop's extent for the capture, kept from tick to tick until the display changes.
    KeptDesktop desktop_;
    unsigned pushes_ = 0; // every push, those nested in another's size change included
    bool pushMissed_ = false; // the last refresh did not end with its picture on the screen
    DPI_AWARENESS_CONTEXT dpi_ = nullptr; // see DpiAwareness
};

} // namespace vz::magnifier
