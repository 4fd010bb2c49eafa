#pragma once
// The controls that modal forms (forms/modal.hpp) are designed from. Each control is created from
// a design: a plain structure with its name, pixel position and size, texts and options, written
// with designated initialisers so that a form's constructor reads as a table of its controls.
//
// A control belongs to its form (it is created with `new` and the form frees it). Windowed
// controls (edits, push buttons, labels, speed buttons) get their window when the form gets its
// own; pictures and shapes are painted by the form beneath them. Properties can be read and set
// before and after the windows exist.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <string>

#include "forms/component.hpp"
#include "forms/dib.hpp"
#include "forms/form.hpp"
#include "forms/handles.hpp"
#include "forms/window.hpp"

namespace vz::forms {

class TModalForm;

enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
inline constexpr TAnchors kDefaultAnchors{akLeft, akTop};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// How a modal form was closed: the system's dialog result ids.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = IDOK;
inline constexpr TModalResult mrCancel = IDCANCEL;

inline constexpr COLORREF clWhite = RGB(255, 255, 255);
inline constexpr COLORREF clSilver = RGB(192, 192, 192);
// A control colour that follows its form's Color.
inline constexpr COLORREF clParent = 0xFF000000;

// A font as a design gives it. Height is in pixels as the system takes it (negative: the
// character height); 0 is the form's.
struct TFontDesign {
    int Height = 0;
    bool Bold = false;
};

// A picture held as 32-bit premultiplied pixels; opaque pictures have alpha 255 everywhere.
class TPicture {
public:
    TPicture() noexcept = default;
    bool empty() const noexcept { return dib_.empty(); }
    int width() const noexcept { return dib_.width(); }
    int height() const noexcept { return dib_.height(); }
    const Dib32& dib() const noexcept { return dib_; }
    bool opaque() const noexcept { return opaque_; }

    // Draws it with its top-left corner at (x, y), blended where it is transparent.
    void Draw(HDC dc, int x, int y) const;

    // From this module's resources; each throws vz::core::Error naming the resource when it is
    // missing or cannot be read.
    // A JPEG image in an RCDATA resource, decoded with libjpeg.
    static TPicture Jpeg(const char* resourceName);
    // A BITMAP resource whose bottom-left pixel's colour is transparent, as glyphs are drawn.
    static TPicture Glyph(const char* resourceName);
    // An ICON resource at the given size, transparent where its mask says.
    static TPicture Icon(const char* resourceName, int size);
    // From decoded pixels (straight alpha).
    static TPicture FromPixels(const core::PixelView32& pixels);

private:
    Dib32 dib_;
    bool opaque_ = true;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const noexcept { return left_; }
    int Top() const noexcept { return top_; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    void SetBounds(int left, int top, int width, int height);

    TAnchors Anchors() const noexcept { return anchors_; }
    const std::string& Hint() const noexcept { return hint_; }
    bool ShowHint() const noexcept { return showHint_; }
    TModalForm* Form() const noexcept { return form_; }

    // The control's own window; null for controls the form paints, and before the form has its window.
    virtual HWND WindowHandle() const noexcept { return nullptr; }
    // A windowed control that Tab stops at, in TabOrder (lowest first); -1 for none.
    int TabOrder() const noexcept { return tabOrder_; }

protected:
    TControl(TModalForm* Owner, const char* name, int left, int top, int width, int height, TAnchors anchors,
             int tabOrder = -1, std::string hint = {}, bool showHint = false);

    // The form calls these: create the window as a child of `parent` with this id and font;
    // paint (for controls without a window); and follow a change of bounds.
    virtual void CreateControlWindow(HWND parent, int id, HFONT font);
    virtual void PaintControl(HDC dc) const;
    virtual void BoundsChanged();
    // The size a control takes from its content when the design leaves it 0.
    virtual void AutoSize(HFONT font);
    // A windowed control whose window the form is about to lose.
    virtual void ControlWindowGone() noexcept {}
    // The font a design asks for.
    virtual TFontDesign FontDesign() const noexcept { return {}; }

    void Invalidate() const;

    int left_, top_, width_, height_;

private:
    friend class TModalForm;
    TModalForm* form_;
    TAnchors anchors_;
    int tabOrder_;
    std::string hint_;
    bool showHint_;
    // Distances to the form's client edges as designed, for anchors at the right and the bottom.
    int rightGap_ = 0;
    int bottomGap_ = 0;
};

// A control with a window of one of the system's classes, owned here.
class TWinControl : public TControl {
public:
    HWND WindowHandle() const noexcept override { return window_.get(); }

protected:
    using TControl::TControl;
    // Creates the window of the given class and styles with the control's bounds and text.
    void MakeWindow(HWND parent, int id, HFONT font, const char* className, DWORD style, DWORD exStyle,
                    const std::string& text);
    void BoundsChanged() override;
    void ControlWindowGone() noexcept override { window_.release(); }

private:
    UniqueWindow window_;
};

// A one-line edit with a sunken border. The text may be as long as memory allows.
class TEdit : public TWinControl {
public:
    struct Design {
        const char* Name;
        int Left, Top, Width;
        int Height = 21;
        int TabOrder = 0;
        std::string Text = {};
        TAnchors Anchors = kDefaultAnchors;
    };
    TEdit(TModalForm* Owner, const Design& design);

