#include "forms/modal.hpp"

#include <commctrl.h>

#include <algorithm>

#include "core/error.hpp"
#include "forms/boundary.hpp"

namespace vz::forms {

namespace {

// The windows a modal form disables while it is shown: every visible, enabled top-level window
// of this thread (the host's main window, its palettes, other forms) and its owner, so that
// nothing but the form takes input. Enabled again, as far as they still exist, at the end.
class DisabledWindows {
public:
    DisabledWindows(HWND form, HWND owner) : form_(form) {
        EnumThreadWindows(GetCurrentThreadId(), &DisabledWindows::Collect, reinterpret_cast<LPARAM>(this));
        if (failed_) throw std::bad_alloc();
        if (owner && owner != form && IsWindowEnabled(owner) &&
            std::find(windows_.begin(), windows_.end(), owner) == windows_.end())
            windows_.push_back(owner);
        for (HWND w : windows_) EnableWindow(w, FALSE);
    }
    ~DisabledWindows() { Enable(); }
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

    void Enable() noexcept {
        for (HWND w : windows_)
            if (IsWindow(w)) EnableWindow(w, TRUE);
        windows_.clear();
    }

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM self) noexcept {
        return BoundaryOr<BOOL>(FALSE, [&] {
            auto* me = reinterpret_cast<DisabledWindows*>(self);
            try {
                if (window != me->form_ && IsWindowVisible(window) && IsWindowEnabled(window))
                    me->windows_.push_back(window);
            } catch (const std::bad_alloc&) {
                me->failed_ = true;
                return FALSE;
            }
            return TRUE;
        });
    }

    HWND form_;
    std::vector<HWND> windows_;
    bool failed_ = false;
};

constexpr int kFirstControlId = 100;

} // namespace

TModalForm::TModalForm(TComponent* Owner) : TForm(Owner) {}

TModalForm::~TModalForm() {
    // The window goes while this part of the form (fonts, brushes, controls) still exists.
    Destroying();
    DestroyHandle();
    for (TControl* c : controls_) c->form_ = nullptr;
    controls_.clear();
}

void TModalForm::SetPopupParent(HWND window) {
    if (HandleAllocated() && window != popupParent_)
        throw core::Error("The window a form is owned by is set before the form has its window");
    popupParent_ = window;
}

DWORD TModalForm::DialogStyle() const noexcept {
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

DWORD TModalForm::DialogExStyle() const noexcept { return WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT; }

void TModalForm::SetClientSize(int width, int height) {
    if (ComponentState().contains(csLoading)) {
        designClientWidth_ = width;
        designClientHeight_ = height;
    }
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DialogStyle(), FALSE, DialogExStyle());
    const RECT bounds = BoundsRect();
    SetBounds(bounds.left, bounds.top, r.right - r.left, r.bottom - r.top);
}

void TModalForm::CreateParams(WindowParams& params) const {
    TForm::CreateParams(params);
    params.style = DialogStyle();
    params.exStyle = DialogExStyle();
    params.parent = popupParent_;
}

HWND TModalForm::Handle() {
    try {
        return TForm::Handle();
    } catch (const core::Error&) {
        // A control that could not be made ends the window's creation; its reason is the one to give.
        if (!createFailure_.empty()) {
            const std::string failure = std::exchange(createFailure_, {});
            throw core::Error(failure);
        }
        throw;
    }
}

void TModalForm::Loaded() {
    TForm::Loaded();
    int defaults = 0, cancels = 0;
    for (TControl* c : controls_) {
        c->rightGap_ = designClientWidth_ - (c->left_ + c->width_);
        c->bottomGap_ = designClientHeight_ - (c->top_ + c->height_);
        if (auto* label = dynamic_cast<TStaticText*>(c); label && !label->focusControlName_.empty()) {
            label->focusControl_ = FindControl(label->focusControlName_);
            if (!label->focusControl_)
                throw core::Error(Name + ": the label " + label->Name + " names no control " + label->focusControlName_);
        }
        if (auto* button = dynamic_cast<TButton*>(c)) {
            defaults += button->Default();
            cancels += button->Cancel();
        }
    }
    if (defaults > 1 || cancels > 1) throw core::Error(Name + " has more than one default or cancel button");
}

void TModalForm::AddControl(TControl* control) {
    if (HandleAllocated()) throw core::Error("Controls are added to a form before it has its window");
    controls_.push_back(control);
}

void TModalForm::RemoveControl(TControl* control) noexcept {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

TControl* TModalForm::FindControl(const std::string& name) const noexcept {
    for (TControl* c : controls_)
        if (c->Name == name) return c;
    return nullptr;
}

TControl* TModalForm::ControlOf(HWND window) const noexcept {
    if (!window) return nullptr;
    for (TControl* c : controls_)
        if (c->WindowHandle() == window) return c;
    return nullptr;
}

TControl* TModalForm::ActiveControl() const noexcept { return ControlOf(GetFocus()); }

TButton* TModalForm::DefaultButton() const noexcept {
    for (TControl* c : controls_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Default()) return b;
    return nullptr;
}

TButton* TModalForm::CancelButton() const noexcept {
    for (TControl* c : controls_)
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Cancel()) return b;
    return nullptr;
}

