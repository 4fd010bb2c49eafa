/*
 * Adds only the buttons, ending at 141 of 150 pixels.
 */
#include "dialogs/edit1.hpp"

namespace vz::dialogs {

TEditForm1::TEditForm1(forms::TComponent* Owner) : TObjectForm(Owner, "EditForm1", 150) {
    AddButtons(114, 116);
    Loaded();
}

} // namespace vz::dialogs
