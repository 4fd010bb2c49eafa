#pragma once
// TEditForm1, the property dialog of an action whose only parameter is an object: the shared
// object part and buttons (dialogs/object_form.hpp), nothing else.
#include "dialogs/object_form.hpp"

namespace vz::dialogs {

class TEditForm1 : public TObjectForm {
public:
    explicit TEditForm1(forms::TComponent* Owner);
};

} // namespace vz::dialogs
