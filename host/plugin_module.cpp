#include "host/plugin_module.hpp"

#include "host/pe.hpp"

namespace vz::host {

namespace {

template <typename Fn>
bool BindOne(Fn& fn, HMODULE module, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

template <typename E>
bool BindEntry(E& entry, HMODULE module, bool decorated, const char* plain, const char* decoratedName) {
    return decorated ? BindOne(entry.std, module, decoratedName) : BindOne(entry.reg, module, plain);
}

} // namespace

bool PlugInModule::Load(const std::string& path) {
    Free();
    module_.reset(LoadLibraryA(path.c_str()));
    if (!module_) return false;
    exports_ = ExportedNames(module_.get());
    if (BindAll(false))
        kind_ = PlugInKind::Register;
    else if (BindAll(true))
        kind_ = PlugInKind::Stdcall;
    else
        kind_ = PlugInKind::None;
    return true;
}

void PlugInModule::Free() noexcept {
    module_.reset();
    entry_ = {};
}

bool PlugInModule::BindAll(bool decorated) {
    entry_ = {};
    const HMODULE m = module_.get();
    bool any = BindEntry(entry_.init, m, decorated, "nbInitPlugIn", "_nbInitPlugIn@16");
    any |= BindEntry(entry_.registerPlugIn, m, decorated, "nbRegisterPlugIn", "_nbRegisterPlugIn@16");
    any |= BindEntry(entry_.registerScriptProcessor, m, decorated, "nbRegisterScriptProcessor",
                     "_nbRegisterScriptProcessor@4");
    any |= BindEntry(entry_.registerInterfaceAccess, m, decorated, "nbRegisterInterfaceAccess",
                     "_nbRegisterInterfaceAccess@4");
    any |= BindEntry(entry_.registerStreamAccess, m, decorated, "nbRegisterStreamAccess", "_nbRegisterStreamAccess@4");
    any |= BindEntry(entry_.execAction, m, decorated, "nbExecAction", "_nbExecAction@8");
    any |= BindEntry(entry_.message, m, decorated, "nbMessage", "_nbMessage@8");
    any |= BindEntry(entry_.editAction, m, decorated, "nbEditAction", "_nbEditAction@8");
    any |= BindEntry(entry_.about, m, decorated, "nbAbout", "_nbAbout@0");
    return any;
}

} // namespace vz::host
