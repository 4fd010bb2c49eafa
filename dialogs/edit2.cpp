/*
 * Adds a labelled edit, then the buttons. Its TabOrder of 3 places it after Cancel and OK, not
 * between them.
 */
#include "dialogs/edit2.hpp"

namespace vz::dialogs {

using namespace forms;

TEditForm2::TEditForm2(TComponent* Owner) : TObjectForm(Owner, "EditForm2", 175) {
    lab1 = new TStaticText(this, {.Name = "lab1", .Left = 4, .Top = 112, .Caption = "VariableName:"});
    Edit2 = new TEdit(this, {.Name = "Edit2", .Left = 158, .Top = 108, .Width = 269, .TabOrder = 3});
    AddButtons(139, 139);
    Loaded();
}

} // namespace vz::dialogs