    // The field's text; throws vz::core::Error when the window does not give it, and what kept
    // the text from being read (std::bad_alloc, say) when it was lost as the window went: an
    // empty text would pass for one the user cleared.
    std::string Text() const;
    void SetText(const std::string& text);

protected:
    void CreateControlWindow(HWND parent, int id, HFONT font) override;
    void ControlWindowGone() noexcept override;

private:
    mutable std::string text_; // the text while there is no window, and the last one it had
    std::exception_ptr textLost_; // ... unless this holds why it was lost
};

// A push button. Clicking it sets its form's ModalResult to its own (when not mrNone), then runs
// OnClick. The Default button is the one Enter clicks when no other button has the focus, the
// Cancel button the one Escape clicks.
class TButton : public TWinControl {
public:
    struct Design {
        const char* Name;
        int Left, Top, Width, Height;
        const char* Caption;
        int TabOrder = 0;
        bool Default = false;
        bool Cancel = false;
        TModalResult ModalResult = mrNone;
        TAnchors Anchors = kDefaultAnchors;
    };
    TButton(TModalForm* Owner, const Design& design);

    const std::string& Caption() const noexcept { return caption_; }
    bool Default() const noexcept { return default_; }
    bool Cancel() const noexcept { return cancel_; }
    TModalResult ModalResult() const noexcept { return modalResult_; }
    void Click();

    TNotifyEvent OnClick;

protected:
    void CreateControlWindow(HWND parent, int id, HFONT font) override;

private:
    std::string caption_;
    bool default_;
    bool cancel_;
    TModalResult modalResult_;
};

// A text. Without a width or height in its design it takes the size of its text. With WordWrap it
// breaks its text between words within its width. An "&" before a letter underlines it; that
// letter (with Alt, or alone where the focused control takes no characters) moves the focus to
// FocusControl, named in the design. Drawn on Color, or on the form's colour (clParent).
class TStaticText : public TWinControl {
public:
    struct Design {
        const char* Name;
        int Left, Top;
        int Width = 0;
        int Height = 0;
        std::string Caption = {};
        TAlignment Alignment = taLeftJustify;
        bool WordWrap = false;
        const char* FocusControl = nullptr;
        TFontDesign Font = {};
        COLORREF Color = clParent;
        TAnchors Anchors = kDefaultAnchors;
    };
    TStaticText(TModalForm* Owner, const Design& design);

    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(const std::string& text);
    TAlignment Alignment() const noexcept { return alignment_; }
    bool WordWrap() const noexcept { return wordWrap_; }
    COLORREF Color() const noexcept { return color_; }
    TControl* FocusControl() const noexcept { return focusControl_; }

protected:
    void CreateControlWindow(HWND parent, int id, HFONT font) override;
    void AutoSize(HFONT font) override;
    TFontDesign FontDesign() const noexcept override { return font_; }

private:
    friend class TModalForm;
    std::string caption_;
    TAlignment alignment_;
    bool wordWrap_;
    std::string focusControlName_;
    TControl* focusControl_ = nullptr;
    TFontDesign font_;
    COLORREF color_;
    bool autoWidth_;
    bool autoHeight_;
};

// A button that never takes the focus, showing a glyph centred; a flat one shows its edge only
// while the mouse is over it. A click (press and release over it) runs OnClick, and so does
// BM_CLICK, as for any button; its window's text is its hint.
class TSpeedButton : public TControl, public Window {
public:
    struct Design {
        const char* Name;
        int Left, Top, Width, Height;
        const char* Glyph = nullptr; // a BITMAP resource, see TPicture::Glyph
        bool Flat = false;
        std::string Hint = {};
        bool ShowHint = false;
        TAnchors Anchors = kDefaultAnchors;
    };
    TSpeedButton(TModalForm* Owner, const Design& design);
    ~TSpeedButton() override;

    HWND WindowHandle() const noexcept override { return hwnd(); }
    bool Flat() const noexcept { return flat_; }
    const TPicture& Glyph() const noexcept { return glyph_; }
    void Click();

    TNotifyEvent OnClick;

protected:
    void CreateControlWindow(HWND parent, int id, HFONT font) override;
    void BoundsChanged() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool DeferDelete() noexcept override;
    void DeleteDeferred() noexcept override { delete this; }

private:
    void Paint(HDC dc);
    void SetState(bool hot, bool down);

    TPicture glyph_;
    bool flat_;
    bool hot_ = false;  // the mouse is over it
    bool down_ = false; // pressed, and the mouse still over it
    bool pressed_ = false; // the left button went down on it and is not yet up
};

// A picture the form paints, at the top-left corner of the control or centred in it; a
// transparent picture shows the form through.
class TImage : public TControl {
public:
    struct Design {
        const char* Name;
        int Left, Top, Width, Height;
        bool Center = false;
        bool Transparent = false;
        TAnchors Anchors = kDefaultAnchors;
    };
    TImage(TModalForm* Owner, const Design& design, TPicture picture);

    const TPicture& Picture() const noexcept { return picture_; }
    bool Center() const noexcept { return center_; }
    // Where the picture's top-left corner lies, in the form's client coordinates.
    POINT PictureOrigin() const noexcept;

protected:
    void PaintControl(HDC dc) const override;

private:
    TPicture picture_;
    bool center_;
    bool transparent_;
};

// A filled rectangle the form paints, without an outline.
class TShape : public TControl {
public:
    struct Design {
        const char* Name;
        int Left, Top, Width, Height;
        COLORREF BrushColor = clWhite;
        TAnchors Anchors = kDefaultAnchors;
    };
    TShape(TModalForm* Owner, const Design& design);

    COLORREF BrushColor() const noexcept { return brushColor_; }

protected:
    void PaintControl(HDC dc) const override;

private:
    COLORREF brushColor_;
};

} // namespace vz::forms
