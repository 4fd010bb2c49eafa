#pragma once
// The magnifier component and the one lens window of the process.
//
// `TsMagnifier` sits on a form and holds its zoom setting, the size and sizing mode a new lens
// gets and the lens's events. `Popup` opens the process-wide lens window `MagnForm` (a
// `TacMagnForm`), or brings the open one forward; every magnifier acts on that same window.
//
// The lens is a borderless top-most layered window. Every 20 ms, at every position the system
// proposes (before the window moves there), and at size, activation and zoom changes, it composes
// its frame and glass over what its path gathered under the glass and pushes the result with
// per-pixel alpha; on the capture path a refresh that would push the same picture again stops
// before composing. Its path (lens_paths.hpp), picked in PrepareGraphics (path_choice.hpp) and
// settled by its first pictures, and picked again when composition is switched on or off, is the
// capture of the screen under the content or, on a composed desktop that cannot leave the lens
// out of captures, the thumbnail window below the lens, placed in the same step as the picture.
// Whenever another window comes to the front it puts itself back on top of the screen, and its
// path's window directly below it, without taking the activation (z_order_keeper.hpp).
//
// The lens goes through one phase after another (LensPhase), asked through Phase(): derived from
// the framework's states and the process-wide LensShown and LensClosing, which only the show,
// every push and the close request write.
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
#include "magnifier/lens_drag.hpp"
#include "magnifier/lens_paths.hpp"
#include "magnifier/z_order_keeper.hpp"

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
// set by every push of the lens picture, one the system refused and one of a closing lens too;
// cleared at the close request
extern bool LensShown;
extern bool LensClosing; // set at the close request, cleared when a lens is shown
extern bool DragPending; // a drag whose end is not yet reported through OnMouseUp

// Where a lens window is in its life, as TacMagnForm::Phase() reads it from the framework's states
// of the window and the two flags above.
enum class LensPhase : std::uint8_t {
    Loading, // made from its design, its handle being made, or not yet visible: draws nothing
    Shown,   // on the screen, its first picture not yet pushed: position changes go through as proposed
    Live,    // a picture pushed, taken or refused: position changes clamped and drawn, its place kept
    Closing, // asked to close: its last picture stays until its window goes; draws on, moves nothing
    Gone,    // being destroyed, or the application is: nothing more is done
};


class TsMagnifier : public forms::TComponent {
public:
    explicit TsMagnifier(forms::TComponent* Owner);
    ~TsMagnifier() override;

    // Opens the lens with its top-left corner at (X, Y), or for (-1, -1) centred on the monitor of
    // the host's window (the top-level window holding the form this magnifier is placed on; the
    // primary screen for a magnifier on none); when a lens is open, only brings it forward. Throws vz::core::Error when the lens cannot be
    // made (the frame resource, the window, or a system without UpdateLayeredWindow); no window is
    // left behind then.
    void Popup(std::int32_t X, std::int32_t Y);
    // Asks the open lens to close; nothing when none is open.
    void Hide();

    // This magnifier's own zoom setting; the open lens shows the zoom last set by any magnifier
    // (its Scale).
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
    // The lens's zoom, the one the screen shows, and the only one the lens keeps: its path is
    // handed it at every placement. 0 until Popup sets it.
    std::int16_t Scale = 0;
    // The bitmaps the window owns; empty means absent. The capture bitmap, the screen area under
    // the content unenlarged (content size div Scale), it owns through its capture path: none on
    // the thumbnail path, and none before PrepareGraphics.
    forms::Dib32 LensBitmap;    // lens size, from the first composition
    forms::Dib32 FrameImage;    // the decoded frame artwork, 120 x 120
    const forms::Dib32* CaptureBitmap() const noexcept { return path_ ? path_->CaptureBitmap() : nullptr; }

    // Rendering: once before the lens is shown; then the picture for the lens at (X, Y).
    void PrepareGraphics();
    void RefreshLens(std::int32_t X, std::int32_t Y);

    void ApplyScale(std::int16_t value);
    // The zoom menu's tick on the item of `zoom`, or on none when no item carries it; nothing when
    // a magnifier's own menu replaces the zoom menu. The one place the tick is set.
    void TickZoom(std::int32_t zoom);
    // What lies under the glass follows the lens: its path places whatever it has below the lens
    // (on the thumbnail path its window, with the lens's zoom; the capture path has nothing), for
    // the position and size the lens is about to take where given, else for where it is.
    void PlaceThumbnail(std::optional<core::Point> at = std::nullopt, std::optional<core::Size> size = std::nullopt);
    // Leaves the process-wide state as a close request leaves it (not shown, closing, no open lens),
    // drops the magnifier, lets the path's window go and stops keeping its place on top; the
    // window itself stays. The close request, and a magnifier destroying the open lens, go
    // through here.
    void Retire() noexcept;
    // Puts the lens back on top of every window, and its path's window directly below it,
    // activating neither (see ZOrderKeeper::Restore).
    void RestoreZOrder();
    // Where this window is in its life: the one answer every guard of the lens asks.
    LensPhase Phase() const noexcept;
    // The DPI awareness the window was made with (per-monitor where the system has it), which the
    // lens's ways in that are not its window procedure take too; null where it has none of its own.
    DPI_AWARENESS_CONTEXT DpiAwareness() const noexcept { return dpi_; }

protected:
    // The lens's message map: each message it handles itself goes to one function below.
    LRESULT WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) override;
    void CreateWindowHandle(const forms::WindowParams& params) override;

