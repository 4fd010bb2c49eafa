#pragma once
// Modal forms: dialogs designed declaratively, as a list of controls (forms/controls.hpp) with
// their pixel positions and sizes; dialog templates in dialog units cannot hit pixel positions.
//
// A design's constructor starts as TModalForm(Owner), sets the form's caption and client size,
// creates its controls and binds their events, and ends with Loaded(), which resolves the names
// the design refers to. The window and the controls' windows are made when first needed
// (Handle(), ShowModal()).
//
// The form has a dialog border (caption and close box, no sizing) and lives above PopupParent,
// a window of any module (the host's), that it is owned by in the system's terms. Keyboard use is
// as in any dialog: Tab and Shift+Tab through the controls in tab order (an edit entered so has
// its text selected), Enter clicks the focused button or else the Default button, Escape the
// Cancel button, an accelerator letter moves to its label's control or clicks its button. Controls
// anchored at the bottom or the right keep their distance to that edge when the form's size
// changes.
#include <windows.h>

#include <string>
#include <vector>

#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/handles.hpp"

namespace vz::forms {

class TModalForm : public TForm {
public:
    explicit TModalForm(TComponent* Owner);
    ~TModalForm() override;

    // The window, with the controls' windows, made when first asked for. Throws vz::core::Error
    // with the reason when the window or one of the controls cannot be made.
    HWND Handle();

    // The window the form is owned by; set before the window exists. Null: none.
    HWND PopupParent() const noexcept { return popupParent_; }
    void SetPopupParent(HWND window);

    // The size of the client area; the outer size follows from the dialog border.
    void SetClientSize(int width, int height);

    // Shows the form, disables every other window of this thread, and handles messages until
    // ModalResult is set (by a button, by closing the form, or because the window was destroyed
    // or the application is quitting: mrCancel). Then enables the windows again, hides the form
    // and activates the window that was active before. Returns ModalResult. Throws
    // vz::core::Error when the form is already visible or modal.
    TModalResult ShowModal();
    bool Modal() const noexcept { return modal_; }
    TModalResult ModalResult = mrNone;

    // The close request: while modal, it sets ModalResult to mrCancel; otherwise as TForm::Close.
    void Close();

    // Every control, in design order; the one with that name (or null).
    const std::vector<TControl*>& Controls() const noexcept { return controls_; }
    TControl* FindControl(const std::string& name) const noexcept;
    // The control that has the keyboard focus, or null.
    TControl* ActiveControl() const noexcept;
    // The control whose window this is, or null.
    TControl* ControlOf(HWND window) const noexcept;
    // The tooltip window that shows the controls' hints, once the window exists (null when no
    // control shows a hint).
    HWND HintWindow() const noexcept { return hintWindow_.get(); }

    // The client size the design was made for.
    int DesignClientWidth() const noexcept { return designClientWidth_; }
    int DesignClientHeight() const noexcept { return designClientHeight_; }

protected:
    void Loaded() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void CreateParams(WindowParams& params) const override;
    void Paint(HDC dc) override;

private:
    friend class TControl;
    void AddControl(TControl* control);
    void RemoveControl(TControl* control) noexcept;
    void CreateControls();
    void DestroyingWindow() noexcept;
    void LayOut();
    HFONT FontFor(const TFontDesign& design);
    HBRUSH BrushFor(COLORREF color);
    COLORREF ColorOf(COLORREF color) const noexcept { return color == clParent ? Color : color; }
    void FocusWindow(HWND window);
    void SelectFirst();
    void RestoreFocus();
    void UpdateDefaultButton();
    void ButtonClicked(int id, HWND window);
    TButton* DefaultButton() const noexcept;
    TButton* CancelButton() const noexcept;
    LRESULT ControlColor(HDC dc, HWND window);
    DWORD DialogStyle() const noexcept;
    DWORD DialogExStyle() const noexcept;

    HWND popupParent_ = nullptr;
    std::vector<TControl*> controls_;
    int designClientWidth_ = 0;
    int designClientHeight_ = 0;
    bool modal_ = false;
    HWND lastFocus_ = nullptr;  // the focus the buttons' default look was last set for
    HWND savedFocus_ = nullptr; // the control that had the focus when the form was deactivated
    std::string createFailure_; // why the controls could not be made
    UniqueWindow hintWindow_;
    struct CachedFont {
        TFontDesign design;
        Font font;
    };
    std::vector<CachedFont> fonts_;
    struct CachedBrush {
        COLORREF color;
        Brush brush;
    };
    std::vector<CachedBrush> brushes_;
};

} // namespace vz::forms
