#include "forms/form.hpp"

#include <algorithm>

#include "core/geometry.hpp"
#include "forms/handles.hpp"

namespace vz::forms {

namespace {

// The style bits SetBorderStyle may replace on a living window; the others stay as they are.
constexpr DWORD kBorderStyles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The window's rectangle in the coordinates its bounds are given in.
RECT BoundsOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // GetWindowRect answers in screen coordinates, but a child is placed in its parent's client
    // area. With the parent's client corner at (100, 50), a child at (130, 90) on the screen has
    // its Left at 30 and its Top at 40.
    if (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) {
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
}

int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }

} // namespace

TShiftState KeyboardShiftState() noexcept {
    TShiftState s;
    // A negative result means the key is down; the low bit is just its toggle state.
    if (GetKeyState(VK_SHIFT) < 0) s.include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.include(ssAlt);
    return s;
}

TShiftState MouseShiftState(WPARAM wParam) noexcept {
    TShiftState s;
    if (wParam & MK_SHIFT) s.include(ssShift);
    if (wParam & MK_CONTROL) s.include(ssCtrl);
    if (wParam & MK_LBUTTON) s.include(ssLeft);
    if (wParam & MK_RBUTTON) s.include(ssRight);
    if (wParam & MK_MBUTTON) s.include(ssMiddle);
    // A mouse message's wParam has no flag for Alt, so that one comes from the keyboard state.
    if (GetKeyState(VK_MENU) < 0) s.include(ssAlt);
    return s;
}

TForm::TForm(TComponent* Owner) : TComponent(Owner) { BeginLoading(); }

TForm::TForm(TComponent* Owner, CreateNewTag) : TComponent(Owner) {}

TForm::~TForm() {
    // Events and bound handlers stop before the window goes: the parts they belong to are gone.
    Destroying();
    DestroyHandle();
    while (!labels_.empty()) Free(labels_.back());
}

const WindowClass& TForm::FormClass() noexcept {
    // Without CS_DBLCLKS the system would send no double-click messages, and OnDblClick would not
    // run.
    static const WindowClass kClass{"VizornoForm", CS_DBLCLKS, IDC_ARROW, nullptr};
    return kClass;
}

void TForm::Loaded() { TComponent::Loaded(); }

HWND TForm::Handle() {
    // Asking for the handle can thus create the window, and show it too if visible_ is already
    // set.
    if (!hwnd()) CreateFormHandle();
    return hwnd();
}

DWORD TForm::Style() const noexcept {
    DWORD style = WS_CLIPCHILDREN;
    // ClientSize works out the frame from these same styles before the window exists, so both must
    // agree on what the frame is.
    style |= parentWindow_ ? (WS_CHILD | WS_CLIPSIBLINGS) : WS_POPUP;
    if (borderStyle_ == bsSingle) style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (borderStyle_ == bsSizeable) style |= kBorderStyles;
    return style;
}

DWORD TForm::ExStyle() const noexcept {
    if (parentWindow_) return 0;
    // A tool window gets no taskbar button.
    DWORD ex = WS_EX_TOOLWINDOW;
    if (formStyle_ == fsStayOnTop) ex |= WS_EX_TOPMOST;
    return ex;
}

void TForm::CreateParams(WindowParams& params) const {
    params = {.exStyle = ExStyle(), .style = Style(), .text = caption_,
              .x = left_, .y = top_, .width = width_, .height = height_,
              .parent = parentWindow_};
}

void TForm::CreateFormHandle() {
    WindowParams params;
    CreateParams(params);
    controlState_.include(csCreating);
    try {
        CreateWindowHandle(params);
    } catch (...) {
        controlState_.exclude(csCreating);
        throw;
    }
    controlState_.exclude(csCreating);
    if (visible_) ShowWindow(hwnd(), parentWindow_ ? SW_SHOW : SW_SHOWNORMAL);
}

void TForm::CreateWindowHandle(const WindowParams& params) {
    CreateHandle(FormClass(), params);
}

