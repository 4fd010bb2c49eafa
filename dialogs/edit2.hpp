#pragma once
// TEditForm2, the property dialog of an action with an object and a value: TEditForm1's controls
// in a taller dialog, plus the value's label and edit.
#include "dialogs/edit1.hpp"
#include "forms/controls.hpp"
#include "forms/modal.hpp"

namespace vz::dialogs {

class TEditForm2 : public forms::TModalForm {
public:
    explicit TEditForm2(forms::TComponent* Owner);

    forms::TStaticText* Label1;
    forms::TEdit* Edit1;
    forms::TSpeedButton* SpeedButton1;
    forms::TImage* Image1;
    forms::TStaticText* Label2;
    forms::TStaticText* lab1;
    forms::TEdit* Edit2;
    forms::TButton* CancelBtn;
    forms::TButton* OKBtn;

    TPickObjectEvent PickObject;

    void SpeedButton1Click(forms::TObject* Sender);
};

} // namespace vz::dialogs
