/*
 * Builds the dialog in two stages around the derived form's own controls: the constructor makes
 * the top part, AddButtons the foot. Derived constructors call AddButtons and then Loaded, which
 * this class leaves to them. The picker button works through the PickObject callback, read at
 * click time, so it may be set after construction.
 */
#include "dialogs/object_form.hpp"

namespace vz::dialogs {

using namespace forms;

TObjectForm::TObjectForm(TComponent* Owner, const char* name, int clientHeight) : TModalForm(Owner) {
    Name = name;
    SetCaption("Action Properties");
    SetClientSize(433, clientHeight);
    Position = poScreenCenter;
    FontName = "MS Sans Serif";
    FontHeight = -11;

    // FocusControl refers to the edit by name because Edit1 is created only on the next statement;
    // renaming Edit1 means changing this string too.
    Label1 = new TStaticText(this, {.Name = "Label1", .Left = 4, .Top = 8,
                                    .Caption = "&Rectangle Object to Attach Control:", .FocusControl = "Edit1"});
    Edit1 = new TEdit(this, {.Name = "Edit1", .Left = 4, .Top = 26, .Width = 395, .TabOrder = 0});
    SpeedButton1 = new TSpeedButton(this, {.Name = "SpeedButton1", .Left = 404, .Top = 26, .Width = 23, .Height = 22,
                                           .Glyph = kPickerGlyph, .Flat = true, .Hint = "Select an Object",
                                           .ShowHint = true});
    Image1 = new TImage(this, {.Name = "Image1", .Left = 4, .Top = 52, .Width = 37, .Height = 39, .Center = true,
                               .Transparent = true},
                        TPicture::Icon(kNoteIcon, kNoteIconSize));
    Label2 = new TStaticText(this, {.Name = "Label2", .Left = 46, .Top = 52, .Width = 381, .Height = 49,
                                    .Caption = "The object specified here must be of type Rectangle. Attaching "
                                               "controls to other types of objects is not recommended. This action "
                                               "requires NeoBook version 4.0.9 or higher.",
                                    .WordWrap = true});

    SpeedButton1->OnClick = [this](TObject* Sender) { SpeedButton1Click(Sender); };
}

// Each button is 25 pixels high, so the tops must suit the constructor's clientHeight: 139 in a
// height of 175 leaves 11 below.
void TObjectForm::AddButtons(int cancelTop, int okTop) {
    CancelBtn = new TButton(this, {.Name = "CancelBtn", .Left = 5, .Top = cancelTop, .Width = 65, .Height = 25,
                                   .Caption = "Cancel", .TabOrder = 1, .Cancel = true, .ModalResult = mrCancel,
                                   .Anchors = {akLeft, akBottom}});
    OKBtn = new TButton(this, {.Name = "OKBtn", .Left = 363, .Top = okTop, .Width = 65, .Height = 25, .Caption = "OK",
                               .TabOrder = 2, .Default = true, .ModalResult = mrOk, .Anchors = {akLeft, akBottom}});
}

void TObjectForm::SpeedButton1Click(TObject*) {
    // Calling an empty std::function would throw std::bad_function_call.
    if (!PickObject) return;
    // The callback works on a copy, so whatever it writes before returning false never reaches
    // Edit1.
    std::string name = Edit1->Text();
    if (PickObject(name)) Edit1->SetText(name);
}

} // namespace vz::dialogs
