#pragma once
// The authoring side of the actions: their property dialogs, the object picker and the about box.
#include <cstdint>
#include <string>

#include "plugin/plug_in_utils.hpp"

namespace vz::plugin {

// VizornoClose: the object-only dialog. On OK the object's name is replaced by a fresh copy of the
// edited text and the result is true; otherwise the string is left as it was.
bool EditObjectParam(HostStr& objectName);
// VizornoCreate and VizornoExecute: the object-and-value dialog, `label` naming the value. On OK
// both strings are replaced by fresh copies; otherwise both are left as they were.
bool EditObjectAndValueParams(HostStr& objectName, HostStr& value, const std::string& label);
// The object picker: offers `name` to the host (interface access code 8) and, when the author
// picked an object, gives back its name. False without a call when the host has no
// interface access.
bool PickObject(std::string& name);
// nbEditAction's routing by action id; false at once for an id that is no action. Parameters the
// host did not pass (past lastIndex, or no array) read as empty, and nothing is written to them.
bool EditAction(std::int32_t id, HostStr* params, std::int32_t lastIndex);
// nbAbout: the about box, modal over the host's active window.
void About();
// Where the entry points report what kept their dialog from opening: a message box over the
// host's active window.
void ShowFailure(const std::string& text) noexcept;

} // namespace vz::plugin