void TForm::HandleDestroyed() noexcept {
    // Whoever recreates the window must save the visible state beforehand, as SetParentWindow
    // does.
    visible_ = false;
    captureButtons_ = 0;
}

RECT TForm::BoundsRect() const {
    return hwnd() ? BoundsOf(hwnd()) : RECT{left_, top_, left_ + width_, top_ + height_};
}
int TForm::Left() const { return BoundsRect().left; }
int TForm::Top() const { return BoundsRect().top; }
int TForm::Width() const { return WidthOf(BoundsRect()); }
int TForm::Height() const { return HeightOf(BoundsRect()); }

void TForm::SetLeft(int value) { const RECT r = BoundsRect(); SetBounds(value, r.top, WidthOf(r), HeightOf(r)); }
void TForm::SetTop(int value) { const RECT r = BoundsRect(); SetBounds(r.left, value, WidthOf(r), HeightOf(r)); }
void TForm::SetWidth(int value) { const RECT r = BoundsRect(); SetBounds(r.left, r.top, value, HeightOf(r)); }
void TForm::SetHeight(int value) { const RECT r = BoundsRect(); SetBounds(r.left, r.top, WidthOf(r), value); }

void TForm::SetBounds(int left, int top, int width, int height) {
    // Without a window the fields are the bounds. With one, WM_WINDOWPOSCHANGED writes back what
    // the system made of the request, which may differ, for instance at a minimum size.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (hwnd()) SetWindowPos(hwnd(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window's client area, or before the window exists what its frame leaves of the bounds.
SIZE TForm::ClientSize() const {
    RECT r{0, 0, 0, 0};
    if (hwnd()) {
        GetClientRect(hwnd(), &r);
        return {r.right, r.bottom};
    }
    // Adjusting an empty rectangle yields the frame alone. If that gives (-8, -31, 8, 8), the
    // frame takes 16 by 39 pixels, and bounds of 300 x 200 leave a client area of 284 x 161.
    AdjustWindowRectEx(&r, Style(), FALSE, ExStyle());
    return {width_ - (r.right - r.left), height_ - (r.bottom - r.top)};
}

int TForm::ClientWidth() const { return ClientSize().cx; }
int TForm::ClientHeight() const { return ClientSize().cy; }

// The frame's share stays the same: with a width of 316 and a client width of 300, asking for 400
// sets the width to 416.
void TForm::SetClientWidth(int value) { SetWidth(Width() - ClientWidth() + value); }
void TForm::SetClientHeight(int value) { SetHeight(Height() - ClientHeight() + value); }

std::string TForm::Caption() const { return caption_; }

void TForm::SetCaption(const std::string& text) {
    caption_ = text;
    if (hwnd()) SetWindowTextA(hwnd(), caption_.c_str());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    if (!hwnd()) return;
    const DWORD old = static_cast<DWORD>(GetWindowLongA(hwnd(), GWL_STYLE));
    // Bits outside the border set, such as WS_VISIBLE and WS_CHILD, are carried over from the
    // window.
    SetWindowLongA(hwnd(), GWL_STYLE, static_cast<LONG>((old & ~kBorderStyles) | (Style() & kBorderStyles)));
    // The system keeps the old frame's measurements until SWP_FRAMECHANGED makes it work them out
    // again.
    SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    // The topmost state of a living window is changed through SetWindowPos, not by writing the
    // extended style. A child has no such state; there the value is just kept for a later
    // top-level window.
    if (hwnd() && !parentWindow_)
        SetWindowPos(hwnd(), style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TForm::SetParentWindow(HWND parent) {
    if (parent == parentWindow_) return;
    const bool wasChild = parentWindow_ != nullptr;
    parentWindow_ = parent;
    if (!hwnd()) return;
    if (wasChild != (parent != nullptr)) {
        // Between child and top-level: a window cannot change that in place cleanly.
        const bool show = Visible();
        // The visible state was read first because HandleDestroyed clears visible_; it is put back
        // so that CreateFormHandle shows the new window.
        DestroyHandle();
        visible_ = show;
        CreateFormHandle();
    } else {
        SetParent(hwnd(), parent);
    }
}

bool TForm::Visible() const noexcept {
    // This is the window's own flag: a child form counts as visible even while its parent is
    // hidden.
    return hwnd() ? (GetWindowLongA(hwnd(), GWL_STYLE) & WS_VISIBLE) != 0 : visible_;
}

void TForm::SetVisible(bool visible) {
    if (!visible) {
        visible_ = false;
        if (!hwnd() || !(GetWindowLongA(hwnd(), GWL_STYLE) & WS_VISIBLE)) return;
        if (RaisesEvents() && OnHide) {
            // A copy is called because the handler may assign or clear the event while it runs.
            TNotifyEvent handler = OnHide;
            handler(this);
        }
        // OnHide runs while the window is still showing and may destroy it, hence the second
        // check.
        if (hwnd()) ShowWindow(hwnd(), SW_HIDE);
        return;
    }
    // The handle comes before visible_ is set. The other way round, CreateFormHandle would show
    // the window at once, and the check below would return before the form is centred and OnShow
    // has run.
    HWND window = Handle();
    visible_ = true;
    if (GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) return;
    ApplyPosition();
    if (RaisesEvents() && OnShow) {
        TNotifyEvent handler = OnShow;
        handler(this);
    }
    if (hwnd()) ShowWindow(hwnd(), parentWindow_ ? SW_SHOW : SW_SHOWNORMAL);
}

void TForm::Show() {
    SetVisible(true);
    BringToFront();
}

void TForm::Hide() { SetVisible(false); }

void TForm::BringToFront() {
    // Without SWP_NOACTIVATE this can also activate the window, not just raise it.
    if (hwnd()) SetWindowPos(hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TForm::ApplyPosition() {
    if (Position != poScreenCenter || parentWindow_) return;
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (MonitorWindow && GetMonitorInfoA(MonitorFromWindow(MonitorWindow, MONITOR_DEFAULTTONEAREST), &monitor))
        screen = monitor.rcMonitor;
    // Integer halves, truncated, as the framework centres.
    const int x = screen.left + (screen.right - screen.left - Width()) / 2;
    const int y = screen.top + (screen.bottom - screen.top - Height()) / 2;
    SetBounds(x, y, Width(), Height());
}

void TForm::Close() {
    // Unless OnClose chooses otherwise, closing just hides the form, and it can be shown again.
    TCloseAction action = caHide;
    if (RaisesEvents() && OnClose) {
        TCloseEvent handler = OnClose;
        handler(this, action);
    }
    switch (action) {
    case caNone: break;
    case caHide: Hide(); break;
    case caMinimize:
        if (hwnd()) ShowWindow(hwnd(), SW_MINIMIZE);
        break;
    case caFree: Release(); break;
    }
}

// Posting lets the handler that called this finish while the form still exists. Handle() creates a
// window if there is none, since the message needs one to go to.
void TForm::Release() {
    // A queue that takes no more messages would keep the form for good: it goes now instead, or,
    // when one of its handlers is running, as soon as that returns.
    if (!PostMessageA(Handle(), kReleaseMessage, 0, 0)) Free(this);
}

void TForm::Released() noexcept { Free(this); }

bool TForm::DeferDelete() noexcept {
    // A depth above zero means the window procedure is still running further up the stack and will
    // touch this object when it returns. The window goes now, the object later.
    if (procedureDepth() == 0) return false;
    DestroyHandle();
    DeleteWhenIdle();
    return true;
}

void TForm::DeleteDeferred() noexcept { delete this; }

bool TForm::RaisesEvents() const noexcept { return !ComponentState().contains(csDestroying); }

// One handler per message: binding again replaces the earlier one. A bound message skips the
// switch in WndProc, and so the events raised there, unless the handler sees to them.
void TForm::BindMessage(UINT msg, TMessageHandler handler) { messageHandlers_[msg] = std::move(handler); }

bool TForm::KeyDown(WPARAM& key) {
    if (!OnKeyDown) return false;
    WORD k = static_cast<WORD>(key);
    TKeyEvent handler = OnKeyDown;
    handler(this, k, KeyboardShiftState());
    // The handler's change goes back to the caller, so the default handling sees the new key. A
    // key set to 0 counts as dealt with: VK_ESCAPE turned into 0 returns true, and WndProc stops
    // there.
    key = k;
    return k == 0;
}

bool TForm::PreviewKeyDown(WPARAM& key, LPARAM) {
    if (!KeyPreview || !RaisesEvents()) return false;
    return KeyDown(key);
}

void TForm::MouseDown(TMouseButton button, WPARAM wParam, LPARAM lParam, bool twice) {
    if (button == mbLeft) {
        // Like the framework, a form keeps the mouse while its left button is down.
        SetCapture(hwnd());
        // Marks the capture as taken by this form, so that MouseUp gives back no capture it did
        // not take.
        captureButtons_ |= 1;
    }
    if (twice && OnDblClick) {
        TNotifyEvent handler = OnDblClick;
        handler(this);
    }
    // A double click raises both events, OnDblClick first. That handler may have begun destroying
    // the form, so RaisesEvents is asked again.
    if (OnMouseDown && RaisesEvents()) {
        TShiftState shift = MouseShiftState(wParam);
        if (twice) shift.include(ssDouble);
        const core::Point p = core::PointFromLParam(static_cast<std::uint32_t>(lParam));
        TMouseEvent handler = OnMouseDown;
        handler(this, button, shift, p.x, p.y);
    }
}

void TForm::MouseUp(TMouseButton button, WPARAM wParam, LPARAM lParam) {
    if (button == mbLeft && (captureButtons_ & 1)) {
        captureButtons_ &= ~1;
        // A handler may have given the mouse to another window since the press; that capture is
        // left alone.
        if (GetCapture() == hwnd()) ReleaseCapture();
    }
    if (OnMouseUp) {
        const core::Point p = core::PointFromLParam(static_cast<std::uint32_t>(lParam));
        TMouseEvent handler = OnMouseUp;
        handler(this, button, MouseShiftState(wParam), p.x, p.y);
    }
}

void TForm::ContextPopup(LPARAM lParam) {
    POINT p;
    if (lParam == -1) {
        // From the keyboard (Shift+F10, the menu key): at the client area's corner.
        p = {0, 0};
        ClientToScreen(hwnd(), &p);
    } else {
        const core::Point q = core::PointFromLParam(static_cast<std::uint32_t>(lParam));
        p = {q.x, q.y};
    }
    TPopupMenu* menu = PopupMenu;
    // Set before the menu opens, because Popup may run item handlers that ask which component it
    // belongs to. WndProc has already checked that there is a menu.
    menu->PopupComponent = this;
    menu->Popup(p.x, p.y);
}

void TForm::Paint(HDC dc) {
    if (labels_.empty()) return;
    Font font(CreateFontA(FontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FontName.c_str()));
    // If the font cannot be made, the system's own is used. The scope is declared after the font
    // and so ends first, which takes the font out of the DC before it is deleted.
    SelectScope select(dc, font ? static_cast<HGDIOBJ>(font.get()) : GetStockObject(DEFAULT_GUI_FONT));
    // Leaves the form's colour, filled in by WM_ERASEBKGND, visible between the letters.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (const TLabel* label : labels_)
        TextOutA(dc, label->Left, label->Top, label->caption_.c_str(), static_cast<int>(label->caption_.size()));
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Once destruction has begun, the messages the dying window still gets must not reach handlers
    // whose owners may be gone.
    if (!RaisesEvents()) return DefaultHandler(msg, wParam, lParam);
    if (auto it = messageHandlers_.find(msg); it != messageHandlers_.end()) {
        TMessageHandler handler = it->second; // may rebind itself
        return handler(wParam, lParam);
    }
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && OnActivate) {
            TNotifyEvent handler = OnActivate;
            handler(this);
        }
        break;
    case WM_SIZE: {
        // The default handling comes first because the handler may destroy the window; the result
        // is kept and returned without touching it again.
        const LRESULT result = DefaultHandler(msg, wParam, lParam);
        if (OnResize && RaisesEvents()) {
            TNotifyEvent handler = OnResize;
            handler(this);
        }
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // With SWP_NOMOVE or SWP_NOSIZE set, the matching values in the structure need not be
        // meaningful, so the fields keep theirs.
        if (!(pos->flags & SWP_NOMOVE)) {
            left_ = pos->x;
            top_ = pos->y;
        }
        if (!(pos->flags & SWP_NOSIZE)) {
            width_ = pos->cx;
            height_ = pos->cy;
        }
        // This must go on to the default handling, which is what sends WM_SIZE; returning here
        // would silence OnResize.
        break;
    }
    case WM_CLOSE: // Alt+F4 and the system menu: the close request, not a plain destruction
        Close();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // For WM_SYSKEYDOWN, a handler that takes the key also stops its system meaning, such as
        // Alt+F4 closing the form.
        if (KeyDown(wParam)) return 0;
        break;
    case WM_LBUTTONDOWN: MouseDown(mbLeft, wParam, lParam, false); break;
    case WM_RBUTTONDOWN: MouseDown(mbRight, wParam, lParam, false); break;
    case WM_MBUTTONDOWN: MouseDown(mbMiddle, wParam, lParam, false); break;
    // The system sends this in place of the second press, so a double click arrives as down, up,
    // double click, up.
    case WM_LBUTTONDBLCLK: MouseDown(mbLeft, wParam, lParam, true); break;
    case WM_RBUTTONDBLCLK: MouseDown(mbRight, wParam, lParam, true); break;
    case WM_MBUTTONDBLCLK: MouseDown(mbMiddle, wParam, lParam, true); break;
    case WM_LBUTTONUP: MouseUp(mbLeft, wParam, lParam); break;
    case WM_RBUTTONUP: MouseUp(mbRight, wParam, lParam); break; // the default makes WM_CONTEXTMENU
    case WM_MBUTTONUP: MouseUp(mbMiddle, wParam, lParam); break;
    case WM_MOUSEMOVE:
        if (OnMouseMove) {
            const core::Point p = core::PointFromLParam(static_cast<std::uint32_t>(lParam));
            TMouseMoveEvent handler = OnMouseMove;
            handler(this, MouseShiftState(wParam), p.x, p.y);
        }
        break;
    // Another window took the mouse, so the release of the button may never arrive here.
    case WM_CAPTURECHANGED: captureButtons_ = 0; break;
    case WM_CONTEXTMENU:
        if (PopupMenu) {
            ContextPopup(lParam);
            return 0;
        }
        // Without a menu of its own, the form leaves the request to the default handling, which
        // passes it on to a child's parent.
        break;
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd(), &r);
        Brush brush(CreateSolidBrush(Color));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush.get());
        // Tells the system that the background is done, so that it is not marked as still to be
        // erased.
        return 1;
    }
    case WM_PAINT: {
        // Made even when there are no labels: beginning the paint is what validates the window,
        // and WM_PAINT would otherwise keep coming.
        PaintDC dc(hwnd());
        if (dc.get()) Paint(dc.get());
        return 0;
    }
    default: break;
    }
    if (!hwnd()) return 0; // an event handler took the window down
    return DefaultHandler(msg, wParam, lParam);
}

TLabel::TLabel(TForm* Owner) : TComponent(Owner), form_(Owner) {
    // Labels are painted in the order of this list, so a later one lies over an earlier one.
    if (form_) form_->labels_.push_back(this);
}

TLabel::~TLabel() {
    // Leaving the list is also what lets the loop in the form's destructor end, as it frees the
    // last label until none is left.
    if (form_) form_->labels_.erase(std::remove(form_->labels_.begin(), form_->labels_.end(), this), form_->labels_.end());
}

void TLabel::SetCaption(const std::string& text) {
    caption_ = text;
    // The whole client area is erased and repainted, since the old text may have reached further
    // than the new one.
    if (form_ && form_->hwnd()) InvalidateRect(form_->hwnd(), nullptr, TRUE);
}

} // namespace vz::forms
