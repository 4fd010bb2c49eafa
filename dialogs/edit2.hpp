#pragma once
// TEditForm2, the property dialog of an action with an object and a value: the shared object part
// and buttons (dialogs/object_form.hpp) in a taller dialog, with the value's label and edit
// between them.
#include "dialogs/object_form.hpp"
#include "forms/controls.hpp"

namespace vz::dialogs {

class TEditForm2 : public TObjectForm {
public:
    explicit TEditForm2(forms::TComponent* Owner);

    forms::TStaticText* lab1;
    forms::TEdit* Edit2;
};

} // namespace vz::dialogs
