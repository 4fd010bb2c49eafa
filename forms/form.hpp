#pragma once
// Forms: top-level or child windows with the framework's properties, events and close request.
//
// A form class describes its design in its constructor: TForm(Owner) starts it loading
// (csLoading), the constructor sets properties, creates owned components and binds events, and
// ends with Loaded(). TForm(Owner, TForm::CreateNew) makes a form without a design.
//
// The window handle is created on demand (Handle(), Show(), or anything that needs it); until
// then the properties are only stored. Top-level forms have no taskbar button (tool window).
// Events are not raised while the form is being destroyed.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "forms/component.hpp"
#include "forms/menus.hpp"
#include "forms/window.hpp"

namespace vz::forms {

enum TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton : std::uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };

enum TPosition : std::uint8_t {
    poDesigned,     // Left and Top as set
    poScreenCenter, // centred on a screen whenever the form is shown (see TForm::MonitorWindow)
};

enum TFormBorderStyle : std::uint8_t {
    bsNone,     // a plain popup (or child) window
    bsSingle,   // caption and thin border
    bsSizeable, // caption and sizing border
};

enum TFormStyle : std::uint8_t { fsNormal, fsStayOnTop };

enum TControlStateItem : std::uint8_t {
    csCreating, // the window handle is being created (inside CreateWindowEx)
};
using TControlState = TSet<TControlStateItem>;

// (Sender, Action): Action comes in as caHide and may be changed.
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
// (Sender, Key, Shift): setting Key to 0 consumes the key.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
// (Sender, Button, Shift, X, Y): X and Y in client coordinates.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
// (Sender, Shift, X, Y)
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// A handler bound to a window message by number: its result is the message's result, and the
// form's default handling does not run for it.
using TMessageHandler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;

// The modifier keys down now (Shift, Ctrl, Alt) from the keyboard state.
TShiftState KeyboardShiftState() noexcept;
// The state a mouse message carries (MK_* in wParam) plus Alt from the keyboard.
TShiftState MouseShiftState(WPARAM wParam) noexcept;

class TLabel;

class TForm : public TComponent, public Window {
public:
    struct CreateNewTag {};
    static constexpr CreateNewTag CreateNew{};

    // A form loaded from its design: csLoading until the design's constructor calls Loaded().
    explicit TForm(TComponent* Owner);
    // A form without a design: never loading.
    TForm(TComponent* Owner, CreateNewTag);
    ~TForm() override;

    // The window, created when first asked for. Throws vz::core::Error when it cannot be made.
    HWND Handle();
    bool HandleAllocated() const noexcept { return hwnd() != nullptr; }
    TControlState ControlState() const noexcept { return controlState_; }

