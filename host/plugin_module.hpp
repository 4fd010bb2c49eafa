#pragma once
// A plug-in library as nbhost holds it: the loaded module (freed at the end), the names it
// exports, and its entry points, bound in the calling convention it speaks.
#include <windows.h>

#include <string>
#include <vector>

#include "abi/host_abi.hpp"
#include "forms/handles.hpp"

namespace vz::host {

// The calling convention a plug-in speaks, told by its export names: undecorated names are the
// authoring host's register convention, decorated ones (_nbInitPlugIn@16) stdcall.
enum class PlugInKind { None, Register, Stdcall };

// An entry point bound in the kind the plug-in speaks; both null when it does not export it.
template <typename R, typename S>
struct Entry {
    R reg = nullptr;
    S std = nullptr;
    explicit operator bool() const noexcept { return reg || std; }
};

struct EntryPoints {
    Entry<nb::InitPlugInFn, nb::sc::InitPlugInFn> init;
    Entry<nb::RegisterPlugInFn, nb::sc::RegisterPlugInFn> registerPlugIn;
    Entry<nb::RegisterProcFn, nb::sc::RegisterProcFn> registerScriptProcessor;
    Entry<nb::RegisterInterfaceAccessFn, nb::sc::RegisterInterfaceAccessFn> registerInterfaceAccess;
    Entry<nb::RegisterProcFn, nb::sc::RegisterProcFn> registerStreamAccess;
    Entry<nb::ExecActionFn, nb::sc::ExecActionFn> execAction;
    Entry<nb::MessageFn, nb::sc::MessageFn> message;
    Entry<nb::EditActionFn, nb::sc::EditActionFn> editAction;
    Entry<nb::AboutFn, nb::sc::AboutFn> about;
};

class PlugInModule {
public:
    PlugInModule() noexcept = default;

    // Loads the library and binds its entry points: undecorated names first, and the decorated
    // ones when it has none of those. False (GetLastError tells why) when it cannot be loaded.
    bool Load(const std::string& path);
    // Frees the library; the entry points go with it, its kind and exports stay for the report.
    void Free() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(module_); }
    HMODULE get() const noexcept { return module_.get(); }
    PlugInKind kind() const noexcept { return kind_; }
    const EntryPoints& entry() const noexcept { return entry_; }
    const std::vector<std::string>& exports() const noexcept { return exports_; }

private:
    bool BindAll(bool decorated);

    forms::LoadedLibrary module_;
    PlugInKind kind_ = PlugInKind::None;
    EntryPoints entry_;
    std::vector<std::string> exports_;
};

} // namespace vz::host
