#pragma once
// TEditForm1, the property dialog of an action whose only parameter is an object: a label, the
// object's name with the picker button beside it, and a note on the kinds of object.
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

class TEditForm1 : public forms::TModalForm {
public:
    explicit TEditForm1(forms::TComponent* Owner);

    forms::TStaticText* Label1;
    forms::TEdit* Edit1;
    forms::TSpeedButton* SpeedButton1;
    forms::TImage* Image1;
    forms::TStaticText* Label2;
    forms::TButton* CancelBtn;
    forms::TButton* OKBtn;

    TPickObjectEvent PickObject;

    void SpeedButton1Click(forms::TObject* Sender);
};

// The picker of both property dialogs: offers the edit's text to the host and takes the name the
// author picked; leaves the edit as it was when the author picked nothing or there is no picker.
void PickObjectInto(forms::TEdit& edit, const TPickObjectEvent& pick);

} // namespace vz::dialogs
