#pragma once
// TObjectForm, what the two property dialogs share: the label, the object's name with the picker
// button beside it and the note on the kinds of object at the top of the dialog, and the Cancel
// and OK buttons at its foot.
#include <functional>
#include <string>

#include "forms/controls.hpp"
#include "forms/modal.hpp"

namespace vz::dialogs {

// The artwork in the module's resources.
inline constexpr const char* kPickerGlyph = "SELECTOBJECT";
inline constexpr const char* kNoteIcon = "NOTE";
inline constexpr int kNoteIconSize = 32;

// How the picker asks the host for an object: `name` holds Edit1's text on the way in and the
// picked name on the way out; true when the author picked one. Empty: the host has no picker.
using TPickObjectEvent = std::function<bool(std::string& name)>;

class TObjectForm : public forms::TModalForm {
public:
    forms::TStaticText* Label1;
    forms::TEdit* Edit1;
    forms::TSpeedButton* SpeedButton1;
    forms::TImage* Image1;
    forms::TStaticText* Label2;
    forms::TButton* CancelBtn = nullptr;
    forms::TButton* OKBtn = nullptr;

    TPickObjectEvent PickObject;

    // Offers Edit1's text to the host and takes the name the author picked; leaves Edit1 as it
    // was when the author picked nothing or there is no picker.
    void SpeedButton1Click(forms::TObject* Sender);

protected:
    // The dialog named `name`, `clientHeight` pixels high, with the controls at its top; the form
    // adds its own, then the buttons, and ends the design (Loaded).
    TObjectForm(forms::TComponent* Owner, const char* name, int clientHeight);
    // Cancel at the left, OK at the right, their tops given: after the form's own controls.
    void AddButtons(int cancelTop, int okTop);
};

} // namespace vz::dialogs
