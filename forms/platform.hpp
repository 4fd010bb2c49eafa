#pragma once
// The system functions the plug-in uses only where the system has them, bound at run time from
// one table, and the questions about the platform that rest on them (under Wine, the version).
//
// None of them is imported: the plug-in must load on every system from Windows XP on, and a
// function a system lacks only takes away what needs it. Each entry names its library and the
// function's exact name. USER32 and ntdll are in every process with windows: their entries come
// from the loaded modules, which are never loaded or freed here. DWMAPI.DLL exists from Vista on:
// it is loaded at the first call that needs it, from the system directory only (a bare name would
// let a DLL planted along the search path stand in for it), tried again at the next call when that
// failed, and freed when the module unloads. A function found is kept; one not found (the library
// missing, or a lookup that failed) is looked up again at the next call. A call of a missing
// function does nothing and answers the entry's "absent" answer: E_NOTIMPL for the composition
// library, the documented failure for the others.
//
// Tests put a stand-in in place of an entry, or of a library's loading, for as long as a
// SystemStandIn lives (see the end of this file); nothing else replaces an entry.
#include <windows.h>

#include <dwmapi.h> // for its types only: its functions are never linked

#include <cstdint>

#include "core/lens_path_choice.hpp"

namespace vz::forms {

enum class SystemLibrary : std::uint8_t { User32, Ntdll, Dwmapi, kCount };

// library, exact name, result, answer when absent, parameters. DPI awareness entries: per-window
// awareness from Windows 10 version 1607 on.
#define VZ_SYSTEM_FUNCTIONS(X)                                                                       \
    X(User32, UpdateLayeredWindow, BOOL, FALSE, HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,     \
      BLENDFUNCTION*, DWORD)                                                                         \
    X(User32, SetWindowDisplayAffinity, BOOL, FALSE, HWND, DWORD)                                    \
    X(User32, SetThreadDpiAwarenessContext, DPI_AWARENESS_CONTEXT, nullptr, DPI_AWARENESS_CONTEXT)   \
    X(User32, GetDpiForWindow, UINT, 0u, HWND)                                                       \
    X(Ntdll, RtlGetVersion, LONG, LONG{-1}, OSVERSIONINFOW*)                                         \
    X(Ntdll, wine_get_version, const char*, nullptr)                                                 \
    X(Dwmapi, DwmIsCompositionEnabled, HRESULT, E_NOTIMPL, BOOL*)                                    \
    X(Dwmapi, DwmRegisterThumbnail, HRESULT, E_NOTIMPL, HWND, HWND, HTHUMBNAIL*)                     \
    X(Dwmapi, DwmUnregisterThumbnail, HRESULT, E_NOTIMPL, HTHUMBNAIL)                                \
    X(Dwmapi, DwmUpdateThumbnailProperties, HRESULT, E_NOTIMPL, HTHUMBNAIL,                          \
      const DWM_THUMBNAIL_PROPERTIES*)                                                               \
    X(Dwmapi, DwmGetColorizationColor, HRESULT, E_NOTIMPL, DWORD*, BOOL*)                            \
    X(Dwmapi, DwmGetWindowAttribute, HRESULT, E_NOTIMPL, HWND, DWORD, PVOID, DWORD)

#define VZ_SYSTEM_FUNCTION_ID(library, name, ...) name,
enum class SystemFn : std::uint8_t { VZ_SYSTEM_FUNCTIONS(VZ_SYSTEM_FUNCTION_ID) kCount };
#undef VZ_SYSTEM_FUNCTION_ID

// What the table knows of each entry: its library, its name, its type and its absent answer.
template <SystemFn F> struct SystemEntry;
#define VZ_SYSTEM_ENTRY(lib, fn, Result, absentAnswer, ...)                                          \
    template <> struct SystemEntry<SystemFn::fn> {                                                   \
        using Proc = Result(WINAPI*)(__VA_ARGS__);                                                   \
        static constexpr SystemLibrary kLibrary = SystemLibrary::lib;                                \
        static constexpr const char* kName = #fn;                                                    \
        static Result Absent() noexcept { return absentAnswer; }                                     \
    };
VZ_SYSTEM_FUNCTIONS(VZ_SYSTEM_ENTRY)
#undef VZ_SYSTEM_ENTRY

// The entry's function, binding it (and loading its library) when needed; null when it is absent.
void* SystemEntryAddress(SystemFn fn) noexcept;

template <SystemFn F> typename SystemEntry<F>::Proc Bound() noexcept {
    return reinterpret_cast<typename SystemEntry<F>::Proc>(SystemEntryAddress(F));
}

// Calls the entry, or answers its absent answer without calling anything.
template <SystemFn F, typename... A> auto CallSystem(A... args) noexcept {
    if (const auto f = Bound<F>()) return f(args...);
    return SystemEntry<F>::Absent();
}

// The library as the table holds it now: null while it is not loaded (or, for USER32 and ntdll,
// not yet asked for).
HMODULE SystemLibraryModule(SystemLibrary library) noexcept;

// ---- the platform

// Whether this process runs under Wine (ntdll exports wine_get_version).
bool UnderWine() noexcept;

// The running system's version as the kernel reports it (RtlGetVersion). GetVersionEx answers 6.2
// (Windows 8) on every later system to a program without a compatibility manifest, and the host
// that loads the plug-in may have none; GetVersionEx only where ntdll has no RtlGetVersion.
core::SystemVersion KernelVersion() noexcept;

// ---- the one way a test replaces an entry

// While it lives, a stand-in is in the table: an entry's function (null: the function is absent),
// or a library's loading (`load` gives the library to be freed with FreeLibrary, or null when it
// is absent, and is asked again at every call until it gives one; whatever was bound from the
// library before is set aside). When it goes, what was there comes back, and a library loaded
// through a stand-in loader is freed with it. Stand-ins end in the reverse order of their making.
class SystemStandIn {
public:
    template <SystemFn F> static SystemStandIn For(typename SystemEntry<F>::Proc standIn) noexcept {
        return SystemStandIn(F, reinterpret_cast<void*>(standIn));
    }
    using Loader = HMODULE (*)(void* context);
    static SystemStandIn ForLibrary(SystemLibrary library, Loader load, void* context = nullptr) noexcept;

    ~SystemStandIn();
    SystemStandIn(SystemStandIn&& other) noexcept;
    SystemStandIn& operator=(SystemStandIn&&) = delete;
    SystemStandIn(const SystemStandIn&) = delete;
    SystemStandIn& operator=(const SystemStandIn&) = delete;

    // The function that was in place before (bound now, so a stand-in can pass calls on to it).
    template <SystemFn F> typename SystemEntry<F>::Proc Previous() const noexcept {
        return reinterpret_cast<typename SystemEntry<F>::Proc>(previous_);
    }

private:
    SystemStandIn() noexcept = default;
    SystemStandIn(SystemFn fn, void* standIn) noexcept;
    struct LibraryState;

    bool active_ = true;
    bool library_ = false;
    SystemFn fn_{};
    void* previous_ = nullptr;
    bool previousReplaced_ = false;
    SystemLibrary lib_{};
    LibraryState* saved_ = nullptr;
};

} // namespace vz::forms