    // Bounds: the window's outer rectangle, in screen coordinates for a top-level form and in the
    // parent's client coordinates for a child form. Read from the window while it exists;
    // BoundsRect reads it once, for a caller that wants more than one side.
    RECT BoundsRect() const;
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int value);
    void SetClientHeight(int value);

    std::string Caption() const;
    void SetCaption(const std::string& text);

    TFormBorderStyle BorderStyle() const noexcept { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TFormStyle FormStyle() const noexcept { return formStyle_; }
    void SetFormStyle(TFormStyle style); // fsStayOnTop: always on top of ordinary windows

    // Placement applied when the form is shown.
    TPosition Position = poDesigned;
    // The window whose monitor poScreenCenter centres the form on, over the monitor's whole
    // rectangle; null (or a window the system cannot place): the primary screen.
    HWND MonitorWindow = nullptr;
    // The form's own key handler sees keys meant for windows of ours inside it first.
    bool KeyPreview = false;
    // Opened at the right button's release (WM_CONTEXTMENU) at the mouse position.
    TPopupMenu* PopupMenu = nullptr;
    // Background (a COLORREF) and font of the form and its labels.
    COLORREF Color = GetSysColor(COLOR_BTNFACE);
    std::string FontName = "MS Sans Serif";
    int FontHeight = -11;

    // A window of another module (the host's) that this form lives in as a child window; null
    // for a top-level form. Set before the handle exists, or the window is re-parented.
    HWND ParentWindow() const noexcept { return parentWindow_; }
    void SetParentWindow(HWND parent);

    // The window's visible flag while it exists (so it is already true while the system shows
    // it), the stored wish before that.
    bool Visible() const noexcept;
    void SetVisible(bool visible);
    // Visible, then to the front. A hidden form gets its Position applied and OnShow raised
    // just before it appears.
    void Show();
    void Hide();
    // To the top of the z-order (of its level: topmost forms stay among the topmost).
    void BringToFront();

    // The close request: raises OnClose with caHide, then hides (caHide), minimizes (caMinimize),
    // does nothing (caNone), or releases the form (caFree).
    void Close();
    // Destroys the form when its queued release message is handled, not now: handlers of the
    // form that are still running finish first.
    void Release();

    TNotifyEvent OnActivate;  // the form became the active window
    TNotifyEvent OnResize;    // WM_SIZE
    TNotifyEvent OnShow;      // just before a hidden form appears
    TNotifyEvent OnHide;      // just before a visible form disappears (not when it is destroyed)
    TNotifyEvent OnDblClick;  // a double-click of the left button (before its OnMouseDown)
    TCloseEvent OnClose;
    TKeyEvent OnKeyDown;      // WM_KEYDOWN and WM_SYSKEYDOWN
    TMouseEvent OnMouseDown;  // a button pressed (a double-click's second press has ssDouble)
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    void Loaded() override;

    // The form's handling of every message; a subclass overrides it and calls TForm::WndProc for
    // the inherited handling: a handler bound with BindMessage if there is one, otherwise the
    // form's own handling (events, close, context menu, painting) and DefaultHandler.
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Binds a handler to a message number (e.g. WM_WINDOWPOSCHANGING); a second binding replaces
    // the first.
    void BindMessage(UINT msg, TMessageHandler handler);

    // Creating the window: styles from the properties. A subclass may adjust the parameters.
    virtual void CreateParams(WindowParams& params) const;
    // Makes the window from the parameters. A subclass whose window needs something around its
    // making (the thread's DPI awareness) overrides it and calls this one.
    virtual void CreateWindowHandle(const WindowParams& params);
    static const WindowClass& FormClass() noexcept; // "VizornoForm"

    // Paints the background and the labels.
    virtual void Paint(HDC dc);

    void HandleDestroyed() noexcept override;
    bool DeferDelete() noexcept override;
    void DeleteDeferred() noexcept override;
    void Released() noexcept override;
    bool PreviewKeyDown(WPARAM& key, LPARAM lParam) override;

private:
    friend class TLabel;
    void CreateFormHandle();
    void ApplyPosition();
    bool RaisesEvents() const noexcept;
    void MouseDown(TMouseButton button, WPARAM wParam, LPARAM lParam, bool twice);
    void MouseUp(TMouseButton button, WPARAM wParam, LPARAM lParam);
    bool KeyDown(WPARAM& key);
    void ContextPopup(LPARAM lParam);
    DWORD Style() const noexcept;
    DWORD ExStyle() const noexcept;
    SIZE ClientSize() const;

    int left_ = 0;
    int top_ = 0;
    int width_ = 320;
    int height_ = 240;
    std::string caption_;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    HWND parentWindow_ = nullptr;
    bool visible_ = false;
    TControlState controlState_;
    std::unordered_map<UINT, TMessageHandler> messageHandlers_;
    std::vector<TLabel*> labels_;
    int captureButtons_ = 0;
};

// A text drawn on its form at Left/Top in the form's font, with a transparent background.
class TLabel : public TComponent {
public:
    explicit TLabel(TForm* Owner);
    ~TLabel() override;

    int Left = 0;
    int Top = 0;
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& text);

private:
    friend class TForm;
    TForm* form_;
    std::string caption_;
};

} // namespace vz::forms
