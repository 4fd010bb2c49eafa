// The authoring entry points: nbEditAction runs an action's property dialog, nbAbout the about box.
// Both are modal over the window the host has active and write nothing back unless the author
// confirms.
#include "plugin/edit_actions.hpp"

#include <windows.h>

#include <utility>
#include <vector>

#include "dialogs/about.hpp"
#include "dialogs/edit1.hpp"
#include "dialogs/edit2.hpp"
#include "forms/boundary.hpp"
#include "forms/component.hpp"
#include "forms/handles.hpp"
#include "forms/module_hold.hpp"
#include "plugin/catalogue.hpp"

namespace vz::plugin {

namespace {

// Element `index` of the host's parameter array, or, when the host did not pass it, a slot of our
// own: what would be written there has nowhere to go and is freed.
class ParamSlot {
public:
    ParamSlot(HostStr* params, std::int32_t lastIndex, std::int32_t index)
        : slot_(params && index <= lastIndex ? &params[index] : &own_.slot()) {}
    HostStr& get() noexcept { return *slot_; }

private:
    OwnedHostStr own_;
    HostStr* slot_;
};

// Replaces the strings with fresh copies of the texts, all or none: every new block is made
// before any old one is freed.
void ReplaceAll(const std::vector<std::pair<HostStr*, std::string>>& replacements) {
    std::vector<OwnedHostStr> fresh;
    fresh.reserve(replacements.size());
    for (const auto& [slot, text] : replacements) fresh.emplace_back(text);
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        FreeHostStr(*replacements[i].first);
        *replacements[i].first = fresh[i].release();
    }
}

template <typename Form>
forms::Owned<Form> MakeDialog() {
    forms::Owned<Form> form = forms::MakeOwned<Form>(nullptr);
    form->SetPopupParent(GetActiveWindow());
    return form;
}

} // namespace

bool PickObject(std::string& name) {
    if (!HostInterfaceAccess) return false; // a host too old to offer a picker
    OwnedHostStr s(name);
    if (!CallHostInterfaceAccess(nb::kAccessPickObject, s.slot())) return false;
    name = s.text();
    return true;
}

bool EditObjectParam(HostStr& objectName) {
    auto form = MakeDialog<dialogs::TEditForm1>();
    form->SetCaption("Plugin Properties");
    form->Edit1->SetText(TextOf(objectName));
    form->SetHeight(180);
    form->PickObject = &PickObject;
    if (form->ShowModal() != forms::mrOk) return false;
    ReplaceAll({{&objectName, form->Edit1->Text()}});
    return true;
}

bool EditObjectAndValueParams(HostStr& objectName, HostStr& value, const std::string& label) {
    auto form = MakeDialog<dialogs::TEditForm2>();
    form->SetCaption("Plugin Properties");
    form->Edit1->SetText(TextOf(objectName));
    form->Edit2->SetText(TextOf(value));
    form->lab1->SetCaption(label);
    form->PickObject = &PickObject;
    if (form->ShowModal() != forms::mrOk) return false;
    ReplaceAll({{&objectName, form->Edit1->Text()}, {&value, form->Edit2->Text()}});
    return true;
}

bool EditAction(std::int32_t id, HostStr* params, std::int32_t lastIndex) {
    switch (id) {
    case kActionCreate:
    case kActionExecute: {
        ParamSlot object(params, lastIndex, 0), value(params, lastIndex, 1);
        return EditObjectAndValueParams(object.get(), value.get(), id == kActionCreate ? "VariableName" : "Zoom");
    }
    case kActionClose: {
        ParamSlot object(params, lastIndex, 0);
        return EditObjectParam(object.get());
    }
    default: return false;
    }
}

void About() {
    auto form = MakeDialog<dialogs::TAboutFrm>();
    form->ShowModal();
}

void ShowFailure(const std::string& text) noexcept {
    forms::HostFloatingPoint hostWords; // the message box runs the host's windows meanwhile
    MessageBoxA(GetActiveWindow(), text.empty() ? "The dialog cannot be shown." : text.c_str(), "Vizorno",
                MB_OK | MB_ICONERROR);
}

} // namespace vz::plugin

using namespace vz::plugin;

extern "C" {

nb::Bool8 NB_REGISTER nbEditAction(std::int32_t id, HostStr* params, std::int32_t lastIndex) noexcept {
    const vz::forms::HostCall call;
    return vz::forms::BoundaryOr<nb::Bool8>(0, [&] { return nb::ToBool8(EditAction(id, params, lastIndex)); },
                                            ShowFailure);
}

void NB_REGISTER nbAbout() noexcept {
    const vz::forms::HostCall call;
    vz::forms::Boundary(About, ShowFailure);
}

} // extern "C"