HFONT TModalForm::FontFor(const TFontDesign& design) {
    const TFontDesign wanted{design.Height != 0 ? design.Height : FontHeight, design.Bold};
    for (const CachedFont& f : fonts_)
        if (f.design.Height == wanted.Height && f.design.Bold == wanted.Bold)
            return f.font ? f.font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts_.push_back({wanted, Font(CreateFontA(wanted.Height, 0, 0, 0, wanted.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                               FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                               DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FontName.c_str()))});
    const Font& font = fonts_.back().font;
    return font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH TModalForm::BrushFor(COLORREF color) {
    for (const CachedBrush& b : brushes_)
        if (b.color == color) return b.brush.get();
    brushes_.push_back({color, Brush(CreateSolidBrush(color))});
    return brushes_.back().brush.get();
}

void TModalForm::CreateControls() {
    // Tab order is the order the windows are made in. Windowed controls that Tab stops at come
    // first, by TabOrder, each just after the labels that lead to it (an accelerator moves to the
    // next control after its label); the other windowed controls follow in design order.
    std::vector<TControl*> stops, order;
    for (TControl* c : controls_)
        if (c->TabOrder() >= 0) stops.push_back(c);
    std::stable_sort(stops.begin(), stops.end(), [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TControl* stop : stops) {
        for (TControl* c : controls_)
            if (auto* label = dynamic_cast<TStaticText*>(c); label && label->focusControl_ == stop) order.push_back(c);
        order.push_back(stop);
    }
    for (TControl* c : controls_)
        if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);

    int id = kFirstControlId;
    for (TControl* c : order) {
        HFONT font = FontFor(c->FontDesign());
        // A control sized by its content keeps its designed left and top edges: a change of size
        // moves its right and bottom edges, and with them the distances its anchors keep.
        const int width = c->width_, height = c->height_;
        c->AutoSize(font);
        c->rightGap_ -= c->width_ - width;
        c->bottomGap_ -= c->height_ - height;
        c->CreateControlWindow(hwnd(), id++, font);
    }

    bool hints = false;
    for (TControl* c : controls_) hints = hints || (c->ShowHint() && !c->Hint().empty());
    if (hints) {
        static const bool kCommonControls = [] {
            INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
            return InitCommonControlsEx(&init) != FALSE;
        }();
        (void)kCommonControls;
        hintWindow_.reset(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd(), nullptr,
                                          ThisModule(), nullptr));
        if (!hintWindow_) throw core::Error("Cannot create the hint window (error " + std::to_string(GetLastError()) + ")");
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            TControl* c = controls_[i];
            if (!c->ShowHint() || c->Hint().empty()) continue;
            TOOLINFOA tool{};
            // The size every version of the common controls takes.
            tool.cbSize = TTTOOLINFOA_V2_SIZE;
            tool.uFlags = TTF_SUBCLASS;
            tool.hwnd = hwnd();
            if (HWND window = c->WindowHandle()) {
                tool.uFlags |= TTF_IDISHWND;
                tool.uId = reinterpret_cast<UINT_PTR>(window);
            } else {
                tool.uId = i + 1;
                tool.rect = {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
            }
            tool.lpszText = const_cast<char*>(c->Hint().c_str());
            SendMessageA(hintWindow_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    LayOut();
}

void TModalForm::DestroyingWindow() noexcept {
    for (TControl* c : controls_) c->ControlWindowGone();
    hintWindow_.reset();
    lastFocus_ = nullptr;
    savedFocus_ = nullptr;
}

void TModalForm::LayOut() {
    if (!hwnd()) return;
    RECT client{};
    GetClientRect(hwnd(), &client);
    for (TControl* c : controls_) {
        const TAnchors a = c->Anchors();
        int left = c->left_, top = c->top_, width = c->width_, height = c->height_;
        if (a.contains(akRight)) {
            if (a.contains(akLeft))
                width = client.right - left - c->rightGap_;
            else
                left = client.right - width - c->rightGap_;
        }
        if (a.contains(akBottom)) {
            if (a.contains(akTop))
                height = client.bottom - top - c->bottomGap_;
            else
                top = client.bottom - height - c->bottomGap_;
        }
        if (left == c->left_ && top == c->top_ && width == c->width_ && height == c->height_) continue;
        c->left_ = left;
        c->top_ = top;
        c->width_ = width;
        c->height_ = height;
        c->BoundsChanged();
    }
}

void TModalForm::Paint(HDC dc) {
    TForm::Paint(dc);
    for (const TControl* c : controls_) c->PaintControl(dc);
}

void TModalForm::FocusWindow(HWND window) {
    if (!window) return;
    SetFocus(window);
    // As the dialog manager does: an edit entered from the keyboard has its whole text selected.
    if (SendMessageA(window, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(window, EM_SETSEL, 0, -1);
}

void TModalForm::SelectFirst() {
    if (hwnd()) FocusWindow(GetNextDlgTabItem(hwnd(), nullptr, FALSE));
}

void TModalForm::UpdateDefaultButton() {
    const HWND focus = GetFocus();
    if (focus == lastFocus_) return;
    lastFocus_ = focus;
    // A focused push button is the one Enter clicks, and looks so; otherwise the Default button.
    auto* focused = dynamic_cast<TButton*>(ControlOf(focus));
    for (TControl* c : controls_) {
        auto* b = dynamic_cast<TButton*>(c);
        if (!b || !b->WindowHandle()) continue;
        const bool isDefault = focused ? b == focused : b->Default();
        SendMessageA(b->WindowHandle(), BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void TModalForm::ButtonClicked(int id, HWND window) {
    TControl* c = ControlOf(window);
    if (!c && id == IDOK) c = DefaultButton();
    if (!c && id == IDCANCEL) c = CancelButton();
    if (auto* b = dynamic_cast<TButton*>(c)) b->Click();
}

LRESULT TModalForm::ControlColor(HDC dc, HWND window) {
    auto* label = dynamic_cast<TStaticText*>(ControlOf(window));
    const COLORREF color = ColorOf(label ? label->Color() : clParent);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, color);
    return reinterpret_cast<LRESULT>(BrushFor(color));
}

void TModalForm::Close() {
    if (modal_)
        ModalResult = mrCancel;
    else
        TForm::Close();
}

LRESULT TModalForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (ComponentState().contains(csDestroying)) {
        if (msg == WM_DESTROY) DestroyingWindow();
        return TForm::WndProc(msg, wParam, lParam);
    }
    switch (msg) {
    case WM_CREATE:
        // The controls come with the window; when one cannot be made, neither can the window.
        try {
            CreateControls();
        } catch (...) {
            createFailure_ = FailureText(std::current_exception());
            return -1;
        }
        return TForm::WndProc(msg, wParam, lParam);
    case WM_DESTROY:
        DestroyingWindow();
        break;
    case WM_SIZE: {
        const LRESULT result = TForm::WndProc(msg, wParam, lParam);
        LayOut();
        return result;
    }
    case WM_ACTIVATE:
        // As a dialog does: the focus leaves with the activation and comes back with it, to the
        // control that had it (the first in tab order the first time), never to the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (ControlOf(GetFocus())) savedFocus_ = GetFocus();
        } else {
            if (OnActivate) {
                TNotifyEvent handler = OnActivate;
                handler(this);
            }
            if (hwnd() && !HIWORD(wParam)) RestoreFocus();
        }
        return 0;
    case WM_SETFOCUS:
        RestoreFocus();
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) ButtonClicked(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case DM_GETDEFID: {
        const TButton* b = DefaultButton();
        if (!b || !b->WindowHandle()) return 0;
        return MAKELRESULT(GetDlgCtrlID(b->WindowHandle()), DC_HASDEFID);
    }
    case WM_NEXTDLGCTL: {
        // lParam set: wParam is the window to move to; otherwise wParam 0 is the next control in
        // tab order and anything else the previous.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hwnd(), GetFocus(), wParam != 0);
        FocusWindow(target);
        return 0;
    }
    case WM_CTLCOLORSTATIC: return ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    default: break;
    }
    return TForm::WndProc(msg, wParam, lParam);
}

void TModalForm::RestoreFocus() {
    if (savedFocus_ && IsWindow(savedFocus_) && IsChild(hwnd(), savedFocus_))
        FocusWindow(savedFocus_);
    else
        SelectFirst();
}

TModalResult TModalForm::ShowModal() {
    if (modal_) throw core::Error(Name + " is already shown modally");
    if (Visible()) throw core::Error(Name + " is visible and cannot be shown modally");
    HWND window = Handle();
    ReleaseCapture();
    const HWND previous = GetActiveWindow();
    ModalResult = mrNone;
    DisabledWindows disabled(window, popupParent_);
    modal_ = true;
    // However the loop ends: the other windows take input again before the form goes, so the
    // system activates one of them, then the one that was active before.
    struct Ending {
        TModalForm& form;
        DisabledWindows& windows;
        HWND previous;
        ~Ending() {
            HostFloatingPoint hostWords; // the host's windows are activated and enabled again
            form.modal_ = false;
            windows.Enable();
            if (form.hwnd()) ShowWindow(form.hwnd(), SW_HIDE);
            if (previous && IsWindow(previous)) SetActiveWindow(previous);
        }
    } ending{*this, disabled, previous};
    savedFocus_ = nullptr;
    Show();

    // Messages for the host's windows are the host's own code: its floating-point words hold for
    // them (and for ours again inside our window procedures).
    HostFloatingPoint hostWords;
    while (ModalResult == mrNone) {
        MSG msg;
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The application is quitting: the message is the host's, for its own loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            ModalResult = mrCancel;
            break;
        }
        if (got < 0) {
            ModalResult = mrCancel;
            break;
        }
        if (!hwnd() || !IsDialogMessageA(hwnd(), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!hwnd()) {
            // Destroyed from outside, with the window it was owned by.
            if (ModalResult == mrNone) ModalResult = mrCancel;
            break;
        }
        UpdateDefaultButton();
    }
    return ModalResult;
}

} // namespace vz::forms
