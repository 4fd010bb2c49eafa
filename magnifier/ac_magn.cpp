#include "magnifier/ac_magn.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "core/compose.hpp"
#include "core/error.hpp"
#include "core/png.hpp"
#include "forms/boundary.hpp"
#include "forms/handles.hpp"
#include "magnifier/ac_thumb_form.hpp"
#include "magnifier/layered_window.hpp"
#include "magnifier/path_choice.hpp"

namespace vz::magnifier {

TacMagnForm* MagnForm = nullptr;
TThumbForm* ThumbForm = nullptr;
bool LensShown = false;
bool LensClosing = false;
bool DragPending = false;

namespace {

constexpr WORD kEscape = 27;
constexpr WPARAM kMoveByCaption = 0xF012; // SC_MOVE plus the caption hit code
// The window manager's notice to every top-level window that composition was switched on or off.
constexpr UINT kDwmCompositionChanged = 0x031E;
// How often the lens looks where the pointer went while it lets the pointer through its shadow.
constexpr UINT kPointerWatchMs = 20;
constexpr UINT_PTR kPointerWatchTimer = 0x5A0F;
constexpr char kNoLayeredWindows[] =
    "The lens cannot be shown: this system has no UpdateLayeredWindow in USER32.";

// The frame artwork, a PNG file in this module's resources.
std::span<const std::uint8_t> FrameResource() {
    const HMODULE module = forms::ThisModule();
    HRSRC found = FindResourceA(module, "MAGN", MAKEINTRESOURCEA(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) throw core::Error("The lens frame image (resource MAGN) is missing from the module.");
    // Resources live as long as the module: nothing to release.
    return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, found)};
}

// What the position clamp keeps the lens within: the monitor nearest the lens as the system
// reports it now, the rest as the lens keeps it until the display changes; none when the system
// gives no desktop height (the query failed): the position then goes through as proposed.
std::optional<core::DesktopExtents> Desktop(HWND lens, KeptDesktop& kept) {
    const core::Rect& extent = kept.Extent();
    if (extent.height() <= 0) return std::nullopt;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(lens, MONITOR_DEFAULTTONEAREST), &info);
    const std::vector<core::Rect>& monitors = kept.Monitors();
    const core::Rect nearest{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    return core::DesktopExtents{core::LeftmostMonitorEdge(nearest, monitors), core::RightmostMonitorEdge(nearest, monitors),
                                extent.top, extent.height()};
}

// The host's window, whose monitor the lens opens on: the top-level window (the host's page) that
// holds the form this magnifier is placed on. None for a magnifier on no form with a window.
HWND HostWindow(forms::TComponent* owner) noexcept {
    const auto* form = dynamic_cast<const forms::Window*>(owner);
    return form && form->hwnd() ? GetAncestor(form->hwnd(), GA_ROOT) : nullptr;
}

} // namespace

// ---- TsMagnifier

TsMagnifier::TsMagnifier(forms::TComponent* Owner) : TComponent(Owner) {}

TsMagnifier::~TsMagnifier() {
    if (TacMagnForm* lens = MagnForm) {
        // The same clean-up of the shared state as a close request, then the window goes at once.
        lens->Retire();
        forms::TComponent::Free(lens);
    }
}

void TsMagnifier::SetScaling(std::int32_t Value) {
    if (Value == FScaling) return;
    FScaling = std::clamp(Value, core::kMinScale, core::kMaxScale);
    if (MagnForm) MagnForm->ApplyScale(static_cast<std::int16_t>(FScaling));
}

void TsMagnifier::Popup(std::int32_t X, std::int32_t Y) {
    if (MagnForm) {
        MagnForm->BringToFront();
        return;
    }
    if (!CanPushLayered()) throw core::Error(kNoLayeredWindows);
    forms::Owned<TacMagnForm> lens = forms::MakeOwned<TacMagnForm>();
    MagnForm = lens.get();
    try {
        lens->SetVisible(false);
        lens->Magnifier = this;
        lens->SetWidth(Width);
        lens->SetHeight(Height);
        lens->PrepareGraphics();
        lens->Scale = static_cast<std::int16_t>(FScaling);
        if (PopupMenu) lens->PopupMenu = PopupMenu;
        lens->TickZoom(FScaling);
        lens->MonitorWindow = HostWindow(Owner());
        if (X != -1 || Y != -1) {
            lens->Position = forms::poDesigned;
            lens->SetLeft(X);
            lens->SetTop(Y);
        }
        const HWND window = lens->Handle();
        // Shown, centred and drawn in the pixels of its own awareness, not the host's.
        const ThreadDpiScope atLensDpi(lens->DpiAwareness());
        SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_LAYERED);
        // Without the style no push is ever accepted: the lens could not be seen.
        if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED))
            throw core::Error("The lens cannot be made a layered window (error " + std::to_string(GetLastError()) + ")");
        lens->Show();
    } catch (...) {
        // A half-made lens is never left registered: the next Popup starts afresh. Its path's
        // window goes with it.
        MagnForm = nullptr;
        throw;
    }
    // From here on the lens runs by itself and frees itself after its close request.
    lens.release();
}