private:
    // ---- one function a message, in the order of WndProc
    // Over the shadow the mouse passes to whatever lies beneath; elsewhere the zone of HitTest.
    LRESULT WMNCHitTest(LPARAM lParam);
    // The frame dragged at `edge`: the proposed outer rectangle kept, constrained to the lens's
    // aspect ratio, or left alone, as the sizing mode says.
    void WMSizing(WORD edge, RECT& proposed);
    // A proposed move or size: clamped (or given to OnPosChanging), drawn for the place it is
    // about to take, and the path's window sent there in the same step.
    void WMWindowPosChanging(WINDOWPOS& pos);
    // The form's handling; then, when the lens took another place in z-order, its path's window
    // goes directly below it again.
    LRESULT WMWindowPosChanged(WPARAM wParam, LPARAM lParam);
    // The form's handling (which raises FormResize or FormActivate: the path follows), then the
    // lens draws for where it is.
    LRESULT WMSizeOrActivate(UINT Msg, WPARAM wParam, LPARAM lParam);
    // The pointer's watch over the shadow and the keeper's settle timer; false for another timer.
    bool WMTimer(WPARAM id);
    // Composition was switched on or off: the path that fits now takes the old one's place, and
    // the lens draws at once.
    void WMDwmCompositionChanged();
    // Asked before WM_DPICHANGED (per-monitor version 2): the size stays.
    LRESULT WMGetDpiScaledSize(LPARAM lParam);
    // The lens moved onto a monitor of another scale: it takes the place the system suggests and
    // keeps its size in physical pixels.
    void WMDpiChanged(const RECT& suggested);
    // Destroyed inside its own move loop: the loop is ended as a release ends it.
    void WMDestroy();

    // ---- the design's handlers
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

    // Over its shadow the lens lets the pointer through to whatever lies beneath, of any thread or
    // program (WS_EX_TRANSPARENT), and takes it back over its rim and glass: the style follows where
    // the pointer is now, changed only when the answer changes, and never while a button is held
    // or this thread holds the mouse (the move, size and menu loops) or the lens is not live. The
    // hit test over the shadow calls it, and while the pointer passes through, pointerWatch_.
    void FollowPointerOverShadow();
    // Live and not restoring its place in z-order: position changes are clamped and drawn, and
    // the thumbnail window follows the lens.
    bool TakesPositionChanges() const noexcept;

    TacSizingMode SizingMode() const noexcept;
    // The lens size as the geometry sees it: this window's current size.
    core::Size CurrentSize() const noexcept;
    // This window and its zoom, for its path, with the place it is about to take where known:
    // nothing is read from the system here.
    LensView View(std::optional<core::Point> at = std::nullopt,
                  std::optional<core::Size> size = std::nullopt) const noexcept;

    // One tick of the picture, whichever way it came in (timer, position change, size,
    // activation, zoom): the guard, one read of the window's rectangle, what the path gathers
    // under the glass, then composition and push unless the picture on the screen is already this
    // one. `at` is the position to draw for; none means where the window is.
    void Refresh(std::optional<core::Point> at);
    // The lens picture into LensBitmap: the frame over what the path gathered.
    void ComposeLens(const core::Size& size, const core::Rect& content);
    // False when the system refused the picture (or there is no UpdateLayeredWindow).
    bool Push(const core::Size& size);

    bool moveLoop_ = false; // inside the system's move loop, started by FormMouseDown
    LensDrag drag_;          // the lens's own drag, where a window manager would run the move
    ZOrderKeeper zOrder_;    // keeps its place on top from its show to its close request
    forms::WindowTimer pointerWatch_; // on this window, running only while the pointer passes through
    core::WheelNotches wheel_;
    // Picked in PrepareGraphics (a capture path on trial settles itself), and again at a change
    // of composition; none before.
    std::unique_ptr<LensPath> path_;
    // The desktop's extent for the capture, kept from tick to tick until the display changes.
    KeptDesktop desktop_;
    unsigned pushes_ = 0; // every push, those nested in another's size change included
    bool pushMissed_ = false; // the last refresh did not end with its picture on the screen
    DPI_AWARENESS_CONTEXT dpi_ = nullptr; // see DpiAwareness
};

} // namespace vz::magnifier
