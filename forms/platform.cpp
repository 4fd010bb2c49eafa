#include "forms/platform.hpp"

#include <new>

#include "forms/handles.hpp"

namespace vz::forms {

namespace {

constexpr int kFunctions = static_cast<int>(SystemFn::kCount);
constexpr int kLibraries = static_cast<int>(SystemLibrary::kCount);

struct EntryInfo {
    SystemLibrary library;
    const char* name;
};
#define VZ_SYSTEM_INFO(library, name, ...) {SystemLibrary::library, #name},
constexpr EntryInfo kEntries[kFunctions] = {VZ_SYSTEM_FUNCTIONS(VZ_SYSTEM_INFO)};
#undef VZ_SYSTEM_INFO

HMODULE LoadedModule(SystemLibrary library) noexcept {
    switch (library) {
    case SystemLibrary::User32: return GetModuleHandleA("USER32");
    case SystemLibrary::Ntdll: return GetModuleHandleA("ntdll.dll");
    case SystemLibrary::Dwmapi: return Module::LoadSystem("DWMAPI.DLL").release();
    case SystemLibrary::kCount: break;
    }
    return nullptr;
}

bool Owned(SystemLibrary library) noexcept {
    return library == SystemLibrary::Dwmapi;
}

struct Library {
    HMODULE module = nullptr;
    SystemStandIn::Loader load = nullptr; // a test's; none: the system's
    void* context = nullptr;
    bool free = false; // the module is this table's to free
};

// The process's table. Released by the module's static clean-up when the plug-in is unloaded: it
// holds the composition library for the module's lifetime, so the form layer's live counts (what
// a lens holds while it is open) do not include it.
struct Table {
    void* entries[kFunctions] = {};
    bool replaced[kFunctions] = {};
    Library libraries[kLibraries];

    ~Table() {
        for (Library& l : libraries)
            if (l.free && l.module) FreeLibrary(l.module);
    }

    HMODULE ModuleOf(SystemLibrary which) noexcept {
        Library& l = libraries[static_cast<int>(which)];
        if (l.module) return l.module;
        if (l.load) {
            l.module = l.load(l.context);
            l.free = true;
        } else {
            l.module = LoadedModule(which);
            l.free = Owned(which);
        }
        return l.module;
    }
};

Table& TheTable() noexcept {
    static Table table;
    return table;
}

} // namespace

void* SystemEntryAddress(SystemFn fn) noexcept {
    Table& t = TheTable();
    const int i = static_cast<int>(fn);
    if (t.entries[i] || t.replaced[i]) return t.entries[i];
    const HMODULE module = t.ModuleOf(kEntries[i].library);
    if (!module) return nullptr;
    t.entries[i] = reinterpret_cast<void*>(GetProcAddress(module, kEntries[i].name));
    return t.entries[i];
}

HMODULE SystemLibraryModule(SystemLibrary library) noexcept {
    return TheTable().libraries[static_cast<int>(library)].module;
}

bool UnderWine() noexcept {
    return Bound<SystemFn::wine_get_version>() != nullptr;
}

core::SystemVersion KernelVersion() noexcept {
    OSVERSIONINFOW kernel{};
    kernel.dwOSVersionInfoSize = sizeof kernel;
    if (CallSystem<SystemFn::RtlGetVersion>(&kernel) == 0)
        return {kernel.dwMajorVersion, kernel.dwMinorVersion, kernel.dwBuildNumber};
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

// ---- stand-ins

struct SystemStandIn::LibraryState {
    Library library;
    void* entries[kFunctions] = {};
    bool replaced[kFunctions] = {};
};

SystemStandIn::SystemStandIn(SystemFn fn, void* standIn) noexcept : fn_(fn) {
    Table& t = TheTable();
    const int i = static_cast<int>(fn);
    previous_ = SystemEntryAddress(fn);
    previousReplaced_ = t.replaced[i];
    t.entries[i] = standIn;
    t.replaced[i] = true;
}

SystemStandIn SystemStandIn::ForLibrary(SystemLibrary library, Loader load, void* context) noexcept {
    SystemStandIn s;
    s.library_ = true;
    s.lib_ = library;
    Table& t = TheTable();
    s.saved_ = new (std::nothrow) LibraryState;
    if (!s.saved_) {
        s.active_ = false;
        return s;
    }
    Library& l = t.libraries[static_cast<int>(library)];
    s.saved_->library = l;
    l = Library{nullptr, load, context, false};
    for (int i = 0; i < kFunctions; ++i) {
        if (kEntries[i].library != library) continue;
        s.saved_->entries[i] = t.entries[i];
        s.saved_->replaced[i] = t.replaced[i];
        t.entries[i] = nullptr;
        t.replaced[i] = false;
    }
    return s;
}

SystemStandIn::SystemStandIn(SystemStandIn&& other) noexcept
    : active_(other.active_), library_(other.library_), fn_(other.fn_), previous_(other.previous_),
      previousReplaced_(other.previousReplaced_), lib_(other.lib_), saved_(other.saved_) {
    other.active_ = false;
    other.saved_ = nullptr;
}

SystemStandIn::~SystemStandIn() {
    if (!active_) return;
    Table& t = TheTable();
    if (!library_) {
        const int i = static_cast<int>(fn_);
        t.entries[i] = previous_;
        t.replaced[i] = previousReplaced_;
        return;
    }
    Library& l = t.libraries[static_cast<int>(lib_)];
    if (l.free && l.module) FreeLibrary(l.module);
    l = saved_->library;
    for (int i = 0; i < kFunctions; ++i) {
        if (kEntries[i].library != lib_) continue;
        t.entries[i] = saved_->entries[i];
        t.replaced[i] = saved_->replaced[i];
    }
    delete saved_;
}

} // namespace vz::forms