void TsMagnifier::Hide() {
    if (MagnForm) MagnForm->Close();
}

// ---- TacMagnForm: design

TacMagnForm::TacMagnForm()
    : TForm(nullptr),
      zOrder_([this] { return path_ ? path_->Below() : nullptr; },
              [this] { const LensPhase now = Phase(); return now == LensPhase::Shown || now == LensPhase::Live; }) {
    SetCaption("Mgn");
    SetBorderStyle(forms::bsNone);
    SetClientWidth(core::kDefaultLensSize);
    SetClientHeight(core::kDefaultLensSize);
    SetFormStyle(forms::fsStayOnTop);
    KeyPreview = true;
    Position = forms::poScreenCenter;
    Color = GetSysColor(COLOR_BTNFACE); // never seen: the layered picture covers the window

    PopupMenu1 = new forms::TPopupMenu(this);
    auto item = [this](const char* caption, int tag, forms::TNotifyEvent click) {
        forms::TMenuItem* it = PopupMenu1->Add(caption);
        it->Tag = tag;
        it->GroupIndex = 1;
        it->OnClick = std::move(click);
        return it;
    };
    auto zoom = [this](forms::TObject* s) { Zoom1x1Click(s); };
    N1x1 = item("2x", 2, zoom);
    N2x1 = item("4x", 4, zoom);
    N8x1 = item("8x", 8, zoom);
    N16x1 = item("16x", 16, zoom);
    for (forms::TMenuItem* it : {N1x1, N2x1, N8x1, N16x1}) it->RadioItem = true;
    N1 = item("-", 0, nullptr);
    Close1 = item("Close", 0, [this](forms::TObject* s) { Close1Click(s); });
    Close1->Default = true;
    Close1->ShortCut = kEscape;
    PopupMenu = PopupMenu1;

    Timer1 = new forms::TTimer(this);
    Timer1->SetEnabled(false);
    Timer1->SetInterval(20);
    Timer1->OnTimer = [this](forms::TObject* s) { Timer1Timer(s); };

    OnActivate = [this](forms::TObject* s) { FormActivate(s); };
    OnClose = [this](forms::TObject* s, forms::TCloseAction& a) { FormClose(s, a); };
    OnDblClick = [this](forms::TObject* s) { Image1DblClick(s); };
    OnKeyDown = [this](forms::TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnMouseDown = [this](forms::TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        FormMouseDown(s, b, sh, x, y);
    };
    OnMouseMove = [this](forms::TObject* s, TShiftState sh, int x, int y) { Image1MouseMove(s, sh, x, y); };
    OnResize = [this](forms::TObject* s) { FormResize(s); };
    OnShow = [this](forms::TObject* s) { FormShow(s); };
    Loaded();
}

TacMagnForm::~TacMagnForm() {
    zOrder_.Closed();
    pointerWatch_.reset();
    FrameImage.Clear();
    path_.reset(); // the capture bitmap, or a thumbnail window still there
    LensBitmap.Clear();
}

void TacMagnForm::CreateWindowHandle(const forms::WindowParams& params) {
    // Per-monitor aware where the system can make it so: its rectangles, captures and pushes are
    // then in physical pixels, and nothing of it is stretched.
    const PerMonitorDpiScope aware;
    TForm::CreateWindowHandle(params);
    dpi_ = aware.Taken();
}

LensPhase TacMagnForm::Phase() const noexcept {
    if (ComponentState().contains(forms::csDestroying) || forms::ApplicationDestroying()) return LensPhase::Gone;
    if (ComponentState().contains(forms::csLoading) || ControlState().contains(forms::csCreating) ||
        !HandleAllocated() || !Visible())
        return LensPhase::Loading;
    // The rest is what the two flags say: set and cleared only at the show, every push and the
    // close request.
    if (LensClosing) return LensPhase::Closing;
    return LensShown ? LensPhase::Live : LensPhase::Shown;
}

TacSizingMode TacMagnForm::SizingMode() const noexcept {
    return Magnifier ? Magnifier->SizingMode : TacSizingMode::asmNone;
}

core::Size TacMagnForm::CurrentSize() const noexcept {
    return {Width(), Height()};
}

LensView TacMagnForm::View(std::optional<core::Point> at, std::optional<core::Size> size) const noexcept {
    return {hwnd(), Scale, at, size};
}

// ---- rendering

void TacMagnForm::PrepareGraphics() {
    path_ = ChooseLensPath(CurrentSize(), Scale);
    Timer1->SetEnabled(true);

    core::Image decoded = core::DecodePng(FrameResource());
    FrameImage.Resize(decoded.width, decoded.height);
    const core::PixelView32 frame = FrameImage.view();
    for (int y = 0; y < decoded.height; ++y)
        std::memcpy(frame.row(y), decoded.view().row(y), static_cast<std::size_t>(decoded.width) * 4);
    core::ZeroTransparentPixels(frame);
}

void TacMagnForm::RefreshLens(std::int32_t X, std::int32_t Y) {
    Refresh(core::Point{X, Y});
}

void TacMagnForm::Refresh(std::optional<core::Point> at) {
    // Cleared once the screen shows this refresh's picture: a refresh that fails on the way (or
    // is refused) leaves it set, and the next tick draws again, on either path.
    pushMissed_ = true;
    // A closing lens draws on until its window goes.
    const LensPhase now = Phase();
    if (!path_ || now == LensPhase::Loading || now == LensPhase::Gone) return;
    RECT bounds{};
    GetWindowRect(Handle(), &bounds);
    const core::Size window{bounds.right - bounds.left, bounds.bottom - bounds.top};
    const core::Size size = core::GetLensSize(window);
    const core::Rect content = core::GetContentRect(size);
    const PictureInputs inputs{window, Scale, at.value_or(core::Point{bounds.left, bounds.top})};
    if (!path_->Gather(inputs, size, Handle(), desktop_)) {
        pushMissed_ = false;
        return;
    }
    ComposeLens(size, content);
    // The one re-entry of the lens: a push of another size than the window's makes the system
    // size the window at once, and that WM_SIZE refreshes (and pushes) inside this push. The
    // nested picture is then the one on the screen, and this one's result tells nothing.
    const unsigned serial = ++pushes_;
    const bool accepted = Push(size);
    const bool nested = serial != pushes_;
    if (!nested) pushMissed_ = !accepted;
    path_->Pushed(inputs, accepted && !nested);
}

bool TacMagnForm::Push(const core::Size& size) {
    // A refused push is not handled: the window keeps its previous picture until the next tick
    // pushes again. The result only tells whether this picture is the one on the screen.
    const bool accepted = PushLayeredPicture(Handle(), LensBitmap.dc(), size);
    // Every push sets the flag, whether the system took the picture or not (a lens on the screen
    // waiting for its first picture is live from here), also one of a closing lens.
    LensShown = true;
    return accepted;
}

void TacMagnForm::ComposeLens(const core::Size& size, const core::Rect& content) {
    LensBitmap.Resize(size.width, size.height);
    // The frame layer lives for one composition; the fused pass touches only the rows it
    // stretches, so its memory is left as it comes.
    const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(size.width) * 4;
    std::unique_ptr<std::uint8_t[]> layer(new std::uint8_t[static_cast<std::size_t>(stride) * size.height]);
    const core::PixelView32 frameLayer{layer.get(), size.width, size.height, stride};
    GdiFlush();
    path_->Compose(FrameImage.view(), LensBitmap.view(), frameLayer, content);
}

// ---- window messages

LRESULT TacMagnForm::WndProc(UINT Msg, WPARAM wParam, LPARAM lParam) {
    // While the lens drags itself, the drag has the mouse and Escape: as in the system's loop, no
    // move or release of it reaches the form.
    if (drag_.Take(Handle(), Msg, wParam, lParam)) return 0;
    // Every message the lens handles itself, each in one function. What goes on to the form
    // raises the design's events there (FormShow, FormClose, FormKeyDown, the mouse handlers, and
    // from the two that say so below FormActivate and FormResize).
    switch (Msg) {
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        return 0; // the layered picture is all there is to see
    case WM_NCHITTEST:
        return WMNCHitTest(lParam);
    case WM_SIZING:
        WMSizing(LOWORD(wParam), *reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGING:
        // The form's default handling is never called for it, save while the window is destroyed.
        if (Phase() == LensPhase::Gone) break;
        WMWindowPosChanging(*reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGED:
        return WMWindowPosChanged(wParam, lParam);
    case WM_SIZE:
    case WM_ACTIVATE:
        return WMSizeOrActivate(Msg, wParam, lParam);
    case WM_MOUSEWHEEL:
        FormMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_TIMER:
        if (WMTimer(wParam)) return 0;
        break;
    case WM_ACTIVATEAPP:
        // This process's windows gained or lost the foreground: on Windows the hook reports that
        // too, but Wine (8) reports no foreground change at all.
        zOrder_.ForegroundChanged();
        break;
    case ZOrderKeeper::kRestoreMessage:
        zOrder_.RestorePosted();
        return 0;
    case kDwmCompositionChanged:
        WMDwmCompositionChanged();
        return 0;
    case WM_GETDPISCALEDSIZE:
        return WMGetDpiScaledSize(lParam);
    case WM_DPICHANGED:
        WMDpiChanged(*reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
        // The desktop's extent may have changed: the next capture asks the system again.
        desktop_.Forget();
        break;
    case WM_DESTROY:
        WMDestroy();
        break;
    default:
        break;
    }
    return TForm::WndProc(Msg, wParam, lParam);
}

LRESULT TacMagnForm::WMNCHitTest(LPARAM lParam) {
    const std::int32_t hit =
        core::HitTest(static_cast<std::uint32_t>(lParam), {Left(), Top()}, CurrentSize(), SizingMode());
    // HTTRANSPARENT passes the mouse to windows of this thread only: over the shadow the lens
    // lets it through at once, before the click that may follow this move.
    if (hit == core::kHitTransparent) FollowPointerOverShadow();
    return hit;
}

void TacMagnForm::WMSizing(WORD edge, RECT& proposed) {
    switch (SizingMode()) {
    case TacSizingMode::asmFreeAspectRatio:
        // The system's own handling keeps the proposal.
        TForm::WndProc(WM_SIZING, edge, reinterpret_cast<LPARAM>(&proposed));
        break;
    case TacSizingMode::asmFixedAspectRatio: {
        core::Rect r{proposed.left, proposed.top, proposed.right, proposed.bottom};
        core::ConstrainSizing(static_cast<std::int32_t>(edge), r, CurrentSize());
        proposed = RECT{r.left, r.top, r.right, r.bottom};
        break;
    }
    case TacSizingMode::asmNone:
        break;
    }
}

bool TacMagnForm::TakesPositionChanges() const noexcept {
    return Phase() == LensPhase::Live && !zOrder_.Restoring();
}

void TacMagnForm::WMWindowPosChanging(WINDOWPOS& pos) {
    if (!TakesPositionChanges()) return;
    if (Magnifier && Magnifier->OnPosChanging && pos.cx != 0 && pos.cy != 0) {
        std::int32_t x = pos.x, y = pos.y;
        Magnifier->OnPosChanging(x, y);
        // The event may have closed the lens, or destroyed the magnifier and the lens with it:
        // then nothing more is drawn, as for any change that arrives while the lens closes.
        if (Phase() != LensPhase::Live) return;
        pos.x = x;
        pos.y = y;
    } else if (const std::optional<core::DesktopExtents> desktop = Desktop(Handle(), desktop_)) {
        const core::Point p = core::ClampLensPosition({pos.x, pos.y}, CurrentSize(), *desktop);
        pos.x = p.x;
        pos.y = p.y;
    }
    // A proposal of exactly (0, 0) is drawn for where the window is now.
    Refresh(pos.x != 0 || pos.y != 0 ? std::optional(core::Point{pos.x, pos.y}) : std::nullopt);
    // In the same step the path's window goes where the lens is about to be: the window's
    // rectangle still holds the old place.
    PlaceThumbnail(pos.flags & SWP_NOMOVE ? std::nullopt : std::optional(core::Point{pos.x, pos.y}),
                   pos.flags & SWP_NOSIZE ? std::nullopt : std::optional(core::Size{pos.cx, pos.cy}));
}

LRESULT TacMagnForm::WMWindowPosChanged(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = TForm::WndProc(WM_WINDOWPOSCHANGED, wParam, lParam);
    // The lens took another place in z-order (brought to the front, raised by the system or the
    // host): its path's window, placed before the change, goes directly below it again.
    if (!(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER) && TakesPositionChanges())
        PlaceThumbnail();
    return result;
}

LRESULT TacMagnForm::WMSizeOrActivate(UINT Msg, WPARAM wParam, LPARAM lParam) {
    // The form raises FormResize or FormActivate, which let the path follow; then the lens draws.
    const LRESULT result = TForm::WndProc(Msg, wParam, lParam);
    Refresh(std::nullopt);
    return result;
}

bool TacMagnForm::WMTimer(WPARAM id) {
    switch (id) {
    case kPointerWatchTimer: FollowPointerOverShadow(); return true;
    case ZOrderKeeper::kSettleTimer: zOrder_.Settled(); return true;
    default: return false; // Timer1 ticks through its own window
    }
}

void TacMagnForm::WMDwmCompositionChanged() {
    const LensPhase now = Phase();
    if (!path_ || now == LensPhase::Closing || now == LensPhase::Gone) return;
    const core::LensPathFacts facts = FittingPathFacts();
    if (KindOf(facts) == path_->Kind()) return;
    // Made before the old one goes, so a lens that cannot have the new one keeps the old.
    std::unique_ptr<LensPath> next = PathFor(facts, CurrentSize(), Scale);
    path_->Closed();
    path_ = std::move(next);
    if (now != LensPhase::Loading) path_->Shown(View());
    Refresh(std::nullopt);
    PlaceThumbnail();
}

LRESULT TacMagnForm::WMGetDpiScaledSize(LPARAM lParam) {
    // The size stays, so the place the system then suggests is one for this size.
    SIZE& size = *reinterpret_cast<SIZE*>(lParam);
    size = SIZE{Width(), Height()};
    return TRUE;
}

void TacMagnForm::WMDpiChanged(const RECT& suggested) {
    // The frame and the pixels beneath are drawn one for one at any scale, so the size stays; the
    // move is clamped and drawn as any other.
    SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TacMagnForm::WMDestroy() {
    // Destroyed inside its own move loop (a close or a magnifier's destruction while the user
    // drags): Wine's loop would wait on for a button release that now goes to another window, so
    // end it the way a release does. Windows ends its loop itself, and the message then reaches
    // no window.
    if (moveLoop_) PostThreadMessageA(GetCurrentThreadId(), WM_LBUTTONUP, 0, 0);
}

void TacMagnForm::Timer1Timer(forms::TObject*) {
    // The tick comes through the timer's own window, which has the host's awareness.
    const ThreadDpiScope atLensDpi(dpi_);
    // A picture that did not reach the screen is drawn again at the next tick, on either path.
    if (path_ && (path_->Tick(View()) || pushMissed_)) Refresh(std::nullopt);
}

void TacMagnForm::FollowPointerOverShadow() {
    if (Phase() != LensPhase::Live) return;
    // A press keeps the window it began on: the glass or rim for a drag or a size, the window
    // beneath for a click through the shadow.
    if (GetCapture() || GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0 ||
        GetAsyncKeyState(VK_MBUTTON) < 0)
        return;
    POINT cursor{};
    RECT bounds{};
    if (!GetCursorPos(&cursor) || !GetWindowRect(Handle(), &bounds)) return;
    const bool through = core::OverShadow({cursor.x, cursor.y}, {bounds.left, bounds.top},
                                          {bounds.right - bounds.left, bounds.bottom - bounds.top}, SizingMode());
    const LONG style = GetWindowLongA(Handle(), GWL_EXSTYLE);
    if (through == ((style & WS_EX_TRANSPARENT) != 0)) return;
    // While the pointer passes through, no mouse message tells the lens where it goes: a timer of
    // its own looks until the pointer is back on the rim or glass, or gone.
    pointerWatch_.reset();
    if (through) pointerWatch_ = forms::WindowTimer(Handle(), kPointerWatchTimer, kPointerWatchMs);
    // Only the style changes: the window keeps its place, its picture and its z-order.
    SetWindowLongA(Handle(), GWL_EXSTYLE, through ? style | WS_EX_TRANSPARENT : style & ~WS_EX_TRANSPARENT);
}

void TacMagnForm::ApplyScale(std::int16_t value) {
    // Also called by the host, whose thread has its own awareness.
    const ThreadDpiScope atLensDpi(dpi_);
    Scale = value;
    Refresh(std::nullopt);
    PlaceThumbnail();
}

void TacMagnForm::PlaceThumbnail(std::optional<core::Point> at, std::optional<core::Size> size) {
    if (path_) path_->Follow(View(at, size));
}

void TacMagnForm::RestoreZOrder() {
    zOrder_.Restore();
}

void TacMagnForm::Zoom1x1Click(forms::TObject* Sender) {
    const auto tag = static_cast<std::int32_t>(static_cast<forms::TMenuItem*>(Sender)->Tag);
    if (Magnifier) Magnifier->SetScaling(tag);
    TickZoom(tag);
}

void TacMagnForm::FormMouseWheel(std::int16_t WheelDelta) {
    // After the close request the lens has no magnifier to zoom.
    if (!Magnifier) return;
    const std::int32_t notches = wheel_.Add(WheelDelta);
    if (notches == 0) return;
    // From the zoom the lens shows, which another magnifier may have set.
    const std::int32_t zoom = core::ZoomAfterNotches(Scale, notches);
    Magnifier->SetScaling(zoom);
    TickZoom(zoom);
}

void TacMagnForm::TickZoom(std::int32_t zoom) {
    // A magnifier's own menu replaces the zoom menu, which is then never ticked.
    if (PopupMenu != PopupMenu1) return;
    for (forms::TMenuItem* item : {N1x1, N2x1, N8x1, N16x1}) item->SetChecked(item->Tag == zoom);
}

void TacMagnForm::Close1Click(forms::TObject*) {
    Close();
}

void TacMagnForm::FormKeyDown(forms::TObject*, WORD& Key, TShiftState) {
    if (Key == kEscape) Close();
}

void TacMagnForm::FormMouseDown(forms::TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Magnifier && Magnifier->OnMouseDown) Magnifier->OnMouseDown(Magnifier, Button, Shift, X, Y);
    // The event may have destroyed the magnifier, and the lens with it.
    if (Phase() == LensPhase::Gone) return;
    if (Button == forms::mbLeft) {
        DragPending = true;
        if (WindowManagerMayMove()) {
            POINT at{X, Y};
            ClientToScreen(Handle(), &at);
            drag_.Begin(Handle(), at);
            return;
        }
        ReleaseCapture();
        moveLoop_ = true;
        SendMessageA(Handle(), WM_SYSCOMMAND, kMoveByCaption, 0);
        moveLoop_ = false;
    }
}

void TacMagnForm::Image1MouseMove(forms::TObject*, TShiftState Shift, int X, int Y) {
    // The framework's drag-and-drop is never started on the lens, so only the flag counts.
    if (!DragPending) return;
    if (Magnifier && Magnifier->OnMouseUp) Magnifier->OnMouseUp(Magnifier, forms::mbLeft, Shift, X, Y);
    DragPending = false;
}

void TacMagnForm::Image1DblClick(forms::TObject*) {
    if (Magnifier && Magnifier->OnDblClick) Magnifier->OnDblClick(Magnifier);
}

void TacMagnForm::FormActivate(forms::TObject*) {
    PlaceThumbnail();
}

void TacMagnForm::FormResize(forms::TObject*) {
    PlaceThumbnail();
}

void TacMagnForm::FormShow(forms::TObject*) {
    LensClosing = false;
    zOrder_.Shown(Handle());
    if (path_) path_->Shown(View());
}

void TacMagnForm::FormClose(forms::TObject*, forms::TCloseAction& Action) {
    // The lens is never the application's main form, so it always frees itself.
    Action = forms::caFree;
    Retire();
}

void TacMagnForm::Retire() noexcept {
    LensShown = false;
    LensClosing = true;
    if (MagnForm == this) MagnForm = nullptr;
    // The magnifier may be destroyed before the queued release: from here on the lens reads
    // nothing of it.
    Magnifier = nullptr;
    if (path_) path_->Closed();
    zOrder_.Closed();
    pointerWatch_.reset();
}

} // namespace vz::magnifier
